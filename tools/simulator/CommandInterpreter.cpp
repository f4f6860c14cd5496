// Text commands of the simulated printer.
#include "tools/simulator/CommandInterpreter.h"

#include <charconv>
#include <optional>
#include <cstdio>
#include <sstream>
#include <vector>

namespace sim {
namespace {

// Splits at white space and lowers ASCII letters only, so "Cover OPEN" becomes "cover", "open". A
// blank line gives an empty vector, which ExecuteCommand must test before it reads w[0].
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) {
        for (char& c : word) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        words.push_back(word);
    }
    return words;
}

// Accepts the text only when from_chars consumes all of it: "12ab" fails in base 10 because
// parsing stops at 'a', but is 0x12AB in base 16. Empty text, a "0x" prefix, a plus sign and a
// value too large for long fail too. A minus sign is accepted, so callers test for values below 0
// themselves.
bool ParseNumber(const std::string& text, int base, long& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return ec == std::errc{} && ptr == end;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Two digits and the closing NUL need three of the four bytes. The bytes 0x1B 0x40 come out as
    // "1B 40", and no bytes as an empty string.
    char cell[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        if (i > 0) {
            out += ' ';
        }
        out += cell;
    }
    return out;
}

const char* ModeName(ReplyMode mode) {
    switch (mode) {
        case ReplyMode::Normal:
            return "normal";
        case ReplyMode::Silent:
            return "silent";
        case ReplyMode::Short:
            return "short";
        case ReplyMode::Garbage:
            return "garbage";
    }
    // Reached only by a value outside the enumerators above. With no default case, a compiler can
    // warn when ReplyMode gains a value that has no name here.
    return "?";
}

std::string Describe(const CPrinterSimulator& printer) {
    // The flags below come from this one copy. The status bytes, reply mode and buffer count are
    // fetched by calls of their own, so the line need not show a single moment if the printer
    // changes in between.
    const PrinterState s = printer.State();
    const std::array<std::uint8_t, 5> bytes = printer.StatusBytes();
    std::string text = "status " + Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    text += s.online ? " online" : " offline";
    text += s.coverOpen ? " cover=open" : " cover=closed";
    // Out wins over near-end: with both flags set the line says paper=out.
    text += s.paperOut ? " paper=out" : (s.paperNearEnd ? " paper=near-end" : " paper=ok");
    text += s.drawerOpen ? " drawer=open" : " drawer=closed";
    if (s.cutError) {
        text += " cut-error";
    }
    if (s.headHot) {
        text += " head-hot";
    }
    text += std::string(" reply=") + ModeName(printer.GetReplyMode());
    // The busy mark is part of the buffered text, so it appears only while the count is above
    // zero.
    if (const std::size_t buffered = printer.BufferedCount(); buffered > 0) {
        text += " buffered=" + std::to_string(buffered) + (printer.IsBusy() ? " busy" : "");
    }
    text +=
        printer.IsPlugged() ? " plugged " + printer.LinkPath() + " -> " + printer.DevicePath() : " unplugged";
    return text;
}

}  // namespace

std::string CommandHelp() {
    return "commands: status | online | offline | cover open|close | paper out|near|ok | drawer open|close | "
           "drawer autoclose <ms> | cut error|ok | head hot|ok | firmware <hex> | version <hex> | raw <5 hex bytes>|off | "
           "reply normal|silent|short|garbage | baud <n> | unplug | replug | dump [all] | requests | clear | "
           "help | quit";
}

