// Decoder of received printer bytes into a readable transcript.
#include "tools/simulator/TranscriptDecoder.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace sim {
namespace {

// Turns printer bytes into transcript lines: printed text stands after "| " and commands stand in
// square brackets. The decoder's main loop looks at the byte at the current position and either
// adds it to the text line, ends that line, or decodes a command whose length tells how far to
// move on. Text and commands gather in two separate buffers, and a byte of one kind first writes
// out what the other holds, which keeps the lines in stream order. The dialect decides how long
// some commands are and which table names the code pages.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
constexpr std::uint8_t kFs = 0x1C;
// Longest line of joined commands, in characters. A single command that is longer still gets a
// line of its own and is not split.
constexpr std::size_t kCommandLineWidth = 100;

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

/// An argument byte that switches something: 0/1 or '0'/'1'.
const char* OnOff(std::uint8_t n) {
    // The lowest bit serves both forms, since '0' is 0x30 and '1' is 0x31.
    return (n & 0x01) != 0 ? "on" : "off";
}

// Gives nullptr for a table byte the dialect does not list. The same page can have different
// numbers: 437 is 0x03 in dialect 1 and 0x33 in the other table, which serves every dialect value
// except 1.
const char* CodePageOfTableByte(std::uint8_t t, int dialect) {
    if (dialect == 1) {
        switch (t) {
            case 0x03:
                return "437";
            case 0x02:
                return "850";
            case 0x05:
                return "858";
            case 0x04:
                return "860";
            case 0x15:
                return "862";
            case 0x07:
                return "864";
            case 0x06:
                return "866";
            default:
                return nullptr;
        }
    }
    switch (t) {
        case 0x33:
            return "437";
        case 0x32:
            return "850";
        case 0x35:
            return "858";
        case 0x34:
            return "860";
        case 0x15:
            return "862";
        case 0x36:
            return "866";
        default:
            return nullptr;
    }
}

/// One decoded command: its length in bytes and its name (empty: framing, left out of the transcript).
struct Command {
    // Must be at least 1 in every decoded command, because Run moves on by this amount and would
    // otherwise never end.
    std::size_t length = 0;
    std::string name;
};

// Good for one Run only: the position is not reset and the finished lines are moved out.
class CDecoder {
public:
    CDecoder(std::span<const std::uint8_t> bytes, int dialect) : m_bytes(bytes), m_dialect(dialect) {}

    std::vector<std::string> Run() {
        while (m_pos < m_bytes.size()) {
            const std::uint8_t b = m_bytes[m_pos];
            if (b == 0x0A) {
                EndTextLine();
                ++m_pos;
            } else if (b >= 0x20 && b != 0x7F) {
                AddText(b);
                ++m_pos;
            } else {
                const Command command = Decode();
                // A command without a name is skipped without touching the text line, so framing
                // inside a printed line does not break it in two.
                if (!command.name.empty()) {
                    AddCommand(command.name);
                }
                m_pos += command.length;
            }
        }
        // Text without a final line feed still gets its line. Without this check, data ending in
        // 0A would gain an extra blank line.
        if (m_inText) {
            EndTextLine();
        }
        FlushCommands();
        return std::move(m_lines);
    }

private:
    // Counts from the current byte, which is included, so it is at least 1 while a command is
    // being decoded.
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    // Does no range check; callers compare Left with the offset first.
    std::uint8_t At(std::size_t offset) const { return m_bytes[m_pos + offset]; }

    /// A command of fixed length n, or the rest of the data when it is cut short.
    Command Fixed(std::size_t n, std::string name) const {
        // A command cut off by the end of the data takes all that is left, which ends Run. For
        // example, 1B 2A 21 has three of the five header bytes and becomes "incomplete bit image"
        // with length 3.
        if (Left() < n) {
            return {Left(), "incomplete " + std::move(name)};
        }
        return {n, std::move(name)};
    }

    /// The command at m_pos (its first byte is a control byte).
    Command Decode() {
        const std::uint8_t b = At(0);
        // A lead byte with nothing after it, or a control byte that leads no command here, is
        // consumed alone and shown by value, such as "x1B".
        if (Left() < 2 || (b != kEsc && b != kGs && b != kFs)) {
            if (b == 0x12 && m_dialect == 0) {
                return {1, "normal font"};
            }
            return {1, "x" + Hex(b)};
        }
        const std::uint8_t c = At(1);
        // A missing argument reads as 0; Fixed then marks the command as incomplete.
        const std::uint8_t n = Left() >= 3 ? At(2) : 0;
        if (b == kEsc) {
            return DecodeEsc(c, n);
        }
        if (b == kGs) {
            return DecodeGs(c, n);
        }
        switch (c) {
            case 0x2D:
                return Fixed(3, std::string("underline ") + OnOff(n));
            case 0x2E:
                return {2, "kanji off"};
            case 0x26:
                return {2, "kanji on"};
            case 0x43:
                return Fixed(3, "kanji code " + Hex(n));
            default:
                return {2, "FS " + Hex(c)};
        }
    }

