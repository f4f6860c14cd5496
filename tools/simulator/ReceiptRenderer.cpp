// The simulated printer's paper: a byte interpreter of both command dialects that draws into pictures.
#include "tools/simulator/ReceiptRenderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/CodePage.h"
#include "tools/simulator/BarcodeSymbol.h"
#include "tools/simulator/GlyphSource.h"
#include "tools/simulator/TranscriptDecoder.h"

namespace sim {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
constexpr std::uint8_t kFs = 0x1C;
constexpr std::uint8_t kNone = 255;   // an item pixel that leaves the paper as it is
constexpr std::uint8_t kWhite = 254;  // an item pixel that paints paper white (reverse printing)

/// Longest barcode data read before its closing 00, and longest run of unknown bytes shown in one box.
constexpr std::size_t kMaxZeroEndedData = 255;
constexpr std::size_t kMarkerBytesShown = 12;

// ---- code pages: the characters of the bytes -----------------------------------------------------------

/// Byte sequences of a code page and their characters, found by converting every character of the Basic
/// Multilingual Plane to the code page with the platform's converter (so both directions agree).
struct CodePageTable {
    std::array<char32_t, 256> single{};
    std::map<std::uint16_t, char32_t> pairs;  // lead byte << 8 | trail byte
};

const CodePageTable& TableOf(int codePage) {
    static std::mutex lock;
    static std::map<int, CodePageTable> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto [it, inserted] = tables.try_emplace(codePage);
    CodePageTable& table = it->second;
    if (!inserted) {
        return table;
    }
    for (char32_t c = 0; c < 0x80; ++c) {
        table.single[c] = c;
    }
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
        if (!platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, out, &usedDefault) || usedDefault) {
            continue;
        }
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

}  // namespace

// ---- the interpreter ---------------------------------------------------------------------------------

class CReceiptRenderer::CImpl {
public:
    explicit CImpl(const PaperGeometry& geometry) : m_geo(geometry) {
        m_geo.width = std::clamp(m_geo.width, 8, 4096);
        Reset();
    }

    bool Ok() const { return m_glyphs.Ok(); }
    std::string Error() const { return m_glyphs.Error(); }

    void SetSink(PictureSink sink) { m_sink = std::move(sink); }

    void Feed(std::span<const std::uint8_t> bytes) {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        Process(false);
    }

    void Finish() {
        Process(true);
        PrintLine(Advance::None, 0);
        EndPicture(false, false);
    }

    std::vector<PaperPicture> Take() { return std::move(m_pictures); }
    std::size_t Unknown() const { return m_unknownBytes; }
    std::vector<std::string> Faults() const { return m_faults; }

private:
    enum class Advance { None, Line, Dots };

    // -- byte stream --

