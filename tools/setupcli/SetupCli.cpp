// trw-setup: the printer and cash drawer entries on the command line. Every rule comes from the setup
// program's editors (settings, entry rules, the pages' rows, the tests); this file only runs the commands
// and shows their results (SetupArgs reads the command line, SetupSettings checks values).
#include "tools/setupcli/SetupCli.h"

#include <algorithm>
#include <ostream>

#include "common/config/ConfigKeys.h"
#include "common/config/DeviceEntry.h"
#include "editors/CDListDlg.h"
#include "editors/DeviceTest.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "editors/PrnListDlg.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "tools/json/ToolJson.h"
#include "tools/pos/PosText.h"
#include "tools/setupcli/SetupArgs.h"
#include "tools/setupcli/SetupSettings.h"

namespace tools {
namespace setupcli {
namespace {

using editors::CCashDrawerSetting;
using editors::CPrinterSetting;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Carries out one trw-setup command: Run checks the words and options, then hands over to a
// handler whose return value becomes the exit status. Handlers that add or edit an entry work on a
// setting object in memory and store it with one call at the end, so a refusal on the way leaves
// the store as it was. A Kind value selects the printer or the drawer branch of the shared code.
// Usage, Fail, Refused and Done keep the plain and the JSON form of an answer in step.
// RunSetupCommand parses the arguments, sets the store path and only then runs the command.
class CCommands {
public:
    // The arguments and both streams are kept as references, so they must outlive this object.
    // m_texts is set up here because Headers and Test ask it for texts by number.
    CCommands(const Args& args, std::ostream& out, std::ostream& err) : m_args(args), m_out(out), m_err(err) {
        m_texts.BuiltInTexts(nullptr);
    }

    // The checks go from general to specific: help, the kind of entry, the options, then the
    // number of names. That way --help works on an incomplete command such as "printer --help",
    // and no printer or drawer handler starts with misplaced options.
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
        // Misplaced options are refused, not ignored: "printer set X --pulse 60" fails because
        // pulse is a drawer option, "printer show X --baud 9600" because show takes no settings.
        // The multimap is sorted by name, so of several misplaced options the first by name is
        // reported, not the first typed.
        for (const auto& [name, value] : m_args.options) {
            if (other.count(name)) return Usage(kind.help, "--" + name + " is not a " + kind.word + " setting");
            if ((own.count(name) && !settings) || (name == "alias" && verb != "add"))
                return Usage(kind.help, "--" + name + " is not an option of " + kind.word + " " + verb);
        }
        // --share-port is a flag outside m_args.options, so the loop above cannot catch it. For
        // the same reason it does not count as a setting for "set" below.
        if (m_args.sharePort && !(kind.printer && settings))
            return Usage(kind.help, "--share-port is an option of printer add and printer set");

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
            // Five words are the least: "printer alias add NAME ALIAS" fills w[0] to w[4], and
            // w[4] and all words after it are aliases.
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
    // Refuses the command line with kSetupExitUsage. The problem goes to the error stream with the
    // usage lines of the help; with --json it also goes to the output as an object, so a script
    // that reads only the output still gets an answer.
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
        // This compares pointers, not texts, so callers must pass kMainHelp itself. The help of a
        // kind is passed only after Run has looked at words[0], so that element exists here.
        m_err << "Run 'trw-setup" << (help == kMainHelp ? "" : " " + m_args.words[0]) << " --help' for more.\n";
        if (m_args.json) m_out << FailureJson("USAGE", problem, kSetupExitUsage).Str() << "\n";
        return kSetupExitUsage;
    }
    int Fail(const Failure& failure, const CJsonObject& extra = {}) {
        m_err << "trw-setup: " << failure.message << "\n";
        if (m_args.json) m_out << FailureJson(ErrorName(failure.status), failure.message, failure.status).Merge(extra).Str() << "\n";
        return failure.status;
    }
    static const char* ErrorName(int status) {
        switch (status) {
            case kSetupExitUsage: return "USAGE";
            case kSetupExitNotInstalled: return "NOT_INSTALLED";
            case kSetupExitNoEntry: return "NO_ENTRY";
            default: return "FAILED";
        }
    }
    int Fail(int status, const std::u16string& message) { return Fail(Failure{status, Utf16ToUtf8(message)}); }
    /// A refusal of the entry rules: a name or value problem unless the store could not be written.
    int Refused(const std::u16string& problem) {
        // The rules hand back only a text, so the kind of failure is told by its wording: a
        // message with "could not be" in it ends with kSetupExitFailed, other texts with
        // kSetupExitUsage. Rewording those messages can therefore change the exit status.
        const bool notStored = problem.find(u"could not be") != std::u16string::npos;
        return Fail(notStored ? kSetupExitFailed : kSetupExitUsage, problem);
    }
    int Done(const std::string& line, CJsonObject json = {}) {
        if (m_args.json) {
            m_out << CJsonObject().Bool("ok", true).Text("message", line).Merge(json).Str() << "\n";
        } else {
            m_out << line << "\n";
        }
        return kSetupExitOk;
    }

