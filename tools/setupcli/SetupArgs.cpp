// The command line of trw-setup.
#include "tools/setupcli/SetupArgs.h"

#include "platform/Text.h"
#include "tools/setupcli/SetupCli.h"

namespace tools::setupcli {

using platform::Utf16ToUtf8;

// Turns the arguments of a trw-setup call into an Args and a store path, and holds the help texts
// and small text helpers that the commands share. ParseArgs only sorts the arguments into flags,
// options with values and plain words; it rejects unknown options and missing values, but not
// values that make no sense or options that do not suit the command. Get and All read the options
// back later. The helpers parse numbers and shape UTF-16 texts for messages and terminal tables.
const char* const kMainHelp =
    "usage: trw-setup [--store FILE] COMMAND [ARGS...]\n"
    "Lists, adds, changes, copies, renames, removes and tests the printer and cash drawer entries of this\n"
    "system, as the setup program KT5500Setup does, without a display.\n"
    "\n"
    "commands:\n"
    "  list [printers|drawers] [--json]    the entries as the setup program lists them, with their aliases\n"
    "  printer show NAME [--json]          every setting of a printer entry\n"
    "  printer add [NAME] [SETTINGS]       a new printer entry (unset settings as the setup program's New)\n"
    "  printer set NAME SETTINGS           change settings of a printer entry\n"
    "  printer copy SOURCE NEW             a new entry with every setting of SOURCE, without its aliases\n"
    "  printer rename OLD NEW              a new name; its aliases and attached cash drawers follow\n"
    "  printer remove NAME                 the entry and every alias leading to it\n"
    "  printer alias add|remove NAME ALIAS...   aliases (other names an application may open it by)\n"
    "  printer test NAME                   the test print through the OPOS Control Object\n"
    "  drawer show|add|set|copy|rename|remove|alias|test ...   the same for cash drawer entries\n"
    "\n"
    "Run 'trw-setup printer --help' or 'trw-setup drawer --help' for the settings.\n"
    "The store is FILE, else $TRW_CONFIG_STORE, else /var/lib/trwprn/config.db.\n"
    "Exit status: 0 success, 1 the test failed or the store could not be written, 2 bad command line, value\n"
    "or name (nothing written), 3 the OPOS Control Object is not installed, 4 no entry of that name.\n";

// The usage block must stay at the top, its first line starting with "usage:" and the others
// indented by seven spaces: CCommands::Usage prints just those lines after a bad command line and
// stops at the first line of another shape, here the blank one.
const char* const kPrinterHelp =
    "usage: trw-setup printer show NAME [--json]\n"
    "       trw-setup printer add [NAME] [SETTINGS] [--alias ALIAS]... [--share-port]\n"
    "       trw-setup printer set NAME SETTINGS [--share-port]\n"
    "       trw-setup printer copy SOURCE NEW | rename OLD NEW | remove NAME | test NAME\n"
    "       trw-setup printer alias add|remove NAME ALIAS...\n"
    "\n"
    "settings:\n"
    "  --model KT5500|VX6300TH      printer model (default KT5500); a new entry is named after it\n"
    "  --paper SIZE                 58/48 76/64 76/72 80/64 80/72 80/76 82.5/64 82.5/72 82.5/76 82.5/80\n"
    "                               (default 82.5/76; not a setting of the VX6300TH)\n"
    "  --priority speed|quality     (default speed)\n"
    "  --port-type serial|parallel|usb|ethernet   (default serial; the VX6300TH has no parallel port)\n"
    "  --port PORT                  serial: the serial port (COM1, /dev/ttyUSB0; default COM1);\n"
    "                               parallel, usb, ethernet: the virtual serial port (COMn) of trw-portd\n"
    "  --baud RATE                  serial: 1200 2400 4800 9600 38400 115200 230400 (default 115200),\n"
    "                               or 300 600 19200 57600\n"
    "  --flow none|rts/cts|dtr/dsr  serial: flow control (default rts/cts)\n"
    "  --target LPTn                parallel: the parallel port behind the virtual port\n"
    "  --ip A.B.C.D                 ethernet: the printer's address (needed)\n"
    "  --ip-port N                  ethernet: its TCP port (default 9100)\n"
    "  --alias ALIAS                add: an alias of the new entry (repeatable)\n"
    "  --share-port                 store even though another printer entry uses the same port\n"
    "\n"
    "Parallel, USB and Ethernet entries also write the virtual port's settings that trw-portd serves.\n"
    "Names may not be empty, hold a backslash or a control character, or begin or end with a blank.\n";

const char* const kDrawerHelp =
    "usage: trw-setup drawer show NAME [--json]\n"
    "       trw-setup drawer add [NAME] [SETTINGS] [--alias ALIAS]...\n"
    "       trw-setup drawer set NAME SETTINGS\n"
    "       trw-setup drawer copy SOURCE NEW | rename OLD NEW | remove NAME | test NAME\n"
    "       trw-setup drawer alias add|remove NAME ALIAS...\n"
    "\n"
    "settings:\n"
    "  --printer PRINTER            the printer entry whose drawer port drives it (default: the first\n"
    "                               printer entry); a new entry is named after it (PRINTER + \"CD\")\n"
    "  --pulse MS                   length of the opening pulse, 1 to 199 ms (default 52)\n"
    "  --pin-low open|close         what a low sense pin means (default open)\n"
    "  --alias ALIAS                add: an alias of the new entry (repeatable)\n"
    "\n"
    "The test opens the drawer through the OPOS Control Object.\n";

// ---- command line

std::optional<std::string> Args::Get(const std::string& name) const {
    // Equal keys in a multimap keep their order of insertion, so the last in the range is the last
    // one typed: --baud 9600 --baud 19200 gives "19200". Without the option the range is empty and
    // the result is nullopt.
    std::optional<std::string> value;
    for (auto [it, end] = options.equal_range(name); it != end; ++it) value = it->second;
    return value;
}

std::vector<std::string> Args::All(const std::string& name) const {
    std::vector<std::string> values;
    for (auto [it, end] = options.equal_range(name); it != end; ++it) values.push_back(it->second);
    return values;
}

// Names are held without the dashes, as ParseArgs stores them. ParseArgs refuses a name found in
// neither set (store and alias are let through separately), and CCommands::Run uses the sets to
// tell printer options from drawer options. A new setting has to be added here before it can be
// given at all.
const std::set<std::string> kPrinterOptions = {"model", "paper", "priority", "port-type", "port",
                                               "baud",  "flow",  "target",   "ip",        "ip-port"};
const std::set<std::string> kDrawerOptions = {"printer", "pulse", "pin-low"};


// Reads from left to right and stops at the first bad option. What was read before it stays in
// args, so a --json given earlier still shapes the failure message. An argument such as "-x", with
// a single dash, counts as a word.
std::optional<Failure> ParseArgs(const std::vector<std::string>& raw, Args& args, std::string& store) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        if (a == "--json") {
            args.json = true;
        } else if (a == "-h" || a == "--help") {
            args.help = true;
        } else if (a == "--share-port") {
            args.sharePort = true;
        } else if (a == "--") {
            // All that follows "--" is taken as words, which lets an entry name begin with dashes;
            // the + 1 skips the "--" itself.
            args.words.insert(args.words.end(), raw.begin() + static_cast<long>(i) + 1, raw.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2), value;
            // Only the first '=' splits: "--port=a=b" gives the name "port" and the value "a=b".
            // "--ip=" gives an empty value and does not take the next argument.
            const std::size_t eq = name.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            if (name != "store" && name != "alias" && !kPrinterOptions.count(name) && !kDrawerOptions.count(name))
                return Failure{kSetupExitUsage, "unknown option --" + name};
            if (!inlineValue) {
                if (i + 1 >= raw.size()) return Failure{kSetupExitUsage, "--" + name + " needs a value"};
                // The next argument becomes the value whatever it looks like, and ++i keeps the
                // loop from reading it again as a word or option.
                value = raw[++i];
            }
            if (name == "store") {
                // The path leaves through its own parameter and not through args.options, so it
                // never counts as a setting; the last --store wins.
                store = value;
            } else {
                args.options.emplace(name, value);
            }
        } else {
            args.words.push_back(a);
        }
    }
    return std::nullopt;
}

// Only ASCII letters change. The bytes of a multi-byte UTF-8 character lie outside A to Z and pass
// through untouched.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<int> ParseNumber(const std::string& text, int min, int max) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so the sum below cannot
    // overflow. Leading zeros count towards the nine. A sign or blank is refused in the loop, so
    // "-5" and "+5" give nullopt.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + Utf16ToUtf8(text) + "\"";
}

std::size_t Columns(const std::u16string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A surrogate pair is joined into one code point and counted once: D840 DC00 gives 0x10000
        // + (0x40 << 10) + 0 = 0x20000, which is wide and adds two columns.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
        columns += wide ? 2 : 1;
    }
    return columns;
}

std::string Joined(const std::vector<std::u16string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + Utf16ToUtf8(texts[i]);
    return out;
}

}  // namespace tools::setupcli