    // Codes common to both dialects are tried first, then those of one dialect. The split matters
    // for lengths: 1B 45 01 is one three-byte command in dialect 1, while in dialect 0 the command
    // is 1B 45 and the 01 is decoded by itself.
    Command DecodeEsc(std::uint8_t c, std::uint8_t n) {
        switch (c) {
            case 0x40:
                return {2, "initialize"};
            case 0x61: {
                static const char* const kAlign[] = {"align left", "align centre", "align right"};
                // Accepts 0..2 and '0'..'2' alike: 0x32 gives 2, align right. The remainder keeps
                // every other value inside the table.
                const int a = (n & 0x0F) % 3;
                return Fixed(3, kAlign[a]);
            }
            case 0x2D:
                return Fixed(3, std::string("underline ") + OnOff(n));
            case 0x74: {
                // Checked before the lookup so that a missing argument, read as 0, is not stored
                // as the current code page.
                if (Left() < 3) {
                    return Fixed(3, "code page");
                }
                const char* page = CodePageOfTableByte(n, m_dialect);
                const std::string name = page != nullptr ? page : "table " + Hex(n);
                // Selecting the page already in force is left out. Unlike the settings in
                // AddCommand, this is remembered across text lines.
                if (m_codePage == name) {
                    return {3, ""};
                }
                m_codePage = name;
                return {3, "code page " + name};
            }
            case 0x28:
                if (Left() >= 5 && At(2) == 0x41) {
                    // The payload length is sent low byte first and does not count the five header
                    // bytes: 1B 28 41 03 00 is followed by 3 bytes, 8 in total.
                    const std::size_t length = At(3) + 256u * At(4);
                    return Fixed(5 + length, "drawer pulse");
                }
                return {2, "ESC 28"};
            case 0x76:
                return Fixed(3, "drawer open " + Hex(n));
            case 0x70:
                return Fixed(5, "drawer kick (other command language)");
            case 0x32:
                return {2, "default line spacing"};
            case 0x56:
                return Fixed(3, std::string("rotate 90 ") + OnOff(n));
            case 0x7B:
                return Fixed(3, std::string("upside down ") + OnOff(n));
            case 0x2A: {
                if (Left() < 5) {
                    return Fixed(5, "bit image");
                }
                const std::size_t columns = At(3) + 256u * At(4);
                // From mode 32 up each column takes three bytes, below that one. Mode 33 with 10
                // columns is 5 + 30 = 35 bytes.
                return Fixed(5 + columns * (n >= 32 ? 3 : 1), "bit image");
            }
            default:
                break;
        }
        if (m_dialect == 1) {
            switch (c) {
                case 0x45:
                    return Fixed(3, std::string("bold ") + OnOff(n));
                case 0x4D:
                    return Fixed(3, (n & 0x01) != 0 ? "small font" : "normal font");
                default:
                    break;
            }
        } else {
            switch (c) {
                case 0x45:
                    return {2, "bold on"};
                case 0x46:
                    return {2, "bold off"};
                case 0x34:
                    return {2, "italic on"};
                case 0x35:
                    return {2, "italic off"};
                case 0x53:
                    return Fixed(3, (n & 0x01) != 0 ? "subscript on" : "superscript on");
                case 0x54:
                    return {2, "script off"};
                case 0x64:
                    return Fixed(3, std::string("double high ") + OnOff(n));
                case 0x57:
                    return Fixed(3, std::string("double wide ") + OnOff(n));
                case 0x0F:
                    return {2, "small font"};
                case 0x7A:
                    return Fixed(3, std::string("ESC z ") + OnOff(n));
                case 0x48:
                    return {2, "ESC H"};
                case 0x77:
                    return {2, "full cut"};
                case 0x6D:
                    return {2, "partial cut"};
                case 0x4D:
                    return Fixed(3, (n & 0x01) != 0 ? "typeface 2" : "typeface 1");
                default:
                    break;
            }
        }
        // Only the two bytes known to belong together are consumed; whatever follows is decoded
        // afresh.
        return {2, "ESC " + Hex(c)};
    }

