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
#include "tools/simulator/PaperCanvas.h"
#include "tools/simulator/TranscriptDecoder.h"

namespace sim {
namespace {

// The lead bytes of multi-byte commands. Step() needs the byte after one of them before it can
// choose a handler.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
constexpr std::uint8_t kFs = 0x1C;

}  // namespace


// ---- the interpreter ---------------------------------------------------------------------------------

/// The command interpreter of both dialects, drawing on the paper canvas.
class CReceiptRenderer::CImpl : public CPaperCanvas {
public:
    explicit CImpl(const PaperGeometry& geometry) : CPaperCanvas(geometry) {}

    // Input may be split anywhere, even inside a command: bytes are collected in m_pending, and an
    // unfinished tail stays there until the next Feed() or Finish().
    void Feed(std::span<const std::uint8_t> bytes) {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        Process(false);
    }

    // The order matters: the leftover bytes are settled first, then the line still being built
    // goes onto the paper, and only then is the picture closed.
    void Finish() {
        Process(true);
        PrintLine(Advance::None, 0);
        EndPicture(false, false);
    }

    using CPaperCanvas::Unknown;

private:

    // -- byte stream --

    void Process(bool final) {
        std::size_t pos = 0;
        while (pos < m_pending.size()) {
            const std::size_t used = Step(m_pending.data() + pos, m_pending.size() - pos);
            // Zero means the command is incomplete. Fed 1B 61 alone, the two bytes stay pending
            // and are interpreted again from 1B when the argument arrives, so a handler must not
            // apply its effect before it has its full length.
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
        // Bytes from 0x80 count as text too; whether they stand alone, in pairs or as UTF-8 is
        // decided in Text().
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
            // Ends the small print that ESC 0F starts in dialect 0; in dialect 1 the byte is
            // unknown.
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

    /// A three-byte command (ESC c n): applies n; 0 while its argument has not arrived.
    template <typename Apply>
    std::size_t ArgCommand(const std::uint8_t* p, std::size_t n, Apply&& apply) {
        if (n < 3) {
            return 0;
        }
        Known();
        apply(p[2]);
        return 3;
    }
    /// A two-byte command (ESC c).
    template <typename Apply>
    std::size_t PlainCommand(Apply&& apply) {
        Known();
        apply();
        return 2;
    }

    std::size_t Esc(const std::uint8_t* p, std::size_t n) {
        const std::uint8_t c = p[1];
        // Three-byte commands of both dialects and of one.
        const auto arg = [&](auto&& apply) { return ArgCommand(p, n, apply); };
        const auto plain = [&](auto&& apply) { return PlainCommand(apply); };
        switch (c) {
            case 0x40:
                return plain([&] {
                    // The line so far goes out before the settings are reset. m_doubleByte is
                    // carried over the reset, so the encoding chosen with GS F9 38 outlives ESC @.
                    PrintLine(Advance::None, 0);
                    const int keepDoubleByte = m_doubleByte;
                    Reset();
                    m_doubleByte = keepDoubleByte;
                });
            case 0x61:
                // Only the low four bits count, so 01 and the digit 31 both give 1. Values 3 to 15
                // are refused together with their argument byte, so that it is not printed as
                // text. While the argument is missing, arg() returns 0.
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
                // The page is looked up before arg() because a table number without a page must
                // leave the current one in force.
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
                // The payload length comes low byte first, and the pulse leaves no mark, so it is
                // only skipped: pL 05 and pH 00 make a command of 10 bytes.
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
                // Low byte first: the arguments 01 01 are position 257, so the cursor goes to 256.
                // The clamp takes position 0 to the left edge.
                m_cursor = std::max(0, p[2] + 256 * p[3] - 1);
                m_lineMinHeight = std::max(m_lineMinHeight, 24);
                return 4;
            case 0x4A:
                return arg([&](std::uint8_t a) { PrintLine(Advance::Dots, a); });
            default:
                break;
        }
        return EscOfDialect(p, n);
    }

    /// The ESC commands that only one dialect has.
    std::size_t EscOfDialect(const std::uint8_t* p, std::size_t n) {
        const std::uint8_t c = p[1];
        // The same code can have different lengths: of 1B 45 41, dialect 1 takes all three bytes
        // and sets bold from bit 0, while dialect 0 takes two and prints the 41 as a letter. The
        // wrong dialect would put the stream out of step.
        const bool d1 = m_geo.dialect == 1;
        const auto arg = [&](auto&& apply) { return ArgCommand(p, n, apply); };
        const auto plain = [&](auto&& apply) { return PlainCommand(apply); };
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
                    // An odd argument gives 2, an even one 1; ESC T brings back 0. Digits work as
                    // well, since 30 is even and 31 is odd.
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
        // Only the two command bytes are given up, because the length of an unknown command cannot
        // be told. Argument bytes that follow are read as text or as commands.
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
                        // The encoding Text() uses while FS & is on; 65001 is UTF-8, which it
                        // decodes itself. Any other argument stores 0. Choosing an encoding does
                        // not switch that mode on.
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
                        // The width factor is in the high four bits and the height factor in the
                        // low four, each stored less one: 21 gives three times the width and twice
                        // the height.
                        m_modes.scaleH = (a >> 4) + 1;
                        m_modes.scaleV = (a & 0x0F) + 1;
                    });
                case 0x56:
                    // Takes an argument, unlike the dialect-0 cuts ESC w and ESC m. Only bit 0
                    // counts, so 01 and the digit 31 both give Cut(true).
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
                // FS C is read for its length alone. FS - writes the same underline setting as ESC
                // -, so the later of the two counts.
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
        // Both multi-byte forms need FS & switched on; without it each byte is looked up alone in
        // the current code page.
        if (m_modes.kanji && m_doubleByte == 65001 && p[0] >= 0x80) {
            const std::size_t length = Utf8Length(p[0]);
            // Not the first byte of a UTF-8 character: only this byte is dropped, so the next one
            // can start a character.
            if (length == 0) {
                return Unknown(p, 1);
            }
            if (n < length) {
                return 0;
            }
            // The shift leaves just the payload bits of the first byte. For E3 81 82, E3 & 0F is
            // 3, the second byte makes it C1 and the third 3042. Characters of three or more bytes
            // are added with the same flag as a double-byte pair.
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
            // The pair forms one key, first byte on top: 82 A0 is looked up as 82A0. A pair that
            // is not in the table still takes both bytes and gives U+FFFD, so the second is not
            // mistaken for text.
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
        // The command's length depends on m, so with an unknown m it cannot be skipped as a whole:
        // three bytes are given up, and what follows is read as ordinary input.
        if (perColumn == 0) {
            return Unknown(p, 3);
        }
        const std::size_t columns = p[3] + 256u * p[4];
        // With m 21, nL 00 and nH 01 there are 256 columns of three bytes, 773 bytes in all.
        // Nothing is drawn until they have all arrived.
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
                // The data runs column by column, px row by row. For y 10 in a 24-dot column this
                // is the column's second byte, tested at bit 5.
                const std::uint8_t byte = data[static_cast<std::size_t>(x) * perColumn + static_cast<std::size_t>(y / 8)];
                if ((byte >> (7 - y % 8)) & 0x01) {
                    item.px[static_cast<std::size_t>(y) * item.w + x] = 0;
                }
            }
        }
        m_lineMinHeight = std::max(m_lineMinHeight, item.h);
        m_cursor += item.w;
        // Zero columns are a valid command: no item is added, but the line's minimum height has
        // still been raised.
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
            // The 10 is nine header bytes and the closing 00: a count of 20 waits for 30 bytes.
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
        // The search also stops at the limit, so a lost 00 cannot hold back all later input: past
        // kMaxZeroEndedData bytes without one, the three command bytes are given up and the data
        // is read as ordinary input.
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
                // Sizes outside 1 to 16 go to the nearer end: 0 becomes 1 and 200 becomes 16.
                m_qrModule = std::clamp(static_cast<int>(p[7]), 1, 16);
            } else if (fn == 0x50) {
                // The length covers cn, fn and one more byte ahead of the data, hence the minus 3:
                // a length of 13 stores 10 characters. They stay stored after printing, so fn 51
                // can print them again.
                m_storedQr.assign(reinterpret_cast<const char*>(p + 8), length - 3);
            } else if (fn == 0x51) {
                PrintSymbol(kQrCode, m_storedQr);
            }
            return 5 + length;
        }
        // Here the length is known, so an unknown command is skipped as a whole. It is tested
        // first because with a length of 0 p[5] may lie beyond the input.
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

};

