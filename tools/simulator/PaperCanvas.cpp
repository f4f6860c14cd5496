// The simulated printer's paper as a canvas: characters, symbols and markers placed in lines, lines painted
// on the paper, the paper ended in pictures.
#include "tools/simulator/PaperCanvas.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/CodePage.h"
#include "tools/simulator/BarcodeSymbol.h"

namespace sim {

// ---- code pages: the characters of the bytes -----------------------------------------------------------

const CodePageTable& TableOf(int codePage) {
    static std::mutex lock;
    static std::map<int, CodePageTable> tables;
    // The table is filled while the lock is held, so another thread can't get a half-built one.
    // The returned reference outlives the lock, which works because std::map keeps its elements in
    // place when others are added.
    std::lock_guard<std::mutex> guard(lock);
    auto [it, inserted] = tables.try_emplace(codePage);
    CodePageTable& table = it->second;
    if (!inserted) {
        return table;
    }
    // Bytes below 80 stand for themselves in every table, even that of an unsupported page.
    for (char32_t c = 0; c < 0x80; ++c) {
        table.single[c] = c;
    }
    // UTF-8 (65001) has sequences of up to four bytes, which single and pairs can't hold, so its
    // table stops at ASCII, as does that of an unsupported page.
    if (!platform::IsCodePageSupported(static_cast<platform::UINT>(codePage)) || codePage == 65001) {
        return table;
    }
    std::vector<std::uint8_t> out;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        out.clear();
        bool usedDefault = false;
        const std::u16string text(1, static_cast<char16_t>(c));
        // A character the page lacks may come back as the converter's substitute. Keeping it would
        // tie the substitute's bytes to the wrong character.
        if (!platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, out, &usedDefault) || usedDefault) {
            continue;
        }
        // Zero marks a free slot. When several characters convert to the same byte, the lowest
        // code point keeps it; try_emplace below does the same for pairs, where bytes 81 40 become
        // key 0x8140.
        if (out.size() == 1 && out[0] >= 0x80 && table.single[out[0]] == 0) {
            table.single[out[0]] = c;
        } else if (out.size() == 2) {
            table.pairs.try_emplace(static_cast<std::uint16_t>(out[0] << 8 | out[1]), c);
        }
    }
    return table;
}

/// Whether a byte starts a two-byte character of a double-byte code page.
bool IsLeadByte(int codePage, std::uint8_t b) {
    switch (codePage) {
        case 932:
            // The gap from A0 to DF is left out because Shift-JIS uses A1 to DF for single-byte
            // half-width katakana.
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        default:
            return false;
    }
}

/// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot start one.
std::size_t Utf8Length(std::uint8_t b) {
    if (b < 0x80) {
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    // What is left includes the continuation bytes 80 to BF: E2 gives 3 above, but 82 ends here.
    return 0;
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    char cell[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        text += (i > 0 ? " " : "") + std::string(cell);
    }
    return text;
}

// ---- the line buffer ---------------------------------------------------------------------------------

/// Something placed in the line buffer: a character, a raster stripe, a marker. px holds w x h paints.

CPaperCanvas::CPaperCanvas(const PaperGeometry& geometry) : m_geo(geometry) {
    // The width is the row stride of m_paper and of the line band, so it is settled before
    // anything is drawn and must not change while the paper holds rows.
    m_geo.width = std::clamp(m_geo.width, 8, 4096);
    Reset();
}

void CPaperCanvas::Reset() {
    // Line spacing and code page restart from the geometry, not from the defaults in PrintModes.
    // The line buffer, the paper, the stored symbol data and the QR module size are left alone.
    m_modes = PrintModes{};
    m_modes.lineSpacing = m_geo.lineSpacing;
    m_modes.codePage = m_geo.codePage;
    m_doubleByte = 0;
    m_barHeight = 162;
    m_barModule = 3;
    m_barText = 0;
}

void CPaperCanvas::AddCharacter(char32_t c, bool wide) {
    const bool small = m_modes.small;
    int cw = small ? m_geo.fontBWidth : m_geo.fontAWidth;
    int ch = small ? m_geo.fontBHeight : m_geo.fontAHeight;
    // The cell is doubled before scaling, so the two multiply: a wide character in a 12-dot font
    // at scaleH 2 takes 48 dots.
    if (wide) {
        cw *= 2;
    }
    Face face = Face::Regular;
    // Typeface 2 is tested first and has no slanted face here, so italic has no effect on it.
    if (m_modes.typeface == 2) {
        face = m_modes.bold ? Face::SerifBold : Face::Serif;
    } else if (m_modes.bold) {
        face = m_modes.italic ? Face::BoldOblique : Face::Bold;
    } else if (m_modes.italic) {
        face = Face::Oblique;
    }
    // The character in its cell, or as a raised or lowered small character in the upper or lower part of
    // the cell; a quarter turn clockwise turns the cell with it.
    std::vector<std::uint8_t> cell(static_cast<std::size_t>(cw) * ch, 0);
    if (m_modes.script != 0) {
        // The small glyph keeps the full cell width, so the cursor moves as for a normal
        // character. With ch 24, sh is 14: a superscript fills rows 0 to 13, a subscript rows 10
        // to 23.
        const int sh = ch * 3 / 5;
        const InkBitmap& g = m_glyphs.Glyph(c, face, cw, sh);
        const int top = m_modes.script == 1 ? 0 : ch - sh;
        for (int y = 0; y < sh; ++y) {
            std::copy_n(&g.ink[static_cast<std::size_t>(y) * cw], cw, &cell[static_cast<std::size_t>(top + y) * cw]);
        }
    } else {
        cell = m_glyphs.Glyph(c, face, cw, ch).ink;
    }
    if (m_modes.rotate90) {
        std::vector<std::uint8_t> turned(cell.size());
        for (int y = 0; y < cw; ++y) {
            for (int x = 0; x < ch; ++x) {
                // The bottom-left dot of the upright cell lands at the top left. A 12 x 24 cell
                // becomes 24 x 12; cw and ch are swapped after the loops because the indices here
                // need the old sizes.
                turned[static_cast<std::size_t>(y) * ch + x] = cell[static_cast<std::size_t>(ch - 1 - x) * cw + y];
            }
        }
        cell.swap(turned);
        std::swap(cw, ch);
    }
    Item item;
    item.w = cw * m_modes.scaleH;
    item.h = ch * m_modes.scaleV;
    item.px.resize(static_cast<std::size_t>(item.w) * item.h);
    for (int y = 0; y < item.h; ++y) {
        for (int x = 0; x < item.w; ++x) {
            // Scaling repeats dots: at scaleH 2, columns 4 and 5 both read cell column 2. Both
            // scales must be at least 1, as they are divisors.
            bool ink = cell[static_cast<std::size_t>(y / m_modes.scaleV) * cw + x / m_modes.scaleH] != 0;
            // The underline is added after turning and scaling, so its thickness stays in paper
            // dots and it runs along the bottom of the finished item. An underline of 2 on a
            // height of 24 inks rows 22 and 23.
            if (m_modes.underline > 0 && y >= item.h - m_modes.underline) {
                ink = true;
            }
            std::uint8_t& px = item.px[static_cast<std::size_t>(y) * item.w + x];
            // In reverse the background is painted black and the ink kWhite, which Paint turns
            // into white paper. Otherwise the background is kNone and leaves what lies beneath.
            if (m_modes.reverse) {
                px = ink ? kWhite : 0;
            } else {
                px = ink ? 0 : kNone;
            }
        }
    }
    Place(std::move(item));
}

void CPaperCanvas::Place(Item item) {
    // The test for an empty buffer lets an item wider than the paper be placed at the left edge,
    // to be clipped later, instead of feeding a blank line first. The cursor is read again below
    // because PrintLine sets it back to 0.
    if (m_cursor + item.w > m_geo.width && !m_items.empty()) {
        PrintLine(Advance::Line, 0);
    }
    item.x = m_cursor;
    m_cursor += item.w;
    m_items.push_back(std::move(item));
}

void CPaperCanvas::PrintLine(Advance feed, int dots) {
    // Unknown bytes become an item of this line, so this has to come before the items are
    // measured.
    FlushUnknown();
    int height = m_lineMinHeight;
    int used = 0;
    for (const Item& item : m_items) {
        height = std::max(height, item.h);
        used = std::max(used, item.x + item.w);
    }
    if (height > 0) {
        const int W = m_geo.width;
        // On paper 384 wide with 100 used, 284 are free: centred text starts at 142, right-aligned
        // text at 284. An overlong line has 0 free and starts at the left edge.
        const int free = std::max(0, W - used);
        const int offset = m_modes.align == 1 ? free / 2 : m_modes.align == 2 ? free : 0;
        std::vector<std::uint8_t> band(static_cast<std::size_t>(W) * height, kNone);
        for (const Item& item : m_items) {
            // An item 24 high beside one 48 high starts at row 24, so their bottom edges meet.
            const int top = height - item.h;
            for (int y = 0; y < item.h; ++y) {
                for (int x = 0; x < item.w; ++x) {
                    const int bx = offset + item.x + x;
                    const std::uint8_t v = item.px[static_cast<std::size_t>(y) * item.w + x];
                    if (bx >= 0 && bx < W && v != kNone) {
                        band[static_cast<std::size_t>(top + y) * W + bx] = v;
                    }
                }
            }
        }
        if (m_modes.upsideDown) {
            // Reversing the whole band turns it by 180 degrees. As the band is as wide as the
            // paper, a left-aligned line ends up at the right edge.
            std::reverse(band.begin(), band.end());
        }
        Paint(band, W, height, 0);
    }
    int advance = 0;
    if (feed == Advance::Line) {
        advance = std::max(height, m_modes.lineSpacing);
    } else if (feed == Advance::Dots) {
        advance = std::max(height, dots);
    } else {
        // With an empty buffer and no minimum height this is 0, so callers can use Advance::None
        // to finish a line without adding a gap.
        advance = height;
    }
    // Feeding moves the position without adding rows to m_paper; EnsureHeight adds them when
    // something is painted or the picture ends.
    m_y += advance;
    m_items.clear();
    m_cursor = 0;
    m_lineMinHeight = 0;
}

void CPaperCanvas::Paint(const std::vector<std::uint8_t>& px, int w, int h, int x0) {
    EnsureHeight(m_y + h);
    const int W = m_geo.width;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = px[static_cast<std::size_t>(y) * w + x];
            const int px0 = x0 + x;
            if (v != kNone && px0 >= 0 && px0 < W) {
                std::uint8_t& dst = m_paper[static_cast<std::size_t>(m_y + y) * W + px0];
                // Apart from kWhite, painting can darken the paper but not lighten it: marker grey
                // over black stays black.
                dst = v == kWhite ? 255 : std::min(dst, v);
            }
        }
    }
    // The print position is left where it was; callers move m_y on themselves after painting.
    m_drawn = true;
}