    static std::string Verb(const Kind& kind, const std::string& verb) { return "'" + std::string(kind.word) + " " + verb + "'"; }
    // Counts the words after the kind and the verb: "printer copy A B" has 4 - 2 = 2. Run makes
    // sure of two words first; with fewer, the unsigned subtraction would wrap to a huge number.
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
                // An entry that does not load is left out of the table and does not end the
                // listing.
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
            CJsonObject json;
            json.Bool("ok", true);
            // EntriesJson builds the JSON from the entry names on its own; the rows gathered above
            // serve the table only.
            if (printers) json.Raw("printers", EntriesJson(common::DeviceClass::kPOSPrinter));
            if (drawers) json.Raw("drawers", EntriesJson(common::DeviceClass::kCashDrawer));
            m_out << json.Str() << "\n";
            return kSetupExitOk;
        }
        // 15100 is the number of the first header text and 6 the count of columns, so Headers
        // fetches 15100 to 15105 and adds "Aliases" as the seventh. RowTexts has to give as many
        // cells, or the aliases appended to them land under the wrong header. The drawers use
        // 14100 to 14103 in the same way.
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
        // The headers go in as the first row, so they count towards the widths and are printed by
        // the same loop. They also fix the number of columns: missing cells are treated as empty.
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
                // Pads to the column width plus a gap of two: in a column 8 wide, a cell of 5 gets
                // 8 - 5 + 2 = 5 blanks. Lengths come from Columns, since byte or UTF-16 counts
                // would misalign wide characters. widths holds the maximum, so the difference
                // cannot fall below zero.
                if (c + 1 < widths.size()) line += std::string(widths[c] - Columns(cell) + 2, ' ');
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            m_out << line << "\n";
        }
    }

    /// The entries of a class in the tools' JSON shape.
    static std::string EntriesJson(common::DeviceClass deviceClass) {
        std::vector<std::string> items;
        for (const std::u16string& name : common::ListEntries(deviceClass)) items.push_back(EntryJson(deviceClass, name).Str());
        return JsonArray(items);
    }
    // Serves both list and show, so their JSON has the same shape. A printer is read twice: the
    // common entry gives the main fields, and the editors' setting gives the link fields added
    // below.
    static CJsonObject EntryJson(common::DeviceClass deviceClass, const std::u16string& name) {
        if (deviceClass == common::DeviceClass::kPOSPrinter) {
            common::PrinterEntry entry;
            common::LoadPrinterEntry(name, entry);
            CJsonObject json = PrinterEntryJson(entry);
            CPrinterSetting s;
            // portType belongs to the entry, linkKind to the settings of its virtual port. A
            // serial entry uses its port directly and gets no link fields.
            if (s.Load(name) && s.portType != editors::kPortSerial) {
                if (s.linkKind == editors::kPortParallel) json.Text("targetPort", s.targetPort);
                if (s.linkKind == editors::kPortEthernet) json.Text("ipAddress", s.ipAddress).Number("ipPort", s.ipPort);
            }
            return json;
        }
        common::DrawerEntry entry;
        common::LoadDrawerEntry(name, entry);
        return DrawerEntryJson(entry);
    }

    int Show(const Kind& kind, const std::u16string& name) {
        // The labelled lines in the order shown. Both branches must add the name first, because
        // the JSON answer takes it from fields.front().
        std::vector<std::pair<std::string, std::u16string>> fields;
        std::vector<std::u16string> aliases;
        if (kind.printer) {
            CPrinterSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            fields.emplace_back("Name", s.name);
            fields.emplace_back("Model", CPrinterSetting::ModelText(s.model));
            if (s.model != 1) fields.emplace_back("Paper size", CPrinterSetting::PaperText(s.paperCode));
            fields.emplace_back("Priority", CPrinterSetting::PriorityText(s.priority));
            // A stored number outside the table is shown as "?"; without this test it would index
            // past the end of kPortTypeTexts. The flow control is guarded in the same way below.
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
            const auto deviceClass = kind.printer ? common::DeviceClass::kPOSPrinter : common::DeviceClass::kCashDrawer;
            m_out << CJsonObject().Bool("ok", true).Merge(EntryJson(deviceClass, fields.front().second)).Str() << "\n";
            return kSetupExitOk;
        }
        fields.emplace_back("Aliases", aliases.empty() ? u"none" : Utf8ToUtf16(Joined(aliases)));
        for (const auto& [label, value] : fields) {
            const std::string head = label + ":";
            // Values line up after 17 characters: "Name:" has 5 and gets 12 blanks, "Pin low
            // meaning:" has 16 and gets 1. A label of 17 or more still gets one blank, and the
            // test keeps the unsigned subtraction from wrapping.
            m_out << head << std::string(head.size() < 17 ? 17 - head.size() : 1, ' ') << Utf16ToUtf8(value) << "\n";
        }
        return kSetupExitOk;
    }

    // -- changes
    int Add(const Kind& kind) {
        // Nothing is stored until the Store call, so a check before it can simply return. The
        // order matters: options come before the name, because the default name is made from the
        // model or the printer, and the name is settled before AddAliases and SharedPort receive
        // it.
        const bool named = m_args.words.size() > 2;
        if (kind.printer) {
            CPrinterSetting s;
            s.Reset();
            bool portChanged = false;
            if (auto problem = ApplyPrinterOptions(m_args, s, portChanged)) return Fail(Failure{kSetupExitUsage, *problem});
            s.name = named ? Name(2) : editors::FirstPrinterName(s.model);
            if (auto problem = NewName(kind, s.name)) return Fail(*problem);
            if (auto problem = AddAliases(kind, s.name, m_args.All("alias"), s.aliases)) return Fail(Failure{kSetupExitUsage, *problem});
            // portChanged is not consulted for a new entry: it takes up a port even when no option
            // names one, so the check is made each time.
            if (auto problem = SharedPort(m_args, s, s.name)) return Fail(Failure{kSetupExitUsage, *problem});
            // The empty second argument marks a new entry; Set passes the entry's own name there
            // instead.
            if (auto problem = editors::StorePrinterEntry(s, u"")) return Refused(*problem);
            return Done("Added printer " + Quoted(s.name) + ".");
        }
        CCashDrawerSetting s;
        s.Reset();
        // The default printer is chosen before the options are applied, so that --printer can
        // replace it. Without printer entries s.printer keeps what Reset gave it.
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
            // Loading first is what preserves the settings that no option names: the options are
            // applied on top of the loaded values, and the whole setting is stored back.
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            bool portChanged = false;
            if (auto problem = ApplyPrinterOptions(m_args, s, portChanged)) return Fail(Failure{kSetupExitUsage, *problem});
            // Sharing is checked only when the options changed the port. An entry that already
            // shares its port can so have another setting changed without --share-port.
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
        // Checked here so that a missing source gets the status for an unknown entry; problems
        // that the editors' functions report, such as with the new name, go through Refused.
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
        // Both kinds are declared but only the one asked for is loaded. list refers to the aliases
        // inside that object, so editing list changes exactly what Save writes below.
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
                // Returning here also drops the erasures already made, as they exist only in
                // memory: with aliases A and B, "remove NAME A X" stops at X and the store still
                // holds both.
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
        // The printer is loaded because its test also needs the model text; a drawer test takes
        // only the name, so checking that the entry exists is enough.
        if (kind.printer) {
            CPrinterSetting s;
            if (!s.Load(name)) return Fail(NoEntry(kind, name));
            result = editors::RunPrinterTest(name, CPrinterSetting::ModelText(s.model));
        } else {
            if (!EntryExists(kind, name)) return Fail(NoEntry(kind, name));
            result = editors::RunDrawerTest(name);
        }
        // A control object that cannot be created has its own status, so a caller can tell a
        // missing installation from a device that failed its test.
        if (result.failedStep == "create")
            return Fail(Failure{kSetupExitNotInstalled, "the OPOS Control Object cannot be created: " + result.detail +
                                                            "; is it installed and registered (trw-regsvr)?"});
        const std::string shown = Utf16ToUtf8(m_texts.GetText(result.success ? 20002 : 20001));
        if (result.success) return Done(shown);
        // The failure text goes to the output only in plain mode; with --json the output must hold
        // nothing but the one object. The reason goes to the error stream in both modes.
        if (!m_args.json) m_out << shown << "\n";
        std::string why = result.detail;
        // Takes the most specific reason at hand: the detail of the test, else the text of the
        // result code, else a general phrase. A negative resultCode counts as no code and is left
        // out of the JSON as well.
        if (why.empty()) why = result.resultCode >= 0 ? OposErrorText(result.resultCode) : "the call failed";
        CJsonObject extra;
        extra.Text("step", result.failedStep);
        if (result.resultCode >= 0) extra.Number("resultCode", result.resultCode);
        m_err << "trw-setup: " << result.failedStep << ": " << why << "\n";
        if (m_args.json) {
            // The error field carries the name of the OPOS result code, which ErrorName cannot
            // give, so this failure builds its JSON here and does not go through Fail.
            const std::string error = result.resultCode >= 0 ? OposErrorName(result.resultCode) : "FAILED";
            m_out << FailureJson(error, result.failedStep + ": " + why, kSetupExitFailed).Merge(extra).Str() << "\n";
        }
        return kSetupExitFailed;
    }

    const Args& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    setup::CLanguageTable m_texts;
};

}  // namespace
}  // namespace setupcli

// raw must not include the program name, since ParseArgs reads it from the first element on. The
// return value is meant as the exit status.
int RunSetupCommand(const std::vector<std::string>& raw, std::ostream& out, std::ostream& err) {
    setupcli::Args args;
    std::string store;
    if (auto failure = setupcli::ParseArgs(raw, args, store)) {
        err << "trw-setup: " << failure->message << "\nRun 'trw-setup --help' for the commands.\n";
        if (args.json) out << FailureJson("USAGE", failure->message, failure->status).Str() << "\n";
        return failure->status;
    }
    // This has to come before Run, whose handlers go to the store at once. An empty path, from a
    // missing --store or from "--store=", leaves the current path alone.
    if (!store.empty()) platform::SetRegistryStorePath(store);
    return setupcli::CCommands(args, out, err).Run();
}

}  // namespace tools