// ---- public surface ----------------------------------------------------------------------------------

PaperGeometry GeometryForEntry(int model, int paperSetting) {
    static constexpr int kWidthMm[] = {48, 72, 72, 76, 72, 76, 80, 64, 64, 64};
    // A setting outside the table is treated as 5, which is 76 mm wide. Model 1 does not use the
    // setting: its width is fixed at 73 mm.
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
    // The division rounds down, so a full line still fits: 608 dots give 12 for 50 characters and
    // 9 for 67, and the 584 dots of model 1 give 13 and 10.
    g.fontBWidth = g.width / small;
    return g;
}

bool WritePng(const PaperPicture& picture, const std::string& path) {
    // The PNG writer reads width * height bytes without knowing the buffer's size, so a short
    // buffer must be refused here. The cast keeps the product from overflowing int.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) {
        return false;
    }
    return stbi_write_png(path.c_str(), picture.width, picture.height, 1, picture.pixels.data(), picture.width) != 0;
}

std::string WriteNumberedPng(const PaperPicture& picture, const std::string& directory, const std::string& prefix,
                             int number) {
    char name[32];
    // Pads to three digits: 7 gives -007.png and 1000 gives -1000.png. Even the longest int fits
    // in the buffer.
    std::snprintf(name, sizeof name, "-%03d.png", number);
    std::string path = (directory.empty() ? std::string(".") : directory) + "/" + prefix + name;
    // An empty path tells the caller that writing failed. The directory has to exist, since
    // nothing here creates it.
    return WritePng(picture, path) ? path : std::string();
}

CReceiptRenderer::CReceiptRenderer(const PaperGeometry& geometry) : m_impl(std::make_unique<CImpl>(geometry)) {}
// Defined here, where CImpl is complete, because the smart pointer needs the full type to destroy
// it.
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
    // Must come before the count and the pictures are read: it settles an unfinished last command,
    // which may add unknown bytes, and closes the last picture.
    renderer.Finish();
    if (unknownBytes != nullptr) {
        *unknownBytes = renderer.UnknownByteCount();
    }
    return renderer.TakePictures();
}

}  // namespace sim
