// Glyphs of a Debian TrueType font, drawn into the character cells of the simulated printer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

/// The typefaces the printer draws with.
enum class Face { Regular, Bold, Oblique, BoldOblique, Serif, SerifBold };

/// A one-bit picture, row by row: 1 ink, 0 paper.
struct InkBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;
};

/// Loads DejaVu Sans Mono (and DejaVu Serif for the second typeface) and draws code points into cells of a
/// given size, scaled to fit the cell and cached. A code point the font lacks is drawn as an empty box.
/// Not thread-safe: one renderer owns one source.
class CGlyphSource {
public:
    /// The folder of the DejaVu fonts (fonts-dejavu-core).
    static constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu";

    CGlyphSource();
    ~CGlyphSource();
    CGlyphSource(const CGlyphSource&) = delete;
    CGlyphSource& operator=(const CGlyphSource&) = delete;

    /// False, with Error() set, when a font file could not be read.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    /// The glyph of a code point in a cell of cellWidth x cellHeight dots.
    const InkBitmap& Glyph(char32_t codePoint, Face face, int cellWidth, int cellHeight);

private:
    struct Font;
    Font* FontOf(Face face);

    std::vector<std::unique_ptr<Font>> m_fonts;  // by Face
    std::map<std::tuple<char32_t, int, int, int>, InkBitmap> m_cache;
    std::string m_error;
};

}  // namespace sim
