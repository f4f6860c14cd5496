// The settings of trw-setup's entries, checked with the setup program's rules.
#include "tools/setupcli/SetupSettings.h"

#include <algorithm>
#include <iterator>

#include "common/config/ConfigKeys.h"
#include "editors/EntryName.h"
#include "editors/EntryRules.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tools/setupcli/SetupCli.h"

namespace tools::setupcli {

using editors::CCashDrawerSetting;
using editors::CPrinterSetting;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// ---- the two kinds of entry

const char* const kPortTypeNames[4] = {"serial", "parallel", "usb", "ethernet"};
// Indexed by port type, in the order of kPortTypeNames. ApplyPrinterOptions stores the index it
// finds there as portType and compares that with the editors::kPort constants, so both tables have
// to change together and keep the order of those constants.
const char16_t* const kPortTypeTexts[4] = {u"Serial", u"Parallel", u"USB", u"Ethernet"};
// Indexed by flowControl: the numbers 0, 1 and 2 that ApplyPrinterOptions gives for none, rts/cts
// and dtr/dsr have to stay in step with this order.
const char16_t* const kFlowTexts[3] = {u"None", u"RTS/CTS", u"DTR/DSR"};
/// The setup program's choices and the other speeds a serial port takes (a speed may also be typed there).
constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
// Filled in at the end of ApplyPrinterOptions when an Ethernet entry has no port number above
// zero.
constexpr int kDefaultIpPort = 9100;


// The printer flag decides which entry list EntryExists asks; the class key is the one under
// HKEY_LOCAL_MACHINE where AliasProblem looks up aliases.
const Kind kPrinterKind{true, "printer", u"printer", common::kPrinterClassKey, kPrinterHelp};
const Kind kDrawerKind{false, "drawer", u"cash drawer", common::kDrawerClassKey, kDrawerHelp};

bool EntryExists(const Kind& kind, const std::u16string& name) {
    return kind.printer ? editors::PrinterEntryExists(name) : editors::DrawerEntryExists(name);
}

// Carries its own exit status, so scripts can tell a missing entry (4) from a bad value (2).
Failure NoEntry(const Kind& kind, const std::u16string& name) {
    return {kSetupExitNoEntry, "There is no " + Utf16ToUtf8(kind.entryWord) + " entry named " + Quoted(name) + "."};
}

// Three checks in turn: the alias has to be a valid entry name, must not lead to another entry,
// and must not be an entry's name itself. No value means that the alias may be added.
std::optional<std::string> AliasProblem(const Kind& kind, const std::u16string& name, const std::u16string& alias) {
    if (auto problem = editors::EntryNameProblem(alias)) return "Alias " + Quoted(alias) + ": " + Utf16ToUtf8(*problem);
    platform::RegistryKey classes;
    if (classes.Open(platform::HKEY_LOCAL_MACHINE, std::u16string(kind.classKey)) == platform::ERROR_SUCCESS) {
        // An alias is a value of the class key, named like the alias and holding the entry's name.
        // One that already leads to this entry passes, so giving the same alias again is no error.
        const auto leadsTo = classes.QueryString(alias);
        if (leadsTo && *leadsTo != name)
            return "The alias " + Quoted(alias) + " already leads to " + Quoted(*leadsTo) + ".";
    }
    if (EntryExists(kind, alias))
        return Quoted(alias) + " is the name of a " + Utf16ToUtf8(kind.entryWord) + " entry; it cannot be an alias.";
    return std::nullopt;
}

// Stops at the first alias with a problem. The aliases before it are in the list by then, so the
// caller must not store the list when a problem comes back.
std::optional<std::string> AddAliases(const Kind& kind, const std::u16string& name,
                                      const std::vector<std::string>& aliases, std::vector<std::u16string>& list) {
    for (const std::string& text : aliases) {
        const std::u16string alias = Utf8ToUtf16(text);
        if (auto problem = AliasProblem(kind, name, alias)) return problem;
        // Compared with the growing list, so repeats within one command are caught too: "Front"
        // and "FRONT" add only "Front".
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const std::u16string& a) { return platform::EqualsNoCase(a, alias); });
        if (!known) list.push_back(alias);
    }
    return std::nullopt;
}

// ---- printer settings

