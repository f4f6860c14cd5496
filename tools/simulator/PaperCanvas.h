// The simulated printer's paper as a canvas: the print modes in force, the line buffer, the paper drawn so
// far and the pictures it ends in, and the markers of bytes that are no command. The command interpreter of
// CReceiptRenderer (ReceiptRenderer.cpp) reads the bytes and draws here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/simulator/GlyphSource.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace sim {

inline constexpr std::uint8_t kNone = 255;   // an item pixel that leaves the paper as it is
inline constexpr std::uint8_t kWhite = 254;  // an item pixel that paints paper white (reverse printing)
inline constexpr std::size_t kMaxZeroEndedData = 255;
inline constexpr std::size_t kMarkerBytesShown = 12;
/// Longest barcode data read before its closing 00, and longest run of unknown bytes shown in one box
/// (kMaxZeroEndedData, kMarkerBytesShown above).

/// Byte sequences of a code page and their characters, found by converting every character of the Basic
/// Multilingual Plane to the code page with the platform's converter (so both directions agree).
struct CodePageTable {
    std::array<char32_t, 256> single{};
    std::map<std::uint16_t, char32_t> pairs;  // lead byte << 8 | trail byte
};

const CodePageTable& TableOf(int codePage);
bool IsLeadByte(int codePage, std::uint8_t b);
std::size_t Utf8Length(std::uint8_t b);
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);

struct Item {
    int x = 0;
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> px;
};

/// Text attributes and modes the printer keeps between commands.
struct PrintModes {
    bool bold = false;
    bool italic = false;
    int underline = 0;  // dots
    bool reverse = false;
    bool rotate90 = false;
    bool upsideDown = false;
    bool small = false;
    int typeface = 1;
    int scaleH = 1;
    int scaleV = 1;
    int script = 0;  // 1 superscript, 2 subscript
    int align = 0;   // 0 left, 1 centre, 2 right
    int lineSpacing = 30;
    int codePage = 437;
    bool kanji = false;
};

/// The paper and what the printer keeps between commands. Not thread-safe.
class CPaperCanvas {
public:
    using PictureSink = CReceiptRenderer::PictureSink;

    explicit CPaperCanvas(const PaperGeometry& geometry);

    bool Ok() const { return m_glyphs.Ok(); }
    std::string Error() const { return m_glyphs.Error(); }
    void SetSink(PictureSink sink) { m_sink = std::move(sink); }
    std::vector<PaperPicture> Take() { return std::move(m_pictures); }
    std::size_t Unknown() const { return m_unknownBytes; }
    std::vector<std::string> Faults() const { return m_faults; }

protected:
    enum class Advance { None, Line, Dots };

    // -- what goes on paper --
    void Reset();
    void AddCharacter(char32_t c, bool wide);
    /// Puts an item at the cursor; a line that has no room left is printed first.
    void Place(Item item);
    /// Prints the line buffer (items bottom-aligned, the line aligned as the alignment in force, turned
    /// round in upside-down mode) and feeds: a line feed by the line spacing, ESC J by its dots, but never
    /// less than the height of what the line holds.
    void PrintLine(Advance feed, int dots);
    /// Paints w x h item pixels onto the paper at (x, m_y).
    void Paint(const std::vector<std::uint8_t>& px, int w, int h, int x0);
    void EnsureHeight(int height);
    /// A symbol as its own block of lines: the bars at the alignment in force, its text above or below.
    void PrintSymbol(int code, const std::string& data);
    /// The human-readable text of a symbol in the normal font, centred on centreX.
    void PrintSymbolText(const std::string& text, int centreX);
    // -- cuts and pictures --
    void Cut(bool partial);
    /// Ends the paper drawn so far as a picture; a cut is shown as a dashed line (partial: the middle left
    /// uncut).
    void EndPicture(bool cut, bool partial);
    // -- bytes that are no command --
    /// Collects bytes that form no command; they are drawn together as one marker.
    std::size_t Unknown(const std::uint8_t* p, std::size_t count);
    void AddUnknown(const std::uint8_t* p, std::size_t count);
    /// A known command follows: the unknown bytes before it become their marker.
    void Known() { FlushUnknown(); }
    void FlushUnknown();
    /// A grey box with a text in the small font.
    Item MarkerItem(const std::string& text);

    PaperGeometry m_geo;
    CGlyphSource m_glyphs;
    PictureSink m_sink;
    std::vector<std::uint8_t> m_pending;  // bytes of a command not yet complete
    std::size_t m_offset = 0;             // stream offset of m_pending[0]

    PrintModes m_modes;
    int m_doubleByte = 0;  // double-byte code page selected by GS F9 38
    std::uint8_t m_barHeight = 162;
    std::uint8_t m_barModule = 3;
    int m_barText = 0;
    std::string m_stored2d;
    std::string m_storedQr;  ///< the QR Code data stored by GS ( k, symbol type 31
    int m_qrModule = 3;      ///< the QR Code module size in dots

    std::vector<Item> m_items;  // the line buffer
    int m_cursor = 0;
    int m_lineMinHeight = 0;  // a raster line is as high as its stripe even where it holds no dot

    std::vector<std::uint8_t> m_paper;  // width x rows, grey
    int m_y = 0;                        // the print position on the paper
    bool m_drawn = false;
    std::vector<PaperPicture> m_pictures;

    std::vector<std::uint8_t> m_unknown;
    std::size_t m_unknownAt = 0;
    std::size_t m_unknownBytes = 0;
    std::vector<std::string> m_faults;
};

}  // namespace sim