namespace {

/// The commands that set the printer's state (cover, paper, drawer, faults, status bytes); nothing for another
/// command.
std::optional<std::string> ExecuteStateCommand(CPrinterSimulator& printer, const std::vector<std::string>& w) {
    // Needs at least one word; ExecuteCommand returns on an empty line before it calls this.
    const std::string& cmd = w[0];
    // A missing argument becomes "", which none of the accepted words match and ParseNumber
    // refuses, so "cover" alone ends in the bad-arguments answer instead of reading past the
    // vector.
    const std::string arg = w.size() > 1 ? w[1] : "";
    const auto bad = [&] { return "error: bad arguments for '" + cmd + "' (try help)"; };
    if (cmd == "cover") {
        if (arg != "open" && arg != "close" && arg != "closed") {
            return bad();
        }
        printer.SetCoverOpen(arg == "open");
        return "ok";
    }
    if (cmd == "paper") {
        if (arg == "out") {
            printer.SetPaperOut(true);
        } else if (arg == "near") {
            // Near-end means paper is still there, so the out flag is cleared as well; otherwise
            // Describe would go on reporting paper=out. The "out" branch sets only its own flag.
            printer.SetPaperOut(false);
            printer.SetPaperNearEnd(true);
        } else if (arg == "ok") {
            printer.SetPaperOut(false);
            printer.SetPaperNearEnd(false);
        } else {
            return bad();
        }
        return "ok";
    }
    if (cmd == "drawer") {
        long ms = 0;
        if (arg == "open" || arg == "close" || arg == "closed") {
            // The word count is tested before w[2] is read, so "drawer autoclose" without a time
            // is refused. Zero is accepted, a negative time is not.
            printer.SetDrawerOpen(arg == "open");
        } else if (arg == "autoclose" && w.size() == 3 && ParseNumber(w[2], 10, ms) && ms >= 0) {
            printer.SetDrawerAutoClose(std::chrono::milliseconds(ms));
        } else {
            return bad();
        }
        return "ok";
    }
    if (cmd == "cut" || cmd == "head") {
        // Both commands share this path and differ in the word that raises the fault: "cut hot"
        // and "head error" are refused, while "ok" clears either one.
        const std::string on = cmd == "cut" ? "error" : "hot";
        if (arg != on && arg != "ok") {
            return bad();
        }
        if (cmd == "cut") {
            printer.SetCutError(arg == on);
        } else {
            printer.SetHeadHot(arg == on);
        }
        return "ok";
    }
    if (cmd == "firmware" || cmd == "version") {
        long value = 0;
        // The value is hexadecimal without a prefix: "1F" gives 31, "100" gives 256 and is
        // refused. The range test is what keeps the casts to one byte below from dropping bits.
        if (!ParseNumber(arg, 16, value) || value < 0 || value > 0xFF) {
            return bad();
        }
        if (cmd == "firmware") {
            printer.SetFirmware(static_cast<std::uint8_t>(value));
        } else {
            printer.SetVersionByte(static_cast<std::uint8_t>(value));
        }
        return "ok";
    }
    if (cmd == "raw") {
        // Tested before the word count, because "raw off" has two words where the byte form needs
        // six: the command and five bytes.
        if (arg == "off" && w.size() == 2) {
            printer.SetRawStatus(std::nullopt);
            return "ok";
        }
        if (w.size() != 6) {
            return bad();
        }
        std::array<std::uint8_t, 5> raw{};
        // The printer is touched only after all five bytes have parsed, so an error in the fourth
        // leaves its raw status as it was.
        for (std::size_t i = 0; i < 5; ++i) {
            long value = 0;
            if (!ParseNumber(w[i + 1], 16, value) || value < 0 || value > 0xFF) {
                return bad();
            }
            raw[i] = static_cast<std::uint8_t>(value);
        }
        printer.SetRawStatus(raw);
        return "ok";
    }
    // Nothing means "not my command". An error text from bad() is still an answer, so
    // ExecuteCommand returns it and does not go on to "unknown command".
    return std::nullopt;
}

}  // namespace

// Tries its own simple commands first, then the state commands, then the rest; the first match
// answers. quit is only ever set to true here, so the caller has to start it at false.
std::string ExecuteCommand(CPrinterSimulator& printer, std::string_view line, bool& quit) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) {
        return "";
    }
    const std::string& cmd = w[0];
    const std::string arg = w.size() > 1 ? w[1] : "";
    const auto bad = [&] { return "error: bad arguments for '" + cmd + "' (try help)"; };

    if (cmd == "help") {
        return CommandHelp();
    }
    if (cmd == "quit" || cmd == "exit") {
        quit = true;
        return "ok";
    }
    if (cmd == "status") {
        return Describe(printer);
    }
    if (cmd == "online" || cmd == "offline") {
        printer.SetOnline(cmd == "online");
        return "ok";
    }
    if (std::optional<std::string> answer = ExecuteStateCommand(printer, w)) {
        return *answer;
    }
    if (cmd == "reply") {
        static const std::pair<const char*, ReplyMode> kModes[] = {{"normal", ReplyMode::Normal},
                                                                   {"silent", ReplyMode::Silent},
                                                                   {"short", ReplyMode::Short},
                                                                   {"garbage", ReplyMode::Garbage}};
        // The words are already in lower case, so the names in the table must be too. A missing or
        // unknown mode falls out of the loop and is refused, with the current mode left alone.
        for (const auto& [name, mode] : kModes) {
            if (arg == name) {
                printer.SetReplyMode(mode);
                return "ok";
            }
        }
        return bad();
    }
    if (cmd == "baud") {
        long value = 0;
        // The upper limit also keeps the value within int for the cast below; 0 is let through.
        if (!ParseNumber(arg, 10, value) || value < 0 || value > 4000000) {
            return bad();
        }
        printer.SetBaudRate(static_cast<int>(value));
        return "ok";
    }
    if (cmd == "unplug") {
        printer.Unplug();
        return "ok";
    }
    if (cmd == "replug") {
        return printer.Replug() ? "ok" : "error: cannot create a new pseudo-terminal";
    }
    if (cmd == "dump") {
        // "dump all" and plain "dump" read two different byte lists of the printer. Another word
        // is refused, and an empty list answers with an empty line.
        if (arg == "all") {
            return Hex(printer.ReceivedBytes());
        }
        return arg.empty() ? Hex(printer.DataBytes()) : bad();
    }
    if (cmd == "requests") {
        return std::to_string(printer.StatusRequestCount());
    }
    if (cmd == "clear") {
        printer.ClearReceived();
        return "ok";
    }
    return "error: unknown command '" + cmd + "' (try help)";
}

}  // namespace sim