    Command DecodeGs(std::uint8_t c, std::uint8_t n) {
        switch (c) {
            case 0xF9:
                if (Left() < 4) {
                    return Fixed(4, "mode command");
                }
                switch (n) {
                    case 0x20:
                        // The framing pair gets no name, so 1D F9 20 30 1D F8 31 1D F9 1F 31
                        // appears as a single status request.
                        return {4, At(3) == 0x30 ? "" : "mode select 1"};
                    case 0x1F:
                        return {4, ""};
                    case 0x2D:
                        return {4, At(3) == 0x01 ? "letter quality" : "high speed"};
                    case 0x21:
                        return {4, "paper width " + std::to_string(At(3))};
                    case 0x38:
                        return {4, "double-byte code " + Hex(At(3))};
                    default:
                        return {4, "mode " + Hex(n) + " " + Hex(At(3))};
                }
            case 0xF8:
                return Fixed(3, "status request");
            case 0x42:
                return Fixed(3, std::string("reverse ") + OnOff(n));
            case 0x21: {
                if (Left() < 3) {
                    return Fixed(3, "character size");
                }
                const bool wide = (n & 0xF0) != 0;
                const bool high = (n & 0x0F) != 0;
                // The high half of n is the width step and the low half the height step, each one
                // less than the factor. 0x11 is double both ways and is worded as on/off, while
                // 0x23 becomes "scale 3x4".
                if ((n & 0xF0) <= 0x10 && (n & 0x0F) <= 0x01) {
                    return {3, std::string("double wide ") + (wide ? "on" : "off") + ", double high " +
                                   (high ? "on" : "off")};
                }
                return {3, "scale " + std::to_string((n >> 4) + 1) + "x" + std::to_string((n & 0x0F) + 1)};
            }
            case 0x56:
                return Fixed(3, (n & 0x01) != 0 ? "partial cut" : "full cut");
            case 0x68:
                return Fixed(3, "barcode height " + std::to_string(n));
            case 0x77:
                return Fixed(3, "barcode width " + std::to_string(n));
            case 0x48:
                return Fixed(3, "barcode text position " + std::to_string(n));
            case 0x6B:
                return Barcode(n);
            case 0x28:
                if (Left() >= 5 && At(2) == 0x6B) {
                    return Fixed(5 + At(3) + 256u * At(4), "two-dimensional code");
                }
                return {2, "GS 28"};
            case 0x76:
                if (Left() >= 8 && At(2) == 0x30) {
                    // The width is given in bytes of eight dots and the height in rows. Width 48
                    // 00 and height 10 00 mean 72 bytes by 16 rows: 576x16 dots, with 1152 data
                    // bytes after the 8 header bytes.
                    const std::size_t width = At(4) + 256u * At(5);
                    const std::size_t height = At(6) + 256u * At(7);
                    return Fixed(8 + width * height,
                                 "raster image " + std::to_string(width * 8) + "x" + std::to_string(height));
                }
                return {2, "GS 76"};
            default:
                return {2, "GS " + Hex(c)};
        }
    }

    /// GS k: zero-ended symbols (m below 0x41), counted symbols, and the dialect-0 PDF417 form.
    Command Barcode(std::uint8_t m) {
        // Each form only has to settle where the data starts, how long it is and whether a zero
        // byte follows; the text and the length are then built in one place.
        if (Left() < 3) {
            return Fixed(3, "barcode");
        }
        std::size_t start = 3;
        std::size_t count = 0;
        bool zeroEnded = false;
        if (m == 0x80) {
            if (Left() < 9) {
                return Fixed(9, "barcode");
            }
            start = 9;
            count = At(7) + 256u * At(8);
            zeroEnded = true;  // the data is followed by one zero byte
        } else if (m >= 0x41) {
            if (Left() < 4) {
                return Fixed(4, "barcode");
            }
            start = 4;
            count = At(3);
        } else {
            std::size_t end = start;
            // The scan also stops at the end of the data. If no zero byte was found, the length
            // asked of Fixed is one more than is left, so the barcode is marked incomplete. With
            // 1D 6B 04 31 32 00, count is 2 and the length 3 + 2 + 1 = 6.
            while (end < Left() && At(end) != 0x00) {
                ++end;
            }
            count = end - start;
            zeroEnded = true;
        }
        std::string data;
        // The count comes from the stream and may promise more than has arrived, so Left bounds
        // the loop as well.
        for (std::size_t i = 0; i < count && start + i < Left(); ++i) {
            const std::uint8_t d = At(start + i);
            data += (d >= 0x20 && d < 0x7F) ? std::string(1, static_cast<char>(d)) : "\\x" + Hex(d);
        }
        return Fixed(start + count + (zeroEnded ? 1 : 0), "barcode " + Hex(m) + " \"" + data + "\"");
    }

