// Glyphs from TrueType fonts through stb_truetype.
#include "tools/simulator/GlyphSource.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace sim {

// info keeps pointers into data, so the bytes must stay unchanged for as long as the font is used.
// unitsHigh and cellAdvance are divisors in Glyph and therefore never below 1.
struct CGlyphSource::Font {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float unitsHigh = 1;   // ascent - descent, in font units
    float ascent = 0;      // in font units
    float cellAdvance = 1; // advance of 'M', in font units
};

namespace {

// The order must follow the enumerators of Face, because FontOf uses the face's value as index:
// Serif is 4 and takes the fifth file.
const char* const kFiles[] = {"DejaVuSansMono.ttf",         "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                              "DejaVuSansMono-BoldOblique.ttf", "DejaVuSerif.ttf",       "DejaVuSerif-Bold.ttf"};

/// Coverage at or above this draws a dot: a little below half, so thin strokes of small cells stay whole.
constexpr int kInkThreshold = 100;

}  // namespace

CGlyphSource::CGlyphSource() {
    for (const char* file : kFiles) {
        auto font = std::make_unique<Font>();
        const std::string path = std::string(kFontDirectory) + "/" + file;
        std::ifstream in(path, std::ios::binary);
        font->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An unreadable file leaves data empty; that is tested first, since stbtt_InitFont would
        // read from the buffer. It returns 0 when it cannot use the font.
        if (font->data.empty() || stbtt_InitFont(&font->info, font->data.data(), 0) == 0) {
            m_error = "cannot read the font " + path + " (package fonts-dejavu-core)";
            // One missing file discards the fonts already loaded: either every face is there or
            // none. Glyph then returns blank cells, so callers have to look at Ok().
            m_fonts.clear();
            return;
        }
        int ascent = 0, descent = 0, gap = 0, advance = 0, lsb = 0;
        stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
        stbtt_GetCodepointHMetrics(&font->info, 'M', &advance, &lsb);
        font->ascent = static_cast<float>(ascent);
        // descent is normally negative, below the baseline, so the difference is the full height:
        // 1900 and -500 give 2400.
        font->unitsHigh = static_cast<float>(std::max(1, ascent - descent));
        font->cellAdvance = static_cast<float>(std::max(1, advance));
        m_fonts.push_back(std::move(font));
    }
}

// Defined here because the unique_ptr members need the complete Font to delete it; the header only
// declares the type.
CGlyphSource::~CGlyphSource() = default;

CGlyphSource::Font* CGlyphSource::FontOf(Face face) {
    const auto index = static_cast<std::size_t>(face);
    return index < m_fonts.size() ? m_fonts[index].get() : nullptr;
}

const InkBitmap& CGlyphSource::Glyph(char32_t codePoint, Face face, int cellWidth, int cellHeight) {
    const auto key = std::make_tuple(codePoint, static_cast<int>(face), cellWidth, cellHeight);
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        return it->second;
    }
    // The entry is made before drawing, so blank cells and boxes are cached as well. Inserting
    // into a std::map does not move its other elements, so references handed out earlier stay
    // valid while the source lives.
    InkBitmap& cell = m_cache[key];
    cell.width = std::max(1, cellWidth);
    cell.height = std::max(1, cellHeight);
    cell.ink.assign(static_cast<std::size_t>(cell.width) * cell.height, 0);
    Font* font = FontOf(face);
    if (font == nullptr || codePoint == U' ') {
        return cell;
    }
    const int glyph = stbtt_FindGlyphIndex(&font->info, static_cast<int>(codePoint));
    if (glyph == 0) {
        // Not in the font: an empty box, so the place of the character stays visible.
        const int x0 = cell.width / 6, x1 = cell.width - 1 - cell.width / 6;
        // A cell of 12 x 24 gets a box from column 2 to 9 and row 4 to 20. Even a 1 x 1 cell stays
        // in range, with all four edges on its one dot.
        const int y0 = cell.height / 5, y1 = cell.height - 1 - cell.height / 8;
        for (int x = x0; x <= x1; ++x) {
            cell.ink[static_cast<std::size_t>(y0) * cell.width + x] = 1;
            cell.ink[static_cast<std::size_t>(y1) * cell.width + x] = 1;
        }
        for (int y = y0; y <= y1; ++y) {
            cell.ink[static_cast<std::size_t>(y) * cell.width + x0] = 1;
            cell.ink[static_cast<std::size_t>(y) * cell.width + x1] = 1;
        }
        return cell;
    }
    // The font's cell (advance x line height) scaled to fit the printer's cell, centred in it.
    const float scale = std::min(cell.width / font->cellAdvance, cell.height / font->unitsHigh);
    // The spare height is split above and below. With ascent 1900, height 2400 and advance 1200, a
    // 12 x 30 cell has scale 0.01 and 6 spare rows, so the baseline is at 3 + 19 = 22.
    const int baseline =
        static_cast<int>(std::lround((cell.height - font->unitsHigh * scale) / 2 + font->ascent * scale));
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font->info, glyph, &advance, &lsb);
    // Uses the glyph's own advance, not that of 'M'. A wider glyph, 14 dots in a cell of 12,
    // starts at -1 and is clipped below.
    const int originX = static_cast<int>(std::lround((cell.width - advance * scale) / 2));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A glyph without an outline has an empty box; its cell stays blank.
    if (w <= 0 || h <= 0) {
        return cell;
    }
    std::vector<unsigned char> coverage(static_cast<std::size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&font->info, coverage.data(), w, h, w, scale, scale, glyph);
    for (int y = 0; y < h; ++y) {
        // y0 counts from the baseline and is negative above it: baseline 22 and y0 -15 put the
        // first row at 7. Rows outside the cell are skipped, as they would index outside the ink.
        const int cy = baseline + y0 + y;
        if (cy < 0 || cy >= cell.height) {
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const int cx = originX + x0 + x;
            if (cx >= 0 && cx < cell.width && coverage[static_cast<std::size_t>(y) * w + x] >= kInkThreshold) {
                cell.ink[static_cast<std::size_t>(cy) * cell.width + cx] = 1;
            }
        }
    }
    return cell;
}

}  // namespace sim