void CPaperCanvas::EnsureHeight(int height) {
    const std::size_t need = static_cast<std::size_t>(height) * m_geo.width;
    if (m_paper.size() < need) {
        // In m_paper 255 is white paper, although kNone has the same value in item pixels.
        m_paper.resize(need, 255);
    }
}

void CPaperCanvas::PrintSymbol(int code, const std::string& data) {
    // Text waiting in the line buffer goes on paper first, and the symbol starts right below it
    // without the line spacing.
    PrintLine(Advance::None, 0);
    // A stored module of 0 becomes 1 and 9 becomes 6; PDF417 raises it to at least 3. A QR Code
    // uses m_qrModule instead, which is not clamped here.
    const int module = std::clamp(static_cast<int>(m_barModule), 1, 6);
    const BarcodeSymbol symbol =
        EncodeBarcode(code, data, code == kQrCode ? m_qrModule : code == kPdf417 ? std::max(module, 3) : module, std::max(1, static_cast<int>(m_barHeight)));
    if (!symbol.error.empty()) {
        char name[16];
        // The formats with a name hold no conversion, so the code argument is ignored; other codes
        // are shown as two hex digits.
        std::snprintf(name, sizeof name, code == kPdf417 ? "PDF417" : code == kQrCode ? "QR" : "%02X", code);
        const std::string what = std::string("barcode ") + name + ": " + symbol.error;
        m_faults.push_back("offset " + std::to_string(m_offset) + ": " + what);
        // The failed symbol leaves a box on the paper as well as an entry in m_faults, and its
        // line is printed at once so that what follows starts below it.
        Place(MarkerItem("?" + what));
        PrintLine(Advance::Line, 0);
        return;
    }
    const int W = m_geo.width;
    const InkBitmap& bars = symbol.bars;
    // The symbol is still painted, from the left edge; Paint drops the columns beyond the paper.
    if (bars.width > W) {
        m_faults.push_back("offset " + std::to_string(m_offset) + ": barcode wider than the paper");
    }
    const int free = std::max(0, W - bars.width);
    const int x0 = m_modes.align == 1 ? free / 2 : m_modes.align == 2 ? free : 0;
    const bool above = (m_barText == 1 || m_barText == 3) && !symbol.text.empty();
    const bool below = (m_barText == 2 || m_barText == 3) && !symbol.text.empty();
    // PrintSymbolText moves m_y down by the text height, so the order of text, bars and text here
    // is their order on the paper.
    if (above) {
        PrintSymbolText(symbol.text, x0 + bars.width / 2);
    }
    std::vector<std::uint8_t> px(bars.ink.size());
    std::transform(bars.ink.begin(), bars.ink.end(), px.begin(), [](std::uint8_t ink) { return ink ? 0 : kNone; });
    Paint(px, bars.width, bars.height, x0);
    m_y += bars.height;
    if (below) {
        PrintSymbolText(symbol.text, x0 + bars.width / 2);
    }
}