    void Process(bool final) {
        std::size_t pos = 0;
        while (pos < m_pending.size()) {
            const std::size_t used = Step(m_pending.data() + pos, m_pending.size() - pos);
            if (used == 0) {
                if (!final) {
                    break;
                }
                // Cut short: what is left is no command.
                AddUnknown(m_pending.data() + pos, m_pending.size() - pos);
                pos = m_pending.size();
                break;
            }
            pos += used;
            m_offset += used;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pos));
        if (final) {
            FlushUnknown();
        }
    }

    /// Interprets the command at p; the bytes it takes, or 0 when it needs more than n bytes.
    std::size_t Step(const std::uint8_t* p, std::size_t n) {
        const std::uint8_t b = p[0];
        if (b == kEsc || b == kGs || b == kFs) {
            if (n < 2) {
                return 0;
            }
            const std::size_t used = b == kEsc ? Esc(p, n) : b == kGs ? Gs(p, n) : Fs(p, n);
            return used;
        }
        if (b >= 0x20 && b != 0x7F) {
            return Text(p, n);
        }
        switch (b) {
            case 0x0A:
                Known();
                PrintLine(Advance::Line, 0);
                return 1;
            case 0x0D:  // carriage return: lines end with line feeds
            case 0x00:  // padding after fixed-length barcode data
                Known();
                return 1;
            case 0x12:
                if (m_geo.dialect == 0) {
                    Known();
                    m_modes.small = false;
                    return 1;
                }
                break;
            default:
                break;
        }
        return Unknown(p, 1);
    }

    std::size_t Esc(const std::uint8_t* p, std::size_t n) {
        const std::uint8_t c = p[1];
        const bool d1 = m_geo.dialect == 1;
        // Three-byte commands of both dialects and of one.
        const auto arg = [&](auto&& apply) -> std::size_t {
            if (n < 3) {
                return 0;
            }
            Known();
            apply(p[2]);
            return 3;
        };
        const auto plain = [&](auto&& apply) -> std::size_t {
            Known();
            apply();
            return 2;
        };
        switch (c) {
            case 0x40:
                return plain([&] {
                    PrintLine(Advance::None, 0);
                    const int keepDoubleByte = m_doubleByte;
                    Reset();
                    m_doubleByte = keepDoubleByte;
                });
            case 0x61:
                if (n >= 3 && (p[2] & 0x0F) > 2) {
                    return Unknown(p, 3);
                }
                return arg([&](std::uint8_t a) { m_modes.align = a & 0x0F; });
            case 0x2D:
                return arg([&](std::uint8_t a) { m_modes.underline = std::min(2, a & 0x0F); });
            case 0x74: {
                if (n < 3) {
                    return 0;
                }
                const int page = CodePageOfTable(p[2], m_geo.dialect);
                if (page == 0) {
                    return Unknown(p, 3);
                }
                return arg([&](std::uint8_t) { m_modes.codePage = page; });
            }
            case 0x28:  // drawer pulse: ESC ( A pL pH ...
                if (n < 5) {
                    return 0;
                }
                if (p[2] != 0x41) {
                    return Unknown(p, 2);
                }
                if (n < 5u + p[3] + 256u * p[4]) {
                    return 0;
                }
                Known();
                return 5u + p[3] + 256u * p[4];
            case 0x76:
                return arg([](std::uint8_t) {});  // drawer open
            case 0x70:  // drawer kick ESC p m t1 t2, which the printer also takes
                if (n < 5) {
                    return 0;
                }
                Known();
                return 5;
            case 0x7B:
                return arg([&](std::uint8_t a) { m_modes.upsideDown = (a & 0x01) != 0; });
            case 0x2A:
                return BitImage(p, n);
            case 0x24:  // horizontal position of the next column, counted from 1
                if (n < 4) {
                    return 0;
                }
                Known();
                m_cursor = std::max(0, p[2] + 256 * p[3] - 1);
                m_lineMinHeight = std::max(m_lineMinHeight, 24);
                return 4;
            case 0x4A:
                return arg([&](std::uint8_t a) { PrintLine(Advance::Dots, a); });
            default:
                break;
        }
        if (d1) {
            switch (c) {
                case 0x45:
                    return arg([&](std::uint8_t a) { m_modes.bold = (a & 0x01) != 0; });
                case 0x4D:
                    return arg([&](std::uint8_t a) { m_modes.small = (a & 0x01) != 0; });
                case 0x32:
                    return plain([&] { m_modes.lineSpacing = m_geo.lineSpacing; });
                case 0x56:
                    return arg([&](std::uint8_t a) { m_modes.rotate90 = (a & 0x01) != 0; });
                default:
                    break;
            }
        } else {
            switch (c) {
                case 0x45:
                    return plain([&] { m_modes.bold = true; });
                case 0x46:
                    return plain([&] { m_modes.bold = false; });
                case 0x34:
                    return plain([&] { m_modes.italic = true; });
                case 0x35:
                    return plain([&] { m_modes.italic = false; });
                case 0x53:
                    return arg([&](std::uint8_t a) { m_modes.script = (a & 0x01) != 0 ? 2 : 1; });
                case 0x54:
                    return plain([&] { m_modes.script = 0; });
                case 0x64:
                    return arg([&](std::uint8_t a) { m_modes.scaleV = (a & 0x01) != 0 ? 2 : 1; });
                case 0x57:
                    return arg([&](std::uint8_t a) { m_modes.scaleH = (a & 0x01) != 0 ? 2 : 1; });
                case 0x0F:
                    return plain([&] { m_modes.small = true; });
                case 0x7A:
                    return arg([](std::uint8_t) {});  // a mode of the printer's firmware, nothing on paper
                case 0x48:
                    return plain([] {});
                case 0x77:
                    return plain([&] { Cut(false); });
                case 0x6D:
                    return plain([&] { Cut(true); });
                case 0x4D:
                    return arg([&](std::uint8_t a) { m_modes.typeface = (a & 0x01) != 0 ? 2 : 1; });
                default:
                    break;
            }
        }
        return Unknown(p, 2);
    }

    std::size_t Gs(const std::uint8_t* p, std::size_t n) {
        const std::uint8_t c = p[1];
        const auto arg = [&](auto&& apply) -> std::size_t {
            if (n < 3) {
                return 0;
            }
            Known();
            apply(p[2]);
            return 3;
        };
        switch (c) {
            case 0xF9:  // mode commands
                if (n < 4) {
                    return 0;
                }
                switch (p[2]) {
                    case 0x20:
                    case 0x1F:
                    case 0x2D:
                    case 0x21:
                        Known();
                        return 4;
                    case 0x38:
                        Known();
                        m_doubleByte = p[3] == 0x01 ? 932 : p[3] == 0x32 ? 936 : p[3] == 0x33 ? 950 : p[3] == 0x00 ? 65001 : 0;
                        return 4;
                    default:
                        return Unknown(p, 4);
                }
            case 0xF8:
                if (n >= 3 && p[2] != 0x31) {
                    return Unknown(p, 3);
                }
                return arg([](std::uint8_t) {});  // status request
            case 0x42:
                return arg([&](std::uint8_t a) { m_modes.reverse = (a & 0x01) != 0; });
            case 0x68:
                return arg([&](std::uint8_t a) { m_barHeight = a; });
            case 0x77:
                return arg([&](std::uint8_t a) { m_barModule = a; });
            case 0x48:
                return arg([&](std::uint8_t a) { m_barText = a & 0x03; });
            case 0x6B:
                return Barcode(p, n);
            default:
                break;
        }
        if (m_geo.dialect == 1) {
            switch (c) {
                case 0x21:
                    return arg([&](std::uint8_t a) {
                        m_modes.scaleH = (a >> 4) + 1;
                        m_modes.scaleV = (a & 0x0F) + 1;
                    });
                case 0x56:
                    return arg([&](std::uint8_t a) { Cut((a & 0x01) != 0); });
                case 0x28:
                    return TwoDimensional(p, n);
                default:
                    break;
            }
        }
        return Unknown(p, 2);
    }

    std::size_t Fs(const std::uint8_t* p, std::size_t n) {
        switch (p[1]) {
            case 0x26:
                Known();
                m_modes.kanji = true;
                return 2;
            case 0x2E:
                Known();
                m_modes.kanji = false;
                return 2;
            case 0x43:
            case 0x2D:
                if (n < 3) {
                    return 0;
                }
                Known();
                if (p[1] == 0x2D) {
                    m_modes.underline = std::min(2, p[2] & 0x0F);
                }
                return 3;
            default:
                return Unknown(p, 2);
        }
    }

    std::size_t Text(const std::uint8_t* p, std::size_t n) {
        Known();
        if (m_modes.kanji && m_doubleByte == 65001 && p[0] >= 0x80) {
            const std::size_t length = Utf8Length(p[0]);
            if (length == 0) {
                return Unknown(p, 1);
            }
            if (n < length) {
                return 0;
            }
            char32_t c = p[0] & (0x7F >> length);
            for (std::size_t i = 1; i < length; ++i) {
                c = (c << 6) | (p[i] & 0x3F);
            }
            AddCharacter(c, length > 2);
            return length;
        }
        if (m_modes.kanji && IsLeadByte(m_doubleByte, p[0])) {
            if (n < 2) {
                return 0;
            }
            const auto& pairs = TableOf(m_doubleByte).pairs;
            const auto it = pairs.find(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
            AddCharacter(it != pairs.end() ? it->second : 0xFFFD, true);
            return 2;
        }
        const char32_t c = TableOf(m_modes.codePage).single[p[0]];
        AddCharacter(c != 0 ? c : 0xFFFD, false);
        return 1;
    }

    /// ESC * m nL nH and the columns: 8 dots high (m 0, 1) or 24 dots high (m 20, 21), one or three bytes
    /// a column, the most significant bit at the top.
    std::size_t BitImage(const std::uint8_t* p, std::size_t n) {
        if (n < 5) {
            return 0;
        }
        const std::uint8_t m = p[2];
        const std::size_t perColumn = (m == 0x20 || m == 0x21) ? 3 : (m == 0x00 || m == 0x01) ? 1 : 0;
        if (perColumn == 0) {
            return Unknown(p, 3);
        }
        const std::size_t columns = p[3] + 256u * p[4];
        if (n < 5 + columns * perColumn) {
            return 0;
        }
        Known();
        Item item;
        item.x = m_cursor;
        item.w = static_cast<int>(columns);
        item.h = static_cast<int>(perColumn * 8);
        item.px.assign(static_cast<std::size_t>(item.w) * item.h, kNone);
        const std::uint8_t* data = p + 5;
        for (int x = 0; x < item.w; ++x) {
            for (int y = 0; y < item.h; ++y) {
                const std::uint8_t byte = data[static_cast<std::size_t>(x) * perColumn + static_cast<std::size_t>(y / 8)];
                if ((byte >> (7 - y % 8)) & 0x01) {
                    item.px[static_cast<std::size_t>(y) * item.w + x] = 0;
                }
            }
        }
        m_lineMinHeight = std::max(m_lineMinHeight, item.h);
        m_cursor += item.w;
        if (item.w > 0) {
            m_items.push_back(std::move(item));
        }
        return 5 + columns * perColumn;
    }

    /// GS k m: data closed by 00 (m below 0x41), counted (m from 0x41), or the dialect-0 two-dimensional
    /// form GS k 80 with four settings bytes, a two-byte count, the data and 00.
    std::size_t Barcode(const std::uint8_t* p, std::size_t n) {
        if (n < 3) {
            return 0;
        }
        const std::uint8_t m = p[2];
        if (m == 0x80) {
            if (m_geo.dialect != 0) {
                return Unknown(p, 3);
            }
            if (n < 9) {
                return 0;
            }
            const std::size_t count = p[7] + 256u * p[8];
            if (n < 10 + count) {
                return 0;
            }
            Known();
            PrintSymbol(kPdf417, std::string(reinterpret_cast<const char*>(p + 9), count));
            if (p[9 + count] != 0x00) {
                return 9 + count;  // the closing 00 is missing: the next byte is read as a command
            }
            return 10 + count;
        }
        if (m >= 0x41) {
            if (n < 4) {
                return 0;
            }
            const std::size_t count = p[3];
            if (n < 4 + count) {
                return 0;
            }
            Known();
            PrintSymbol(m, std::string(reinterpret_cast<const char*>(p + 4), count));
            return 4 + count;
        }
        std::size_t end = 3;
        while (end < n && p[end] != 0x00 && end - 3 <= kMaxZeroEndedData) {
            ++end;
        }
        if (end - 3 > kMaxZeroEndedData) {
            return Unknown(p, 3);
        }
        if (end == n) {
            return 0;
        }
        Known();
        PrintSymbol(m, std::string(reinterpret_cast<const char*>(p + 3), end - 3));
        return end + 1;
    }

    /// GS ( k pL pH cn fn ...: the two-dimensional symbol of dialect 1; fn 50 stores the data, fn 51 prints
    /// it, the other functions are its settings.
    std::size_t TwoDimensional(const std::uint8_t* p, std::size_t n) {
        if (n < 5) {
            return 0;
        }
        if (p[2] != 0x6B) {
            return Unknown(p, 3);
        }
        const std::size_t length = p[3] + 256u * p[4];
        if (n < 5 + length) {
            return 0;
        }
        if (length >= 3 && p[5] == 0x31) {
            // QR Code: module size (fn 43), store (fn 50), print (fn 51); model and level are settings.
            Known();
            const std::uint8_t fn = p[6];
            if (fn == 0x43) {
                m_qrModule = std::clamp(static_cast<int>(p[7]), 1, 16);
            } else if (fn == 0x50) {
                m_storedQr.assign(reinterpret_cast<const char*>(p + 8), length - 3);
            } else if (fn == 0x51) {
                PrintSymbol(kQrCode, m_storedQr);
            }
            return 5 + length;
        }
        if (length < 2 || p[5] != 0x30) {
            return Unknown(p, 5 + length);
        }
        Known();
        const std::uint8_t fn = p[6];
        if (fn == 0x50 && length >= 3) {
            m_stored2d.assign(reinterpret_cast<const char*>(p + 8), length - 3);
        } else if (fn == 0x51) {
            PrintSymbol(kPdf417, m_stored2d);
        }
        return 5 + length;
    }

    // -- what goes on paper --

    void Reset() {
        m_modes = PrintModes{};
        m_modes.lineSpacing = m_geo.lineSpacing;
        m_modes.codePage = m_geo.codePage;
        m_doubleByte = 0;
        m_barHeight = 162;
        m_barModule = 3;
        m_barText = 0;
    }

    void AddCharacter(char32_t c, bool wide) {
        const bool small = m_modes.small;
        int cw = small ? m_geo.fontBWidth : m_geo.fontAWidth;
        int ch = small ? m_geo.fontBHeight : m_geo.fontAHeight;
        if (wide) {
            cw *= 2;
        }
        Face face = Face::Regular;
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
                bool ink = cell[static_cast<std::size_t>(y / m_modes.scaleV) * cw + x / m_modes.scaleH] != 0;
                if (m_modes.underline > 0 && y >= item.h - m_modes.underline) {
                    ink = true;
                }
                std::uint8_t& px = item.px[static_cast<std::size_t>(y) * item.w + x];
                if (m_modes.reverse) {
                    px = ink ? kWhite : 0;
                } else {
                    px = ink ? 0 : kNone;
                }
            }
        }
        Place(std::move(item));
    }

    /// Puts an item at the cursor; a line that has no room left is printed first.
    void Place(Item item) {
        if (m_cursor + item.w > m_geo.width && !m_items.empty()) {
            PrintLine(Advance::Line, 0);
        }
        item.x = m_cursor;
        m_cursor += item.w;
        m_items.push_back(std::move(item));
    }

    /// Prints the line buffer (items bottom-aligned, the line aligned as the alignment in force, turned
    /// round in upside-down mode) and feeds: a line feed by the line spacing, ESC J by its dots, but never
    /// less than the height of what the line holds.
    void PrintLine(Advance feed, int dots) {
        FlushUnknown();
        int height = m_lineMinHeight;
        int used = 0;
        for (const Item& item : m_items) {
            height = std::max(height, item.h);
            used = std::max(used, item.x + item.w);
        }
        if (height > 0) {
            const int W = m_geo.width;
            const int free = std::max(0, W - used);
            const int offset = m_modes.align == 1 ? free / 2 : m_modes.align == 2 ? free : 0;
            std::vector<std::uint8_t> band(static_cast<std::size_t>(W) * height, kNone);
            for (const Item& item : m_items) {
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
            advance = height;
        }
        m_y += advance;
        m_items.clear();
        m_cursor = 0;
        m_lineMinHeight = 0;
    }

    /// Paints w x h item pixels onto the paper at (x, m_y).
    void Paint(const std::vector<std::uint8_t>& px, int w, int h, int x0) {
        EnsureHeight(m_y + h);
        const int W = m_geo.width;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t v = px[static_cast<std::size_t>(y) * w + x];
                const int px0 = x0 + x;
                if (v != kNone && px0 >= 0 && px0 < W) {
                    std::uint8_t& dst = m_paper[static_cast<std::size_t>(m_y + y) * W + px0];
                    dst = v == kWhite ? 255 : std::min(dst, v);
                }
            }
        }
        m_drawn = true;
    }

    void EnsureHeight(int height) {
        const std::size_t need = static_cast<std::size_t>(height) * m_geo.width;
        if (m_paper.size() < need) {
            m_paper.resize(need, 255);
        }
    }

    /// A symbol as its own block of lines: the bars at the alignment in force, its text above or below.
    void PrintSymbol(int code, const std::string& data) {
        PrintLine(Advance::None, 0);
        const int module = std::clamp(static_cast<int>(m_barModule), 1, 6);
        const BarcodeSymbol symbol =
            EncodeBarcode(code, data, code == kQrCode ? m_qrModule : code == kPdf417 ? std::max(module, 3) : module, std::max(1, static_cast<int>(m_barHeight)));
        if (!symbol.error.empty()) {
            char name[16];
            std::snprintf(name, sizeof name, code == kPdf417 ? "PDF417" : code == kQrCode ? "QR" : "%02X", code);
            const std::string what = std::string("barcode ") + name + ": " + symbol.error;
            m_faults.push_back("offset " + std::to_string(m_offset) + ": " + what);
            Place(MarkerItem("?" + what));
            PrintLine(Advance::Line, 0);
            return;
        }
        const int W = m_geo.width;
        const InkBitmap& bars = symbol.bars;
        if (bars.width > W) {
            m_faults.push_back("offset " + std::to_string(m_offset) + ": barcode wider than the paper");
        }
        const int free = std::max(0, W - bars.width);
        const int x0 = m_modes.align == 1 ? free / 2 : m_modes.align == 2 ? free : 0;
        const bool above = (m_barText == 1 || m_barText == 3) && !symbol.text.empty();
        const bool below = (m_barText == 2 || m_barText == 3) && !symbol.text.empty();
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

    /// The human-readable text of a symbol in the normal font, centred on centreX.
    void PrintSymbolText(const std::string& text, int centreX) {
        const int cw = m_geo.fontAWidth, ch = m_geo.fontAHeight;
        const int width = cw * static_cast<int>(text.size());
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

    // -- cuts and pictures --

    void Cut(bool partial) {
        PrintLine(Advance::None, 0);
        EndPicture(true, partial);
    }

    /// Ends the paper drawn so far as a picture; a cut is shown as a dashed line (partial: the middle left
    /// uncut).
    void EndPicture(bool cut, bool partial) {
        if (!m_drawn && m_y == 0) {
            return;
        }
        const int W = m_geo.width;
        if (cut) {
            constexpr int kCutMark = 2;
            EnsureHeight(m_y + kCutMark);
            for (int x = 0; x < W; ++x) {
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
        EnsureHeight(picture.height);
        picture.pixels.assign(m_paper.begin(), m_paper.begin() + static_cast<std::ptrdiff_t>(picture.height) * W);
        picture.cut = cut;
        m_paper.clear();
        m_y = 0;
        m_drawn = false;
        if (m_sink) {
            m_sink(picture);
        } else {
            m_pictures.push_back(std::move(picture));
        }
    }

    // -- bytes that are no command --

    /// Collects bytes that form no command; they are drawn together as one marker.
    std::size_t Unknown(const std::uint8_t* p, std::size_t count) {
        AddUnknown(p, count);
        return count;
    }

    void AddUnknown(const std::uint8_t* p, std::size_t count) {
        if (m_unknown.empty()) {
            m_unknownAt = m_offset;
        }
        m_unknown.insert(m_unknown.end(), p, p + count);
        m_unknownBytes += count;
    }

    /// A known command follows: the unknown bytes before it become their marker.
    void Known() { FlushUnknown(); }

    void FlushUnknown() {
        if (m_unknown.empty()) {
            return;
        }
        std::vector<std::uint8_t> bytes;
        bytes.swap(m_unknown);
        const std::size_t shown = std::min(bytes.size(), kMarkerBytesShown);
        std::string text = "?" + HexBytes(bytes.data(), shown);
        if (bytes.size() > shown) {
            text += " +" + std::to_string(bytes.size() - shown);
        }
        m_faults.push_back("offset " + std::to_string(m_unknownAt) + ": unknown bytes " +
                           HexBytes(bytes.data(), std::min<std::size_t>(bytes.size(), 64)));
        Place(MarkerItem(text));
    }

    /// A grey box with a text in the small font.
    Item MarkerItem(const std::string& text) {
        const int cw = m_geo.fontBWidth, ch = m_geo.fontBHeight;
        Item item;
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
                    if (ix < item.w - 1 && g.ink[static_cast<std::size_t>(y) * cw + x]) {
                        item.px[static_cast<std::size_t>(2 + y) * item.w + ix] = kMarkerGrey;
                    }
                }
            }
        }
        return item;
    }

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
    std::string m_storedQr;
    int m_qrModule = 3;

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

// ---- public surface ----------------------------------------------------------------------------------

PaperGeometry GeometryForEntry(int model, int paperSetting) {
    static constexpr int kWidthMm[] = {48, 72, 72, 76, 72, 76, 80, 64, 64, 64};
    if (paperSetting < 0 || paperSetting > 9) {
        paperSetting = 5;
    }
    PaperGeometry g;
    g.dialect = model == 1 ? 1 : 0;
    int normal = 0, small = 0;
    if (model == 1) {
        g.width = 73 * 8;
        normal = 42;
        small = 56;
    } else {
        g.width = kWidthMm[paperSetting] * 8;
        normal = paperSetting == 0 ? 32 : 50;
        small = paperSetting == 0 ? 42 : 67;
    }
    // The printer's line character counts fill the printing width.
    g.fontAWidth = g.width / normal;
    g.fontBWidth = g.width / small;
    return g;
}

bool WritePng(const PaperPicture& picture, const std::string& path) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) {
        return false;
    }
    return stbi_write_png(path.c_str(), picture.width, picture.height, 1, picture.pixels.data(), picture.width) != 0;
}

