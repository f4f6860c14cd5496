// trw-setup: the printer and cash drawer entries on the command line. Every rule comes from the setup
// program's editors (settings, entry rules, the pages' rows, the tests); this file only reads the command
// line, checks values and shows results.
#include "tools/setupcli/SetupCli.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "common/config/ConfigKeys.h"
#include "common/models/ModelCatalog.h"
#include "editors/CDListDlg.h"
#include "editors/DeviceTester.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "editors/PrnListDlg.h"
#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "tools/pos/PosText.h"

namespace tools {
namespace {

using editors::CCashDrawerSetting;
using editors::CPrinterSetting;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

const char* kMainHelp =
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

const char* kPrinterHelp =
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

const char* kDrawerHelp =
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

struct Args {
    std::vector<std::string> words;
    std::multimap<std::string, std::string> options;
    bool json = false;
    bool help = false;
    bool sharePort = false;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    /// The last value given for an option.
    std::optional<std::string> Get(const std::string& name) const {
        std::optional<std::string> value;
        for (auto [it, end] = options.equal_range(name); it != end; ++it) value = it->second;
        return value;
    }
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> values;
        for (auto [it, end] = options.equal_range(name); it != end; ++it) values.push_back(it->second);
        return values;
    }
};

const std::set<std::string> kPrinterOptions = {"model", "paper", "priority", "port-type", "port",
                                               "baud",  "flow",  "target",   "ip",        "ip-port"};
const std::set<std::string> kDrawerOptions = {"printer", "pulse", "pin-low"};

/// A failure with its exit status; the message is shown as "trw-setup: message".
struct Failure {
    int status;
    std::string message;
};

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
            args.words.insert(args.words.end(), raw.begin() + static_cast<long>(i) + 1, raw.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2), value;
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
                value = raw[++i];
            }
            if (name == "store") {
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

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// A whole decimal number from min to max.
std::optional<int> ParseNumber(const std::string& text, int min, int max) {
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

std::string JsonText(const std::u16string& text) {
    return tools::JsonString(Utf16ToUtf8(text));
}

std::string JsonList(const std::vector<std::u16string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + JsonText(texts[i]);
    return out + "]";
}

/// Columns a text takes in a terminal: two for the wide characters of East Asian scripts, one for others.
std::size_t Columns(const std::u16string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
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

// ---- the two kinds of entry

constexpr const char* kPortTypeNames[] = {"serial", "parallel", "usb", "ethernet"};
constexpr const char16_t* kPortTypeTexts[] = {u"Serial", u"Parallel", u"USB", u"Ethernet"};
constexpr const char16_t* kFlowTexts[] = {u"None", u"RTS/CTS", u"DTR/DSR"};
constexpr int kDefaultIpPort = 9100;

/// What differs between the printer and drawer commands.
struct Kind {
    bool printer;
    const char* word;             ///< "printer", "drawer"
    const char16_t* entryWord;    ///< in the entry rules' messages: "printer", "cash drawer"
    std::u16string_view classKey;
    const char* help;
};

const Kind kPrinterKind{true, "printer", u"printer", common::kPrinterClassKey, kPrinterHelp};
const Kind kDrawerKind{false, "drawer", u"cash drawer", common::kDrawerClassKey, kDrawerHelp};

bool EntryExists(const Kind& kind, const std::u16string& name) {
    return kind.printer ? editors::PrinterEntryExists(name) : editors::DrawerEntryExists(name);
}

Failure NoEntry(const Kind& kind, const std::u16string& name) {
    return {kSetupExitNoEntry, "There is no " + Utf16ToUtf8(kind.entryWord) + " entry named " + Quoted(name) + "."};
}

/// Why an alias cannot be added to the entry `name`: a bad name, an alias that leads to another entry, or
/// the name of an entry (an application opening it would reach that entry).
std::optional<std::string> AliasProblem(const Kind& kind, const std::u16string& name, const std::u16string& alias) {
    if (auto problem = editors::EntryNameProblem(alias)) return "Alias " + Quoted(alias) + ": " + Utf16ToUtf8(*problem);
    platform::RegistryKey classes;
    if (classes.Open(platform::HKEY_LOCAL_MACHINE, std::u16string(kind.classKey)) == platform::ERROR_SUCCESS) {
        const auto leadsTo = classes.QueryString(alias);
        if (leadsTo && *leadsTo != name)
            return "The alias " + Quoted(alias) + " already leads to " + Quoted(*leadsTo) + ".";
    }
    if (EntryExists(kind, alias))
        return Quoted(alias) + " is the name of a " + Utf16ToUtf8(kind.entryWord) + " entry; it cannot be an alias.";
    return std::nullopt;
}

/// Adds the aliases to the list (an alias already there, in any letter case, is kept once).
std::optional<std::string> AddAliases(const Kind& kind, const std::u16string& name,
                                      const std::vector<std::string>& aliases, std::vector<std::u16string>& list) {
    for (const std::string& text : aliases) {
        const std::u16string alias = Utf8ToUtf16(text);
        if (auto problem = AliasProblem(kind, name, alias)) return problem;
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const std::u16string& a) { return platform::EqualsNoCase(a, alias); });
        if (!known) list.push_back(alias);
    }
    return std::nullopt;
}

// ---- printer settings

/// Puts the printer options into the setting and checks the whole entry as the properties dialog would
/// store it; portChanged tells whether the port or its type was set.
std::optional<std::string> ApplyPrinterOptions(const Args& args, CPrinterSetting& s, bool& portChanged) {
    if (auto v = args.Get("model")) {
        const int model = editors::ModelFromText(Utf8ToUtf16(*v));
        if (model < 0) return "--model: " + *v + " is not a model (" + Utf16ToUtf8(common::ModelNames(u", ")) + ")";
        s.model = model;
    }
    if (auto v = args.Get("port-type")) {
        const auto* end = std::end(kPortTypeNames);
        const auto* it = std::find(std::begin(kPortTypeNames), end, Lower(*v));
        if (it == end) return "--port-type: " + *v + " is not a port type (serial, parallel, usb, ethernet)";
        const int portType = static_cast<int>(it - std::begin(kPortTypeNames));
        // A serial port is no virtual port and the other way round: the port is asked for again.
        if ((portType == editors::kPortSerial) != (s.portType == editors::kPortSerial)) s.interfaceName.clear();
        s.portType = portType;
        s.linkKind = portType;
        portChanged = true;
    }
    if (!editors::ModelOffersPortType(s.model, s.portType))
        return "The " + Utf16ToUtf8(CPrinterSetting::ModelText(s.model)) + " has no " + kPortTypeNames[s.portType] +
               " port.";
    const bool serial = s.portType == editors::kPortSerial;
    if (auto v = args.Get("port")) {
        s.interfaceName = Utf8ToUtf16(*v);
        portChanged = true;
    }
    if (auto v = args.Get("baud")) {
        if (!serial) return "--baud is a setting of serial printers only";
        const auto rate = ParseNumber(*v, 1, 1000000);
        if (!rate || !platform::IsSerialBaudRate(static_cast<platform::DWORD>(*rate)))
            return "--baud: " + *v + " is not a speed of a serial port (300 600 1200 2400 4800 9600 19200 38400 57600 115200 230400)";
        s.baudRate = *rate;
    }
    if (auto v = args.Get("flow")) {
        if (!serial) return "--flow is a setting of serial printers only";
        const std::string flow = Lower(*v);
        const int index = flow == "none" ? 0 : flow == "rts/cts" ? 1 : flow == "dtr/dsr" ? 2 : -1;
        if (index < 0) return "--flow: " + *v + " is not a flow control (none, rts/cts, dtr/dsr)";
        s.flowControl = index;
    }
    if (auto v = args.Get("target")) {
        if (s.portType != editors::kPortParallel) return "--target is a setting of parallel printers only";
        s.targetPort = Utf8ToUtf16(*v);
        portChanged = true;
    }
    if (auto v = args.Get("ip")) {
        if (s.portType != editors::kPortEthernet) return "--ip is a setting of Ethernet printers only";
        const auto fields = editors::ParseIpAddress(Utf8ToUtf16(*v));
        if (!fields || !editors::IsUsableIpAddress(Utf8ToUtf16(*v)))
            return "--ip: " + *v + " is not a printer's IP address (a.b.c.d, not 0.0.0.0)";
        s.ipAddress = editors::FormatIpAddress(*fields);
        portChanged = true;
    }
    if (auto v = args.Get("ip-port")) {
        if (s.portType != editors::kPortEthernet) return "--ip-port is a setting of Ethernet printers only";
        const auto port = ParseNumber(*v, 1, 65535);
        if (!port) return "--ip-port: " + *v + " is not a TCP port (1 to 65535)";
        s.ipPort = *port;
        portChanged = true;
    }
    if (auto v = args.Get("paper")) {
        if (const common::ModelRow* row = common::FindModel(s.model); row != nullptr && !row->paperSetting)
            return "The paper size is not a setting of the " + Utf16ToUtf8(row->name) + ".";
        const auto* end = std::end(editors::kPaperChoices);
        const auto* it = std::find_if(std::begin(editors::kPaperChoices), end,
                                      [&](const editors::PaperChoice& c) { return Utf8ToUtf16(*v) == c.text; });
        if (it == end) return "--paper: " + *v + " is not a paper size (see trw-setup printer --help)";
        s.paperCode = it->code;
    }
    if (auto v = args.Get("priority")) {
        const std::string priority = Lower(*v);
        if (priority != "speed" && priority != "quality") return "--priority: " + *v + " is not speed or quality";
        s.priority = priority == "quality" ? 1 : 0;
    }
    // The port of the port type, as the dialog's OK needs it.
    switch (s.portType) {
        case editors::kPortSerial:
            if (s.interfaceName.empty()) return "A serial printer needs --port.";
            break;
        case editors::kPortParallel: {
            if (s.interfaceName.empty()) return "A parallel printer needs --port (its virtual serial port).";
            const std::string target = Lower(Utf16ToUtf8(s.targetPort));
            if (target.size() < 4 || target.rfind("lpt", 0) != 0 || !ParseNumber(target.substr(3), 1, 999))
                return "A parallel printer needs --target LPTn (the parallel port behind the virtual port).";
            break;
        }
        case editors::kPortUsb:
            if (s.interfaceName.empty()) return "A USB printer needs --port (its virtual serial port).";
            break;
        case editors::kPortEthernet:
            if (!editors::IsUsableIpAddress(s.ipAddress)) return "An Ethernet printer needs --ip.";
            if (s.ipPort <= 0) s.ipPort = kDefaultIpPort;
            break;
    }
    return std::nullopt;
}

/// The question the dialog asks before two printer entries share a port, as a refusal.
std::optional<std::string> SharedPort(const Args& args, const CPrinterSetting& s, const std::u16string& ownName) {
    if (args.sharePort || s.interfaceName.empty()) return std::nullopt;
    const auto user = editors::PrinterUsingPort(s.interfaceName, ownName);
    if (!user) return std::nullopt;
    return "The port " + Quoted(s.interfaceName) + " is already used by the printer " + Quoted(*user) +
           "; add --share-port to store it anyway.";
}

// ---- drawer settings


std::optional<Failure> ApplyDrawerOptions(const Args& args, CCashDrawerSetting& s) {
    if (auto v = args.Get("printer")) {
        const std::u16string wanted = Utf8ToUtf16(*v);
        const auto printers = CPrinterSetting::ListEntries();
        // Matched as the dialog matches it (letter case ignored), stored as the printer entry is named.
        const auto it = std::find_if(printers.begin(), printers.end(),
                                     [&](const std::u16string& p) { return platform::EqualsNoCase(p, wanted); });
        if (it == printers.end()) return NoEntry(kPrinterKind, wanted);
        s.printer = *it;
    }
    if (auto v = args.Get("pulse")) {
        int pulse = 0;
        if (auto problem = editors::PulseOnTimeFromText(Utf8ToUtf16(*v), pulse))
            return Failure{kSetupExitUsage, "--pulse " + *v + ": " + Utf16ToUtf8(*problem)};
        s.pulseOnTime = pulse;
    }
    if (auto v = args.Get("pin-low")) {
        const std::string pin = Lower(*v);
        if (pin != "open" && pin != "close" && pin != "closed")
            return Failure{kSetupExitUsage, "--pin-low: " + *v + " is not open or close"};
        s.pinLowMeaning = pin == "open" ? 0 : 1;
    }
    return std::nullopt;
}

// ---- commands

class CCommands {
public:
    CCommands(const Args& args, std::ostream& out, std::ostream& err) : m_args(args), m_out(out), m_err(err) {
        m_texts.BuiltInTexts(nullptr);
    }

    int Run() {
        const auto& w = m_args.words;
        if (w.empty()) {
            if (m_args.help) return Help(kMainHelp);
            return Usage(kMainHelp, "a command is needed");
        }
        if (w[0] == "help") return Help(kMainHelp);
        if (w[0] == "list") return m_args.help ? Help(kMainHelp) : List();
        if (w[0] != "printer" && w[0] != "drawer") return Usage(kMainHelp, "unknown command \"" + w[0] + "\"");
        const Kind& kind = w[0] == "printer" ? kPrinterKind : kDrawerKind;
        if (m_args.help) return Help(kind.help);
        if (w.size() < 2) return Usage(kind.help, std::string("what to do with the ") + kind.word + " is missing");
        const std::string& verb = w[1];
        const std::set<std::string>& own = kind.printer ? kPrinterOptions : kDrawerOptions;
        const std::set<std::string>& other = kind.printer ? kDrawerOptions : kPrinterOptions;
        const bool settings = verb == "add" || verb == "set";
        for (const auto& [name, value] : m_args.options) {
            if (other.count(name)) return Usage(kind.help, "--" + name + " is not a " + kind.word + " setting");
            if ((own.count(name) && !settings) || (name == "alias" && verb != "add"))
                return Usage(kind.help, "--" + name + " is not an option of " + kind.word + " " + verb);
        }
        if (m_args.sharePort && !(kind.printer && settings))
            return Usage(kind.help, "--share-port is an option of printer add and printer set");
        if (m_args.json && verb != "show") return Usage(kind.help, "--json is an option of list and show");

        if (verb == "show") return Names(kind, 1, 1) ? Show(kind, Name(2)) : Usage(kind.help, Verb(kind, "show") + " takes one NAME");
        if (verb == "add") return Names(kind, 0, 1) ? Add(kind) : Usage(kind.help, Verb(kind, "add") + " takes at most one NAME");
        if (verb == "set") {
            if (!Names(kind, 1, 1)) return Usage(kind.help, Verb(kind, "set") + " takes one NAME");
            if (m_args.options.empty()) return Usage(kind.help, Verb(kind, "set") + " needs at least one setting");
            return Set(kind, Name(2));
        }
        if (verb == "copy" || verb == "rename") {
            if (!Names(kind, 2, 2)) return Usage(kind.help, Verb(kind, verb) + " takes two names");
            return CopyOrRename(kind, verb == "copy", Name(2), Name(3));
        }
        if (verb == "remove") return Names(kind, 1, 1) ? Remove(kind, Name(2)) : Usage(kind.help, Verb(kind, "remove") + " takes one NAME");
        if (verb == "test") return Names(kind, 1, 1) ? Test(kind, Name(2)) : Usage(kind.help, Verb(kind, "test") + " takes one NAME");
        if (verb == "alias") {
            if (w.size() < 5 || (w[2] != "add" && w[2] != "remove"))
                return Usage(kind.help, Verb(kind, "alias") + " takes add or remove, NAME and at least one ALIAS");
            return Alias(kind, w[2] == "add", Utf8ToUtf16(w[3]), {w.begin() + 4, w.end()});
        }
        return Usage(kind.help, "unknown " + std::string(kind.word) + " command \"" + verb + "\"");
    }

private:
    // -- results
    int Help(const char* text) {
        m_out << text;
        return kSetupExitOk;
    }
    int Usage(const char* help, const std::string& problem) {
        m_err << "trw-setup: " << problem << "\n";
        // The usage lines of the help, not its whole text.
        const std::string text = help;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            if (line.rfind("usage:", 0) != 0 && line.rfind("       ", 0) != 0) break;
            m_err << line << "\n";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        m_err << "Run 'trw-setup" << (help == kMainHelp ? "" : " " + m_args.words[0]) << " --help' for more.\n";
        return kSetupExitUsage;
    }
    int Fail(const Failure& failure) {
        m_err << "trw-setup: " << failure.message << "\n";
        return failure.status;
    }
    int Fail(int status, const std::u16string& message) { return Fail(Failure{status, Utf16ToUtf8(message)}); }
    /// A refusal of the entry rules: a name or value problem unless the store could not be written.
    int Refused(const std::u16string& problem) {
        const bool notStored = problem.find(u"could not be") != std::u16string::npos;
        return Fail(notStored ? kSetupExitFailed : kSetupExitUsage, problem);
    }
    int Done(const std::string& line) {
        m_out << line << "\n";
        return kSetupExitOk;
    }

    static std::string Verb(const Kind& kind, const std::string& verb) { return "'" + std::string(kind.word) + " " + verb + "'"; }
    bool Names(const Kind&, std::size_t min, std::size_t max) const {
        const std::size_t n = m_args.words.size() - 2;
        return n >= min && n <= max;
    }
    std::u16string Name(std::size_t index) const {
        return index < m_args.words.size() ? Utf8ToUtf16(m_args.words[index]) : std::u16string();
    }

    // -- list and show
    int List() {
        const auto& w = m_args.words;
        if (w.size() > 2 || (w.size() == 2 && w[1] != "printers" && w[1] != "drawers"))
            return Usage(kMainHelp, "list [printers|drawers]");
        const bool printers = w.size() < 2 || w[1] == "printers";
        const bool drawers = w.size() < 2 || w[1] == "drawers";
        std::vector<std::vector<std::u16string>> printerRows, drawerRows, printerAliases, drawerAliases;
        if (printers)
            for (const auto& name : CPrinterSetting::ListEntries()) {
                CPrinterSetting s;
                if (!s.Load(name)) continue;
                auto row = editors::CPrnListDlg::RowTexts(s);
                row.push_back(Utf8ToUtf16(Joined(s.aliases)));
                printerAliases.push_back(s.aliases);
                printerRows.push_back(std::move(row));
            }
        if (drawers)
            for (const auto& name : CCashDrawerSetting::ListEntries()) {
                CCashDrawerSetting s;
                if (!s.Load(name)) continue;
                auto row = editors::CCDListDlg::RowTexts(s);
                row.push_back(Utf8ToUtf16(Joined(s.aliases)));
                drawerAliases.push_back(s.aliases);
                drawerRows.push_back(std::move(row));
            }
        if (m_args.json) {
            m_out << "{";
            if (printers) m_out << "\"printers\":" << JsonRows(printerRows, printerAliases, 15100, 6);
            if (printers && drawers) m_out << ",";
            if (drawers) m_out << "\"drawers\":" << JsonRows(drawerRows, drawerAliases, 14100, 4);
            m_out << "}\n";
            return kSetupExitOk;
        }
        if (printers) Table("Printers", printerRows, 15100, 6);
        if (printers && drawers) m_out << "\n";
        if (drawers) Table("Cash drawers", drawerRows, 14100, 4);
        return kSetupExitOk;
    }

    std::vector<std::u16string> Headers(int firstText, int columns) const {
        std::vector<std::u16string> headers;
        for (int i = 0; i < columns; ++i) headers.push_back(m_texts.GetText(firstText + i));
        headers.push_back(u"Aliases");
        return headers;
    }

    /// The rows under their headers, in columns as wide as their widest text (in characters).
    void Table(const char* title, const std::vector<std::vector<std::u16string>>& rows, int firstText, int columns) {
        if (rows.empty()) {
            m_out << title << ": none\n";
            return;
        }
        std::vector<std::vector<std::u16string>> all = {Headers(firstText, columns)};
        all.insert(all.end(), rows.begin(), rows.end());
        std::vector<std::size_t> widths(all[0].size(), 0);
        for (const auto& row : all)
            for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
                widths[c] = std::max(widths[c], Columns(row[c]));
        for (const auto& row : all) {
            std::string line;
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const std::u16string cell = c < row.size() ? row[c] : std::u16string();
                line += Utf16ToUtf8(cell);
                if (c + 1 < widths.size()) line += std::string(widths[c] - Columns(cell) + 2, ' ');
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            m_out << line << "\n";
        }
    }

    /// The rows as objects keyed by the column headers; the aliases as a list.
    std::string JsonRows(const std::vector<std::vector<std::u16string>>& rows,
                         const std::vector<std::vector<std::u16string>>& aliases, int firstText, int columns) const {
        const auto headers = Headers(firstText, columns);
        std::string out = "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out += r ? ",{" : "{";
            for (std::size_t c = 0; c < static_cast<std::size_t>(columns) && c < rows[r].size(); ++c)
                out += (c ? "," : "") + JsonText(headers[c]) + ":" + JsonText(rows[r][c]);
            out += ",\"Aliases\":" + JsonList(aliases[r]) + "}";
        }
        return out + "]";
    }

    int Show(const Kind& kind, const std::u16string& name) {
        std::vector<std::pair<std::string, std::u16string>> fields;
        std::vector<std::u16string> aliases;
        if (kind.printer) {
            CPrinterSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            fields.emplace_back("Name", s.name);
            fields.emplace_back("Model", CPrinterSetting::ModelText(s.model));
            const common::ModelRow* row = common::FindModel(s.model);
            if (row == nullptr || row->paperSetting) fields.emplace_back("Paper size", CPrinterSetting::PaperText(s.paperCode));
            fields.emplace_back("Priority", CPrinterSetting::PriorityText(s.priority));
            const bool known = s.portType >= 0 && s.portType <= editors::kPortEthernet;
            fields.emplace_back("Port type", known ? kPortTypeTexts[s.portType] : u"?");
            if (s.portType == editors::kPortSerial) {
                fields.emplace_back("Port", s.interfaceName);
                fields.emplace_back("Baud rate", Utf8ToUtf16(std::to_string(s.baudRate)));
                const bool flowKnown = s.flowControl >= 0 && s.flowControl <= 2;
                fields.emplace_back("Flow control", flowKnown ? kFlowTexts[s.flowControl] : u"?");
            } else {
                fields.emplace_back("Virtual port", s.interfaceName);
                if (s.linkKind == 0 && !s.interfaceName.empty())
                    fields.emplace_back("Port settings", u"none (the virtual port has no settings)");
                if (s.linkKind == editors::kPortParallel) fields.emplace_back("Target port", s.targetPort);
                if (s.linkKind == editors::kPortEthernet) {
                    fields.emplace_back("IP address", s.ipAddress);
                    fields.emplace_back("IP port", Utf8ToUtf16(std::to_string(s.ipPort)));
                }
            }
            aliases = s.aliases;
        } else {
            CCashDrawerSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            fields.emplace_back("Name", s.name);
            fields.emplace_back("Printer", s.printer);
            fields.emplace_back("Pulse time", Utf8ToUtf16(std::to_string(s.pulseOnTime) + " ms"));
            fields.emplace_back("Pin low meaning", CCashDrawerSetting::PinText(s.pinLowMeaning));
            aliases = s.aliases;
        }
        if (m_args.json) {
            m_out << "{";
            for (const auto& [label, value] : fields) m_out << JsonText(Utf8ToUtf16(label)) << ":" << JsonText(value) << ",";
            m_out << "\"Aliases\":" << JsonList(aliases) << "}\n";
            return kSetupExitOk;
        }
        fields.emplace_back("Aliases", aliases.empty() ? u"none" : Utf8ToUtf16(Joined(aliases)));
        for (const auto& [label, value] : fields) {
            const std::string head = label + ":";
            m_out << head << std::string(head.size() < 17 ? 17 - head.size() : 1, ' ') << Utf16ToUtf8(value) << "\n";
        }
        return kSetupExitOk;
    }

    // -- changes
    int Add(const Kind& kind) {
        const bool named = m_args.words.size() > 2;
        if (kind.printer) {
            CPrinterSetting s;
            s.Reset();
            bool portChanged = false;
            if (auto problem = ApplyPrinterOptions(m_args, s, portChanged)) return Fail(Failure{kSetupExitUsage, *problem});
            s.name = named ? Name(2) : editors::FirstPrinterName(s.model);
            if (auto problem = NewName(kind, s.name)) return Fail(*problem);
            if (auto problem = AddAliases(kind, s.name, m_args.All("alias"), s.aliases)) return Fail(Failure{kSetupExitUsage, *problem});
            if (auto problem = SharedPort(m_args, s, s.name)) return Fail(Failure{kSetupExitUsage, *problem});
            if (auto problem = editors::StorePrinterEntry(s, u"")) return Refused(*problem);
            return Done("Added printer " + Quoted(s.name) + ".");
        }
        CCashDrawerSetting s;
        s.Reset();
        const auto printers = CPrinterSetting::ListEntries();
        if (!printers.empty()) s.printer = printers.front();  // the dialog's first choice
        if (auto failure = ApplyDrawerOptions(m_args, s)) return Fail(*failure);
        s.name = named ? Name(2) : editors::FirstDrawerName(s.printer);
        if (auto problem = NewName(kind, s.name)) return Fail(*problem);
        if (auto problem = AddAliases(kind, s.name, m_args.All("alias"), s.aliases)) return Fail(Failure{kSetupExitUsage, *problem});
        if (auto problem = editors::StoreDrawerEntry(s, u"")) return Refused(*problem);
        return Done("Added cash drawer " + Quoted(s.name) + ".");
    }

    /// Why a new entry cannot have the name: a bad name, or an entry of that name exists.
    std::optional<Failure> NewName(const Kind& kind, const std::u16string& name) const {
        if (auto problem = editors::EntryNameProblem(name)) return Failure{kSetupExitUsage, Utf16ToUtf8(*problem)};
        if (EntryExists(kind, name))
            return Failure{kSetupExitUsage, "An entry named " + Quoted(name) + " already exists; change it with 'trw-setup " +
                                                kind.word + " set'."};
        return std::nullopt;
    }

    int Set(const Kind& kind, const std::u16string& name) {
        if (kind.printer) {
            CPrinterSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            bool portChanged = false;
            if (auto problem = ApplyPrinterOptions(m_args, s, portChanged)) return Fail(Failure{kSetupExitUsage, *problem});
            if (portChanged)
                if (auto problem = SharedPort(m_args, s, s.name)) return Fail(Failure{kSetupExitUsage, *problem});
            if (auto problem = editors::StorePrinterEntry(s, s.name)) return Refused(*problem);
            return Done("Changed printer " + Quoted(s.name) + ".");
        }
        CCashDrawerSetting s;
        if (!s.Load(name)) return Fail(NoEntry(kind, name));
        if (auto failure = ApplyDrawerOptions(m_args, s)) return Fail(*failure);
        if (auto problem = editors::StoreDrawerEntry(s, s.name)) return Refused(*problem);
        return Done("Changed cash drawer " + Quoted(s.name) + ".");
    }

    int CopyOrRename(const Kind& kind, bool copy, const std::u16string& from, const std::u16string& to) {
        if (!EntryExists(kind, from)) return Fail(NoEntry(kind, from));
        editors::EntryProblem problem;
        if (copy) {
            problem = kind.printer ? editors::CopyPrinterEntry(from, to) : editors::CopyDrawerEntry(from, to);
        } else {
            problem = kind.printer ? editors::RenamePrinterEntry(from, to) : editors::RenameDrawerEntry(from, to);
        }
        if (problem) return Refused(*problem);
        return Done(std::string(copy ? "Copied " : "Renamed ") + (kind.printer ? "printer " : "cash drawer ") +
                    Quoted(from) + " to " + Quoted(to) + ".");
    }

    int Remove(const Kind& kind, const std::u16string& name) {
        if (!EntryExists(kind, name)) return Fail(NoEntry(kind, name));
        const bool removed = kind.printer ? CPrinterSetting::RemoveEntry(name) : CCashDrawerSetting::RemoveEntry(name);
        if (!removed) return Fail(kSetupExitFailed, u"The entry " + Utf8ToUtf16(Quoted(name)) + u" could not be removed.");
        return Done(std::string("Removed ") + (kind.printer ? "printer " : "cash drawer ") + Quoted(name) + ".");
    }

    int Alias(const Kind& kind, bool add, const std::u16string& name, const std::vector<std::string>& aliases) {
        // Only the entry and its aliases are written (as one change); the port settings stay as they are.
        CPrinterSetting printer;
        CCashDrawerSetting drawer;
        const bool loaded = kind.printer ? printer.Load(name) : drawer.Load(name);
        if (!loaded) return Fail(NoEntry(kind, name));
        std::vector<std::u16string>& list = kind.printer ? printer.aliases : drawer.aliases;
        if (add) {
            if (auto problem = AddAliases(kind, name, aliases, list)) return Fail(Failure{kSetupExitUsage, *problem});
        } else {
            for (const std::string& text : aliases) {
                const std::u16string alias = Utf8ToUtf16(text);
                const auto it = std::find_if(list.begin(), list.end(),
                                             [&](const std::u16string& a) { return platform::EqualsNoCase(a, alias); });
                if (it == list.end())
                    return Fail(Failure{kSetupExitNoEntry, Quoted(alias) + " is not an alias of " + Quoted(name) + "."});
                list.erase(it);
            }
        }
        const bool saved = kind.printer ? printer.Save() : drawer.Save();
        if (!saved) return Fail(kSetupExitFailed, u"The entry " + Utf8ToUtf16(Quoted(name)) + u" could not be stored.");
        return Done("Aliases of " + Quoted(name) + ": " + (list.empty() ? std::string("none") : Joined(list)) + ".");
    }

    int Test(const Kind& kind, const std::u16string& name) {
        editors::DeviceTestResult result;
        if (kind.printer) {
            CPrinterSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            result = editors::RunPrinterTest(name, CPrinterSetting::ModelText(s.model));
        } else {
            if (!EntryExists(kind, name)) return Fail(NoEntry(kind, name));
            result = editors::RunDrawerTest(name);
        }
        if (result.failedStep == "create")
            return Fail(Failure{kSetupExitNotInstalled, "the OPOS Control Object cannot be created: " + result.detail +
                                                            "; is it installed and registered (trw-regsvr)?"});
        m_out << Utf16ToUtf8(m_texts.GetText(result.success ? 20002 : 20001)) << "\n";
        if (result.success) return kSetupExitOk;
        std::string why = result.detail;
        if (why.empty()) why = result.resultCode >= 0 ? OposErrorText(result.resultCode) : "the call failed";
        m_err << "trw-setup: " << result.failedStep << ": " << why << "\n";
        return kSetupExitFailed;
    }

    const Args& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    setup::CLanguageTable m_texts;
};

}  // namespace

int RunSetupCommand(const std::vector<std::string>& raw, std::ostream& out, std::ostream& err) {
    Args args;
    std::string store;
    if (auto failure = ParseArgs(raw, args, store)) {
        err << "trw-setup: " << failure->message << "\nRun 'trw-setup --help' for the commands.\n";
        return failure->status;
    }
    if (!store.empty()) platform::SetRegistryStorePath(store);
    return CCommands(args, out, err).Run();
}

}  // namespace tools