void CPaperCanvas::PrintSymbolText(const std::string& text, int centreX) {
    const int cw = m_geo.fontAWidth, ch = m_geo.fontAHeight;
    const int width = cw * static_cast<int>(text.size());
    // Thirteen characters of 12 dots are 156 wide, so around centre 192 they start at 114. Text
    // too long for its centre starts at 0 and is clipped on the right.
    const int left = std::max(0, centreX - width / 2);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * ch, kNone);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const InkBitmap& g = m_glyphs.Glyph(static_cast<unsigned char>(text[i]), Face::Regular, cw, ch);
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                if (g.ink[static_cast<std::size_t>(y) * cw + x]) {
                    px[static_cast<std::size_t>(y) * width + static_cast<int>(i) * cw + x] = 0;
                }
            }
        }
    }
    Paint(px, width, ch, left);
    m_y += ch;
}

void CPaperCanvas::Cut(bool partial) {
    // The waiting line belongs to the paper before the cut. EndPicture doesn't look at the line
    // buffer, so it has to be printed first.
    PrintLine(Advance::None, 0);
    EndPicture(true, partial);
}

void CPaperCanvas::EndPicture(bool cut, bool partial) {
    // With nothing painted and nothing fed there is no picture, so a second cut straight after the
    // first adds none. Paper that was only fed still counts.
    if (!m_drawn && m_y == 0) {
        return;
    }
    const int W = m_geo.width;
    if (cut) {
        constexpr int kCutMark = 2;
        EnsureHeight(m_y + kCutMark);
        for (int x = 0; x < W; ++x) {
            // Dashes are 8 dots in every 12. On paper 384 wide, a partial cut leaves columns 153
            // to 229 without them.
            const bool tab = partial && x >= W * 2 / 5 && x < W * 3 / 5;
            if (x % 12 < 8 && !tab) {
                for (int y = 0; y < kCutMark; ++y) {
                    m_paper[static_cast<std::size_t>(m_y + y) * W + x] = 0;
                }
            }
        }
        m_y += kCutMark;
    }
    PaperPicture picture;
    picture.width = W;
    picture.height = std::max(1, m_y);
    // Feeds may have moved m_y past the last row in m_paper; without these rows the copy below
    // would read beyond its end.
    EnsureHeight(picture.height);
    picture.pixels.assign(m_paper.begin(), m_paper.begin() + static_cast<std::ptrdiff_t>(picture.height) * W);
    picture.cut = cut;
    m_paper.clear();
    m_y = 0;
    m_drawn = false;
    // While a sink is set, pictures go to it and none is added to those Take returns.
    if (m_sink) {
        m_sink(picture);
    } else {
        m_pictures.push_back(std::move(picture));
    }
}