    void AddText(std::uint8_t b) {
        // Commands received before this character must stand above it, so they are written out
        // first. This also forgets the settings of that run.
        FlushCommands();
        if (!m_inText) {
            m_text = "| ";
            m_inText = true;
        }
        if (b < 0x7F) {
            m_text.push_back(static_cast<char>(b));
        } else {
            // Shown by value because the character depends on the code page in force.
            m_text += "\\x" + Hex(b);
        }
    }

    void EndTextLine() {
        FlushCommands();
        // A line feed with no text since the last line was written gives a bare "|", so blank
        // feeds stay visible.
        m_lines.push_back(m_inText ? m_text : "|");
        m_text.clear();
        m_inText = false;
    }

    void AddCommand(const std::string& name) {
        if (m_inText) {
            // A command inside a printed line: the text so far stays on its line, marked as continuing.
            m_lines.push_back(m_text + " ...");
            m_text.clear();
            m_inText = false;
        }
        // A setting repeated within one run of commands changes nothing at the printer: shown once.
        const std::string subject = SettingSubject(name);
        if (!subject.empty()) {
            // Only the last value of each subject is kept: "bold on" twice in a run is shown once,
            // but on, off, on is shown in full.
            auto it = m_settings.find(subject);
            if (it != m_settings.end() && it->second == name) {
                return;
            }
            m_settings[subject] = name;
        }
        const std::string item = "[" + name + "]";
        // The 1 stands for the separating space. With 90 characters held, the nine of "[bold on]"
        // just fit at 100; with 91 they go to a new line.
        if (!m_commands.empty() && m_commands.size() + 1 + item.size() > kCommandLineWidth) {
            // Wraps instead of flushing, because the run of commands goes on and its settings must
            // still be remembered.
            WrapCommands();
        }
        if (!m_commands.empty()) {
            m_commands.push_back(' ');
        }
        m_commands += item;
    }

    /// Ends the run of commands (text follows).
    void FlushCommands() {
        // Forgetting the settings lets a command that repeats one from before the text appear
        // again in the next run.
        WrapCommands();
        m_settings.clear();
    }

    /// Continues the run of commands on a new transcript line.
    void WrapCommands() {
        if (!m_commands.empty()) {
            m_lines.push_back(m_commands);
            m_commands.clear();
        }
    }

    /// What a setting command sets ("bold" for "bold on", "align" for "align left"); empty for commands
    /// that act (feeds, cuts, drawer, images), which are never merged.
    static std::string SettingSubject(const std::string& name) {
        for (const char* suffix : {" on", " off"}) {
            const std::string end(suffix);
            // The size check keeps the subtraction from wrapping below zero and ensures that the
            // subject is not empty.
            if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
                return name.substr(0, name.size() - end.size());
            }
        }
        if (name.rfind("align ", 0) == 0) {
            return "align";
        }
        if (name == "normal font" || name == "small font") {
            return "font";
        }
        if (name.rfind("typeface ", 0) == 0) {
            return "typeface";
        }
        if (name.rfind("double wide ", 0) == 0 && name.find(',') != std::string::npos) {
            return "character size";
        }
        return {};
    }

    // A view of the caller's bytes, which must stay valid until Run returns.
    std::span<const std::uint8_t> m_bytes;
    int m_dialect;
    // Stays on the first byte of a command while it is decoded; only Run moves it, so At and Left
    // keep their meaning throughout.
    std::size_t m_pos = 0;
    // Empty until the first selection, so that one is always shown.
    std::string m_codePage;
    std::vector<std::string> m_lines;
    std::string m_text;
    bool m_inText = false;
    std::string m_commands;
    std::map<std::string, std::string> m_settings;  // subject -> last setting in the current command run
};

}  // namespace

// Each call starts with a new decoder, so no code page or half-received command carries over; a
// command split between two calls is reported as incomplete in the first.
std::vector<std::string> DecodeTranscript(std::span<const std::uint8_t> bytes, int dialect) {
    return CDecoder(bytes, dialect).Run();
}

// Uses the same tables as the transcript and gives 0 for a byte they do not list; 0x33 in dialect
// 0 gives 437.
int CodePageOfTable(std::uint8_t t, int dialect) {
    const char* page = CodePageOfTableByte(t, dialect);
    return page != nullptr ? std::atoi(page) : 0;
}

}  // namespace sim