std::optional<std::string> ApplyPrinterOptions(const Args& args, CPrinterSetting& s, bool& portChanged) {
    // The options go straight into s, so after a returned problem s may be half changed and must
    // not be stored. Model and port type come first because the checks of the later options depend
    // on them.
    if (auto v = args.Get("model")) {
        const int model = editors::ModelFromText(Utf8ToUtf16(*v));
        if (model < 0) return "--model: " + *v + " is not a model (KT5500, VX6300TH)";
        s.model = model;
    }
    if (auto v = args.Get("port-type")) {
        const auto* end = std::end(kPortTypeNames);
        // The position in the table is the port type: "USB" becomes "usb", is found at index 2,
        // and 2 is stored.
        const auto* it = std::find(std::begin(kPortTypeNames), end, Lower(*v));
        if (it == end) return "--port-type: " + *v + " is not a port type (serial, parallel, usb, ethernet)";
        const int portType = static_cast<int>(it - std::begin(kPortTypeNames));
        // A serial port is no virtual port and the other way round: the port is asked for again.
        if ((portType == editors::kPortSerial) != (s.portType == editors::kPortSerial)) s.interfaceName.clear();
        s.portType = portType;
        s.linkKind = portType;
        portChanged = true;
    }
    // Runs even without --port-type, so a new --model alone is refused when the entry's present
    // port type does not exist on that model. The message uses portType as an index, which has to
    // be 0 to 3.
    if (!editors::ModelOffersPortType(s.model, s.portType))
        return "The " + Utf16ToUtf8(CPrinterSetting::ModelText(s.model)) + " has no " + kPortTypeNames[s.portType] +
               " port.";
    // Taken after --port-type is applied, so "--port-type serial --baud 9600" works on an entry
    // that was not serial before.
    const bool serial = s.portType == editors::kPortSerial;
    // Has to follow the port type step, which may clear the name; a port given in the same command
    // then survives.
    if (auto v = args.Get("port")) {
        s.interfaceName = Utf8ToUtf16(*v);
        portChanged = true;
    }
    if (auto v = args.Get("baud")) {
        if (!serial) return "--baud is a setting of serial printers only";
        // The range only bounds the number; the table decides. 14400 is within the range and still
        // refused.
        const auto rate = ParseNumber(*v, 1, 1000000);
        if (!rate || std::find(std::begin(kBaudRates), std::end(kBaudRates), *rate) == std::end(kBaudRates))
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
    // Only stored here; the LPTn form is checked in the switch below, which also covers a target
    // the entry had before.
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
        // Stored as rebuilt from the parsed fields, not as typed, so the entry holds one uniform
        // spelling.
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
        // Model 1 is the VX6300TH. The model is the one after --model, so changing the model and
        // the paper in one command is judged by the new model.
        if (s.model == 1) return "The paper size is not a setting of the VX6300TH.";
        const auto* end = std::end(editors::kPaperChoices);
        // Matched exactly as the choice is written; unlike port type, flow and priority, the value
        // is not lower-cased first.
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
        // These checks look at the finished setting, not at the options given: a change of
        // --priority alone is refused too when the entry lacks its port.
        case editors::kPortSerial:
            if (s.interfaceName.empty()) return "A serial printer needs --port.";
            break;
        case editors::kPortParallel: {
            if (s.interfaceName.empty()) return "A parallel printer needs --port (its virtual serial port).";
            const std::string target = Lower(Utf16ToUtf8(s.targetPort));
            // Accepts "lpt" in any letter case and a number from 1 to 999. "LPT2" gives "2" after
            // the prefix and passes; "LPT" is too short, and "LPT0" is out of range.
            if (target.size() < 4 || target.rfind("lpt", 0) != 0 || !ParseNumber(target.substr(3), 1, 999))
                return "A parallel printer needs --target LPTn (the parallel port behind the virtual port).";
            break;
        }
        case editors::kPortUsb:
            if (s.interfaceName.empty()) return "A USB printer needs --port (its virtual serial port).";
            break;
        case editors::kPortEthernet:
            if (!editors::IsUsableIpAddress(s.ipAddress)) return "An Ethernet printer needs --ip.";
            // Without its virtual port no port record can be written, and the entry would not reach it.
            if (s.interfaceName.empty()) return "An Ethernet printer needs --port (its virtual serial port, COMn).";
            // Fills in the default only where nothing usable is set; a port from --ip-port or from
            // the stored entry stays.
            if (s.ipPort <= 0) s.ipPort = kDefaultIpPort;
            break;
    }
    return std::nullopt;
}

std::optional<std::string> SharedPort(const Args& args, const CPrinterSetting& s, const std::u16string& ownName) {
    // With --share-port the user has already answered the question, and without a port name there
    // is nothing to compare.
    if (args.sharePort || s.interfaceName.empty()) return std::nullopt;
    const auto user = editors::PrinterUsingPort(s.interfaceName, ownName);
    if (!user) return std::nullopt;
    return "The port " + Quoted(s.interfaceName) + " is already used by the printer " + Quoted(*user) +
           "; add --share-port to store it anyway.";
}

// ---- drawer settings


std::optional<Failure> ApplyDrawerOptions(const Args& args, CCashDrawerSetting& s) {
    // Returns a Failure rather than plain text because the exit statuses differ: an unknown
    // printer gives 4, a bad value 2.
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
        // The rule writes to a local variable, so the setting keeps its old pulse time when the
        // text is refused.
        if (auto problem = editors::PulseOnTimeFromText(Utf8ToUtf16(*v), pulse))
            return Failure{kSetupExitUsage, "--pulse " + *v + ": " + Utf16ToUtf8(*problem)};
        s.pulseOnTime = pulse;
    }
    if (auto v = args.Get("pin-low")) {
        const std::string pin = Lower(*v);
        if (pin != "open" && pin != "close" && pin != "closed")
            return Failure{kSetupExitUsage, "--pin-low: " + *v + " is not open or close"};
        // Stored as 0 for open and 1 for closed; "close" and "closed" mean the same.
        s.pinLowMeaning = pin == "open" ? 0 : 1;
    }
    return std::nullopt;
}

}  // namespace tools::setupcli