std::size_t CPaperCanvas::Unknown(const std::uint8_t* p, std::size_t count) {
    AddUnknown(p, count);
    return count;
}

void CPaperCanvas::AddUnknown(const std::uint8_t* p, std::size_t count) {
    // The run is reported at the offset of its first bytes, however many more join it before the
    // flush.
    if (m_unknown.empty()) {
        m_unknownAt = m_offset;
    }
    m_unknown.insert(m_unknown.end(), p, p + count);
    // This total runs on: flushing the run doesn't lower it.
    m_unknownBytes += count;
}

void CPaperCanvas::FlushUnknown() {
    if (m_unknown.empty()) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    // The run is taken out before Place is called, because Place may print a full line and
    // PrintLine calls back here. That inner call then finds nothing and returns, instead of
    // placing the same bytes again without end.
    bytes.swap(m_unknown);
    const std::size_t shown = std::min(bytes.size(), kMarkerBytesShown);
    std::string text = "?" + HexBytes(bytes.data(), shown);
    // Of 15 unknown bytes the box shows the first 12 and then " +3"; the fault entry lists up to
    // 64.
    if (bytes.size() > shown) {
        text += " +" + std::to_string(bytes.size() - shown);
    }
    m_faults.push_back("offset " + std::to_string(m_unknownAt) + ": unknown bytes " +
                       HexBytes(bytes.data(), std::min<std::size_t>(bytes.size(), 64)));
    Place(MarkerItem(text));
}

Item CPaperCanvas::MarkerItem(const std::string& text) {
    const int cw = m_geo.fontBWidth, ch = m_geo.fontBHeight;
    Item item;
    // The 4 extra dots are a frame dot and a blank dot on either side, and likewise above and
    // below. Text too long for the paper gets a box as wide as the paper.
    item.w = std::min(m_geo.width, static_cast<int>(text.size()) * cw + 4);
    item.h = ch + 4;
    item.px.assign(static_cast<std::size_t>(item.w) * item.h, kNone);
    for (int x = 0; x < item.w; ++x) {
        item.px[static_cast<std::size_t>(x)] = kMarkerGrey;
        item.px[static_cast<std::size_t>(item.h - 1) * item.w + x] = kMarkerGrey;
    }
    for (int y = 0; y < item.h; ++y) {
        item.px[static_cast<std::size_t>(y) * item.w] = kMarkerGrey;
        item.px[static_cast<std::size_t>(y) * item.w + item.w - 1] = kMarkerGrey;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const InkBitmap& g = m_glyphs.Glyph(static_cast<unsigned char>(text[i]), Face::Regular, cw, ch);
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                const int ix = 2 + static_cast<int>(i) * cw + x;
                // Glyph dots stop short of the last column, so clipped text leaves the right frame
                // intact and can't run into the next row.
                if (ix < item.w - 1 && g.ink[static_cast<std::size_t>(y) * cw + x]) {
                    item.px[static_cast<std::size_t>(2 + y) * item.w + ix] = kMarkerGrey;
                }
            }
        }
    }
    return item;
}

}  // namespace sim
