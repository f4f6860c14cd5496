// The command line of trw-pos.
#include "tools/pos/PosCommandLine.h"

#include <algorithm>
#include <iostream>

#include "tools/json/ToolJson.h"

namespace tools::pos {
namespace {

// Splits the words of the command line into a command, its positional arguments and its options,
// and holds the help texts that go with them. The kCommands table drives both: ParseCommandLine
// has ReadOption collect options by looking through the whole table, and checks them against the
// command's own entry once all words are read. A problem comes back as a message, which Usage can
// print with the usage lines cut from the same help text. The tables are constant, and the parsed
// state lives in the caller's Options.
const char* kMainHelp =
    "usage: trw-pos [--store FILE] [--json] [--verbose] COMMAND [ARGS...]\n"
    "Drives the receipt printers and cash drawers of this system through their OPOS Control Objects.\n"
    "\n"
    "commands:\n"
    "  list                         the device entries (printers, cash drawers, aliases)\n"
    "  print PRINTER [FILE|-]       print UTF-8 text with OPOS escape sequences, then cut\n"
    "  barcode PRINTER DATA         print a barcode\n"
    "  picture PRINTER FILE         print a picture (BMP, PNG, JPEG, GIF), fitted to the paper\n"
    "  status PRINTER [DRAWER]      power, cover and paper of the printer, and the drawer\n"
    "  health PRINTER|DRAWER        run CheckHealth and show its text\n"
    "  stats PRINTER|DRAWER         show RetrieveStatistics\n"
    "  drawer DRAWER                open the cash drawer (and wait until it is closed)\n"
    "  events PRINTER|DRAWER        watch events as they arrive\n"
    "\n"
    "Run 'trw-pos COMMAND --help' for the options of a command.\n"
    "--json: one JSON object on standard output instead of text (see the README for its shape).\n"
    "--verbose: also show the operating system failures the drivers met, each once.\n"
    "The store is FILE, else $TRW_CONFIG_STORE, else /var/lib/trwprn/config.db.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the device answered an error (off line, paper out, claimed by another application, port problem)\n"
    "  2  bad command line, an input file that cannot be read, or a store file that does not exist\n"
    "  3  the OPOS Control Object is not installed or registered (trw-regsvr)\n"
    "  4  no device entry of that name\n";

// One row of the command table. The option names are stored without their leading dashes, the form
// in which ReadOption looks them up.
struct Command {
    const char* name;
    std::vector<std::string> flags;   ///< options without a value
    std::vector<std::string> valued;  ///< options with a value
    const char* help;
};

// An option name has to be of the same kind, flag or valued, in each row that uses it, because
// ReadOption decides that without regard to the command. In the help texts the usage lines come
// first and continue with at least seven blanks, which is how Usage tells them from the prose.
const std::vector<Command> kCommands = {
    {"list", {}, {}, "usage: trw-pos list [--json]\nLists the printer and cash drawer entries with their settings and aliases.\n"},
    {"print", {"no-cut"}, {"character-set"},
     "usage: trw-pos print PRINTER [FILE|-] [--character-set N] [--no-cut] [--json]\n"
     "Prints the UTF-8 text of FILE (or standard input) on the receipt station. The text may hold OPOS escape\n"
     "sequences (ESC | ...), written as the two characters \\e or as the ESC byte. A full cut follows unless\n"
     "--no-cut is given. --character-set N prints in code page N of the printer's list (858 has the euro\n"
     "sign); without it the first code page of the list that holds every character of the text is taken, and\n"
     "a warning names the characters that none holds. Text that is not UTF-8 is read as Latin-1, with a\n"
     "warning.\n"},
    {"barcode", {}, {"symbology", "height", "width", "align", "text"},
     "usage: trw-pos barcode PRINTER DATA [--symbology NAME|NUMBER] [--height DOTS] [--width DOTS]\n"
     "                       [--align left|center|right] [--text none|above|below] [--json]\n"
     "Prints a barcode on the receipt. Symbologies: upca upce ean8 ean13 itf codabar code39 code93 code128\n"
     "(default) pdf417 datamatrix qr microqr aztec micropdf417, or the OPOS number. Defaults: height 80 (at\n"
     "most 255), width 2 (module width in dots), centre, text below; for datamatrix, qr, microqr, aztec and\n"
     "micropdf417 height and width 240, the box the symbol fills (its module size the largest that fits) and\n"
     "the data is sent as UTF-8. Data the symbology cannot carry is refused (the README lists the rules).\n"},
    {"picture", {"as-is"}, {"width", "align"},
     "usage: trw-pos picture PRINTER FILE [--width DOTS | --as-is] [--align left|center|right] [--json]\n"
     "Prints a picture file (BMP, PNG, JPEG or GIF) on the receipt, centred. A picture wider than the paper's\n"
     "printing width is scaled down to it; --width DOTS scales it to that width, --as-is prints one pixel a\n"
     "dot (what is wider than the paper is lost).\n"},
    {"status", {}, {},
     "usage: trw-pos status PRINTER [DRAWER] [--json]\n"
     "Opens, claims and enables the printer (and the drawer) and shows power, cover, paper and drawer.\n"},
    {"health", {"drawer"}, {"level"},
     "usage: trw-pos health PRINTER|DRAWER [--level internal|external|interactive] [--json]\n"
     "Runs CheckHealth (default internal) and shows CheckHealthText.\n"},
    {"stats", {"drawer"}, {},
     "usage: trw-pos stats PRINTER|DRAWER [--json]\n"
     "Shows the statistics document of RetrieveStatistics.\n"},
    {"drawer", {"wait"}, {"timeout"},
     "usage: trw-pos drawer DRAWER [--wait] [--timeout MS] [--json]\n"
     "Opens the cash drawer. --wait: then waits until it is closed, beeping after MS milliseconds (default\n"
     "10000).\n"},
    {"events", {"drawer"}, {"seconds"},
     "usage: trw-pos events PRINTER|DRAWER [--seconds N] [--json]\n"
     "Opens, claims and enables the device and prints each event as it arrives (power, cover, paper,\n"
     "drawer) for N seconds (default: until interrupted). --json: one JSON object a line.\n"},
};

// The match is exact, including letter case. The pointer leads into the constant table, so callers
// need not free or copy it.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Asks about all commands, since an option may stand before the command word: in "--width 3
// barcode" the 3 has to be taken as a value before barcode is seen.
bool IsValuedAnywhere(const std::string& name) {
    if (name == "store") return true;
    return std::any_of(kCommands.begin(), kCommands.end(), [&](const Command& c) { return Contains(c.valued, name); });
}

// The three names tested first belong to the program itself, so they are accepted with each
// command and have no place in the table.
bool IsFlagAnywhere(const std::string& name) {
    if (name == "json" || name == "help" || name == "verbose") return true;
    return std::any_of(kCommands.begin(), kCommands.end(), [&](const Command& c) { return Contains(c.flags, name); });
}

/// Records one option; its value may be the next word.
std::optional<std::string> ReadOption(const std::vector<std::string>& raw, std::size_t& i, Options& out) {
    // The caller has checked that the word starts with two dashes and has more after them. The
    // split is at the first '=', so --text=a=b has the value a=b.
    std::string name = raw[i].substr(2), value;
    const std::size_t eq = name.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
        value = name.substr(eq + 1);
        name.resize(eq);
    }
    if (IsValuedAnywhere(name)) {
        if (!inlineValue) {
            if (i + 1 >= raw.size()) return "--" + name + " needs a value";
            // The next word is taken whatever it looks like, so a value may begin with a dash.
            // Moving i here keeps the caller's loop from reading it again as an argument.
            value = raw[++i];
        }
        // Catches both --width= and an empty next word. An empty value in named therefore marks a
        // flag.
        if (value.empty()) return "--" + name + " needs a value";
    } else if (!IsFlagAnywhere(name)) {
        return "unknown option --" + name;
    } else if (inlineValue) {
        return "--" + name + " takes no value";
    }
    // The program's own options go to their fields and stay out of named, so the later check
    // against the command's row does not refuse them. If an option is repeated, its last value
    // stays.
    if (name == "json") out.json = true;
    else if (name == "help") out.help = true;
    else if (name == "verbose") out.verbose = true;
    else if (name == "store") out.store = value;
    else out.named[name] = value;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseCommandLine(const std::vector<std::string>& raw, Options& out) {
    std::optional<std::string> problem;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        if (a == "-h") {
            out.help = true;
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            // Keeps the first problem but reads on, so that a --json or a command further along is
            // still known when the problem is reported.
            if (auto p = ReadOption(raw, i, out); p && !problem) problem = p;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and becomes an argument, which print
            // documents as standard input. A bare "--" does land here and is refused.
            if (!problem) problem = "unknown option " + a;
        } else if (out.command.empty()) {
            out.command = a;
        } else {
            out.args.push_back(a);
        }
    }
    // The command is known now: an option of another command is refused as well.
    if (!out.command.empty()) {
        const Command* command = FindCommand(out.command);
        // An unknown command outranks a problem noted earlier, because without its row the options
        // cannot be judged.
        if (!command) return "unknown command \"" + out.command + "\"";
        if (problem) return problem;
        // named is a sorted map, so of several misplaced options the alphabetically first is
        // reported, not the first one typed.
        for (const auto& [name, value] : out.named) {
            if (!Contains(command->flags, name) && !Contains(command->valued, name))
                return "--" + name + " is not an option of 'trw-pos " + out.command + "'";
        }
    }
    // With no command given, this is the first problem met or nothing. The missing command itself
    // is not reported here; out.command stays empty for the caller to test.
    return problem;
}

const char* MainHelp() { return kMainHelp; }

const char* CommandHelp(const std::string& command) {
    const Command* c = FindCommand(command);
    return c ? c->help : nullptr;
}

int Usage(const Options& options, const std::string& problem) {
    std::cerr << "trw-pos: " << problem << "\n";
    // Null when the command is empty or unknown; the program's own help then supplies the usage
    // lines.
    const char* help = CommandHelp(options.command);
    const std::string text = help ? help : kMainHelp;
    // The usage lines of the help, not its whole text.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // The first line that is neither a usage line nor its continuation ends the output. For
        // barcode that lets through the usage line and the indented one with --align, and stops at
        // "Prints a barcode".
        if (line.rfind("usage:", 0) != 0 && line.rfind("       ", 0) != 0) break;
        std::cerr << line << "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::cerr << "Run 'trw-pos" << (help ? " " + options.command : std::string()) << " --help' for more.\n";
    // The message and usage lines go to standard error, so with --json a program reading standard
    // output gets just the failure object.
    if (options.json) std::cout << FailureJson("USAGE", problem, kExitUsage).Str() << "\n";
    return kExitUsage;
}

}  // namespace tools::pos