std::string WriteNumberedPng(const PaperPicture& picture, const std::string& directory, const std::string& prefix,
                             int number) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.png", number);
    std::string path = (directory.empty() ? std::string(".") : directory) + "/" + prefix + name;
    return WritePng(picture, path) ? path : std::string();
}

CReceiptRenderer::CReceiptRenderer(const PaperGeometry& geometry) : m_impl(std::make_unique<CImpl>(geometry)) {}
CReceiptRenderer::~CReceiptRenderer() = default;
bool CReceiptRenderer::Ok() const { return m_impl->Ok(); }
std::string CReceiptRenderer::Error() const { return m_impl->Error(); }
void CReceiptRenderer::SetPictureSink(PictureSink sink) { m_impl->SetSink(std::move(sink)); }
void CReceiptRenderer::Feed(std::span<const std::uint8_t> bytes) { m_impl->Feed(bytes); }
void CReceiptRenderer::Finish() { m_impl->Finish(); }
std::vector<PaperPicture> CReceiptRenderer::TakePictures() { return m_impl->Take(); }
std::size_t CReceiptRenderer::UnknownByteCount() const { return m_impl->Unknown(); }
std::vector<std::string> CReceiptRenderer::Faults() const { return m_impl->Faults(); }

std::vector<PaperPicture> RenderBytes(std::span<const std::uint8_t> bytes, const PaperGeometry& geometry,
                                      std::size_t* unknownBytes) {
    CReceiptRenderer renderer(geometry);
    renderer.Feed(bytes);
    renderer.Finish();
    if (unknownBytes != nullptr) {
        *unknownBytes = renderer.UnknownByteCount();
    }
    return renderer.TakePictures();
}

}  // namespace sim
