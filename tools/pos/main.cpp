// trw-pos: the printers and cash drawers of this system from the command line, through the OPOS Control
// Objects (as a point-of-sale application reaches them).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/config/ConfigKeys.h"
#include "control/ControlClient.h"
#include "platform/ComServer.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "service_object/base/Opos.h"
#include "tools/pos/PosText.h"

namespace {

using control::CControlClient;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;      // a call answered an OPOS error
constexpr int kExitUsage = 2;       // bad command line
constexpr int kExitNotInstalled = 3;  // the Control Object cannot be created

struct Options {
    bool json = false;
    std::vector<std::string> args;           // positional
    std::map<std::string, std::string> named;  // --name value / --flag
    bool Has(const std::string& name) const { return named.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const {
        auto it = named.find(name);
        return it == named.end() ? fallback : it->second;
    }
};

const char* kMainHelp =
    "usage: trw-pos [--store FILE] [--json] COMMAND [ARGS...]\n"
    "Drives the receipt printers and cash drawers of this system through their OPOS Control Objects.\n"
    "\n"
    "commands:\n"
    "  list                         the device entries (printers, cash drawers, aliases)\n"
    "  print PRINTER [FILE|-]       print text with OPOS escape sequences, then cut\n"
    "  barcode PRINTER DATA         print a barcode\n"
    "  picture PRINTER FILE.bmp     print a bitmap file\n"
    "  status PRINTER [DRAWER]      power, cover and paper of the printer, and the drawer\n"
    "  health PRINTER|DRAWER        run CheckHealth and show its text\n"
    "  stats PRINTER|DRAWER         show RetrieveStatistics\n"
    "  drawer DRAWER                open the cash drawer (and wait until it is closed)\n"
    "  events PRINTER|DRAWER        watch events as they arrive\n"
    "\n"
    "Run 'trw-pos COMMAND --help' for the options of a command.\n"
    "--json: one JSON object on standard output instead of text.\n"
    "The store is FILE, else $TRW_CONFIG_STORE, else /var/lib/trwprn/config.db.\n"
    "Exit status: 0 success, 1 the device answered an error, 2 bad command line, 3 not installed.\n";

const std::map<std::string, std::string> kCommandHelp = {
    {"list", "usage: trw-pos list [--json]\nLists the printer and cash drawer entries with their settings and aliases.\n"},
    {"print",
     "usage: trw-pos print PRINTER [FILE|-] [--no-cut] [--json]\n"
     "Prints the text of FILE (or standard input) on the receipt station. The text may hold OPOS escape\n"
     "sequences (ESC | ...); written as the two characters \\e or as the ESC byte. A full cut follows unless\n"
     "--no-cut is given.\n"},
    {"barcode",
     "usage: trw-pos barcode PRINTER DATA [--symbology NAME|NUMBER] [--height DOTS] [--width DOTS]\n"
     "                       [--align left|center|right] [--text none|above|below] [--json]\n"
     "Prints a barcode on the receipt. Symbologies: upca upce ean8 ean13 itf codabar code39 code93 code128\n"
     "(default) pdf417, or the OPOS number. Defaults: height 80, width 2 (module width in dots), centre,\n"
     "text below.\n"},
    {"picture",
     "usage: trw-pos picture PRINTER FILE.bmp [--width DOTS|asis] [--align left|center|right] [--json]\n"
     "Prints a bitmap file on the receipt (default width as is, centred).\n"},
    {"status",
     "usage: trw-pos status PRINTER [DRAWER] [--json]\n"
     "Opens, claims and enables the printer (and the drawer) and shows power, cover, paper and drawer.\n"},
    {"health",
     "usage: trw-pos health PRINTER|DRAWER [--level internal|external|interactive] [--drawer] [--json]\n"
     "Runs CheckHealth (default internal) and shows CheckHealthText. --drawer: the name is a cash drawer.\n"},
    {"stats",
     "usage: trw-pos stats PRINTER|DRAWER [--drawer] [--json]\n"
     "Shows the statistics document of RetrieveStatistics. --drawer: the name is a cash drawer.\n"},
    {"drawer",
     "usage: trw-pos drawer DRAWER [--wait] [--timeout MS] [--json]\n"
     "Opens the cash drawer. --wait: then waits until it is closed, beeping after MS milliseconds (default\n"
     "10000).\n"},
    {"events",
     "usage: trw-pos events PRINTER|DRAWER [--seconds N] [--drawer] [--json]\n"
     "Opens, claims and enables the device and prints each event as it arrives (power, cover, paper,\n"
     "drawer) for N seconds (default: until interrupted). --json: one JSON object a line.\n"},
};

/// Collects the output of one command: text lines, or fields of one JSON object.
class Report {
public:
    explicit Report(bool json) : m_json(json) {}
    void Text(const std::string& key, const std::string& value) { m_fields.emplace_back(key, tools::JsonString(value)); }
    void Number(const std::string& key, long value) { m_fields.emplace_back(key, std::to_string(value)); }
    void Bool(const std::string& key, bool value) { m_fields.emplace_back(key, value ? "true" : "false"); }
    void Raw(const std::string& key, const std::string& json) { m_fields.emplace_back(key, json); }
    void Line(const std::string& line) { m_lines.push_back(line); }
    void Print() const {
        if (m_json) {
            std::string out = "{";
            for (std::size_t i = 0; i < m_fields.size(); ++i)
                out += (i ? "," : "") + tools::JsonString(m_fields[i].first) + ":" + m_fields[i].second;
            std::cout << out << "}\n";
        } else {
            for (const std::string& l : m_lines) std::cout << l << "\n";
        }
    }
    bool Json() const { return m_json; }

private:
    bool m_json;
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::vector<std::string> m_lines;
};

/// Reports an OPOS failure of a step and answers the exit status.
int Fail(const Options& options, const std::string& step, long code, long extended) {
    const std::string message = tools::OposErrorText(code, extended);
    if (options.json) {
        std::cout << "{\"ok\":false,\"step\":" << tools::JsonString(step) << ",\"resultCode\":" << code
                  << ",\"resultCodeExtended\":" << extended << ",\"error\":" << tools::JsonString(tools::OposErrorName(code, extended))
                  << ",\"message\":" << tools::JsonString(message) << "}\n";
    } else {
        std::cerr << "trw-pos: " << step << ": " << message << "\n";
    }
    return kExitFailed;
}

int NotInstalled(const Options& options, const CControlClient& client) {
    const std::string message = "the OPOS Control Object cannot be created: " + client.CreationError() +
                                "; is it installed and registered (trw-regsvr)?";
    if (options.json) {
        std::cout << "{\"ok\":false,\"error\":\"NOT_INSTALLED\",\"message\":" << tools::JsonString(message) << "}\n";
    } else {
        std::cerr << "trw-pos: " << message << "\n";
    }
    return kExitNotInstalled;
}

int Usage(const std::string& command, const std::string& problem) {
    std::cerr << "trw-pos: " << problem << "\n";
    auto it = kCommandHelp.find(command);
    std::cerr << (it == kCommandHelp.end() ? kMainHelp : it->second);
    return kExitUsage;
}

/// An opened (and, on request, claimed and enabled) device; released and closed at the end.
class Device {
public:
    Device(bool drawer, const Options& options) : m_client(drawer ? CControlClient::CashDrawer() : CControlClient::POSPrinter()), m_options(options) {}
    ~Device() { Finish(); }

    bool Installed() const { return m_client.IsValid(); }
    CControlClient& Client() { return m_client; }

    /// Open, claim and enable; 0 or the exit status of the failure (reported). With tolerateDisabled a
    /// device that cannot be enabled (off line, cover open) stays claimed and counts as started.
    int Start(const std::string& name, bool claim = true, bool tolerateDisabled = false) {
        platform::BStr bname(Utf8ToUtf16(name));
        long code = m_client.Call(u"Open", {platform::MakeVariantBstr(bname.Get())});
        if (code != svc::OPOS_SUCCESS) return Failed("Open \"" + name + "\"", code);
        m_opened = true;
        if (!claim) return 0;
        m_client.SetNumber(u"PowerNotify", 1);  // OPOS_PN_ENABLED: PowerState is followed from the claim on
        code = m_client.Call(u"ClaimDevice", {platform::MakeVariantLong(1000)});
        if (code != svc::OPOS_SUCCESS) return Failed("ClaimDevice", code);
        m_claimed = true;
        m_client.SetBool(u"DeviceEnabled", true);
        code = m_client.GetNumber(u"ResultCode");
        if (code != svc::OPOS_SUCCESS) {
            m_enableResult = code;
            return tolerateDisabled ? 0 : Failed("DeviceEnabled", code);
        }
        m_enabled = true;
        return 0;
    }
    /// Reports the failure of a step with the result codes.
    int Failed(const std::string& step, long code) {
        const long extended = code == svc::OPOS_E_EXTENDED ? m_client.GetNumber(u"ResultCodeExtended") : 0;
        return Fail(m_options, step, code, extended);
    }
    void Finish() {
        if (m_enabled) m_client.SetBool(u"DeviceEnabled", false);
        if (m_claimed) m_client.Call(u"ReleaseDevice");
        if (m_opened) m_client.Call(u"Close");
        m_enabled = m_claimed = m_opened = false;
    }

    /// The ResultCode of a failed enable (0 when enabled).
    long EnableResult() const { return m_enableResult; }

private:
    CControlClient m_client;
    const Options& m_options;
    long m_enableResult = 0;
    bool m_opened = false;
    bool m_claimed = false;
    bool m_enabled = false;
};

// ---- list

std::vector<std::u16string> SubKeys(const std::u16string& path) {
    platform::RegistryKey key;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, path) != platform::ERROR_SUCCESS) return {};
    return key.EnumSubKeys();
}

int List(const Options& options) {
    Report report(options.json);
    std::string json = "[";
    bool first = true;
    for (common::DeviceClass deviceClass : {common::DeviceClass::kPOSPrinter, common::DeviceClass::kCashDrawer}) {
        const std::u16string classKey = common::ClassKey(deviceClass);
        const char* kind = deviceClass == common::DeviceClass::kPOSPrinter ? "POSPrinter" : "CashDrawer";
        platform::RegistryKey classes;
        std::vector<platform::RegistryValue> aliases;
        if (classes.Open(platform::HKEY_LOCAL_MACHINE, classKey) == platform::ERROR_SUCCESS) aliases = classes.EnumValues();
        for (const std::u16string& name : SubKeys(classKey)) {
            platform::RegistryKey entry;
            entry.Open(platform::HKEY_LOCAL_MACHINE, classKey + u"\\" + name);
            std::string line = std::string(kind) + "  " + Utf16ToUtf8(name);
            std::string item = "{\"class\":" + tools::JsonString(kind) + ",\"name\":" + tools::JsonString(Utf16ToUtf8(name));
            for (const platform::RegistryValue& v : entry.EnumValues()) {
                if (v.name.empty()) continue;
                const std::u16string text = entry.QueryString(v.name).value_or(u"");
                line += "  " + Utf16ToUtf8(v.name) + "=" + Utf16ToUtf8(text);
                item += "," + tools::JsonString(Utf16ToUtf8(v.name)) + ":" + tools::JsonString(Utf16ToUtf8(text));
            }
            std::string aliasJson = "[";
            for (const platform::RegistryValue& a : aliases) {
                if (a.name.empty()) continue;
                const std::u16string target = classes.QueryString(a.name).value_or(u"");
                if (!platform::EqualsNoCase(target, name)) continue;
                line += "  alias=" + Utf16ToUtf8(a.name);
                aliasJson += (aliasJson.size() > 1 ? "," : "") + tools::JsonString(Utf16ToUtf8(a.name));
            }
            item += ",\"aliases\":" + aliasJson + "]}";
            json += (first ? "" : ",") + item;
            first = false;
            report.Line(line);
        }
    }
    if (first) report.Line("(no device entries in " + platform::RegistryStorePath() + ")");
    report.Bool("ok", true);
    report.Raw("devices", json + "]");
    report.Print();
    return kExitOk;
}

// ---- print, barcode, picture

std::string ReadAll(const std::string& file, bool& ok) {
    ok = true;
    if (file.empty() || file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ok = false;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Print(const Options& options) {
    if (options.args.empty()) return Usage("print", "a printer name is needed");
    bool read = false;
    const std::string file = options.args.size() > 1 ? options.args[1] : "-";
    const std::string text = ReadAll(file, read);
    if (!read) {
        std::cerr << "trw-pos: cannot read " << file << ": " << std::strerror(errno) << "\n";
        return kExitUsage;
    }
    Device device(false, options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    platform::BStr data(tools::ExpandEscapes(Utf8ToUtf16(text)));
    long code = device.Client().Call(u"PrintNormal", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(data.Get())});
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintNormal", code);
    if (!options.Has("no-cut")) {
        code = device.Client().Call(u"CutPaper", {platform::MakeVariantLong(100)});
        if (code != svc::OPOS_SUCCESS) return device.Failed("CutPaper", code);
    }
    Report report(options.json);
    report.Bool("ok", true);
    report.Number("characters", static_cast<long>(data.Length()));
    report.Bool("cut", !options.Has("no-cut"));
    report.Line("printed " + std::to_string(data.Length()) + " characters" + (options.Has("no-cut") ? "" : ", cut"));
    report.Print();
    return kExitOk;
}

bool Alignment(const std::string& text, long& out) {
    if (text == "left") out = svc::PTR_BC_LEFT;
    else if (text == "center" || text == "centre") out = svc::PTR_BC_CENTER;
    else if (text == "right") out = svc::PTR_BC_RIGHT;
    else return tools::ParseLong(text, out);
    return true;
}

int Barcode(const Options& options) {
    if (options.args.size() != 2) return Usage("barcode", "a printer name and the barcode data are needed");
    long symbology = 0, height = 0, width = 0, align = 0, textPosition = 0;
    if (!tools::Symbology(options.Get("symbology", "code128"), symbology)) return Usage("barcode", "unknown symbology " + options.Get("symbology"));
    if (!tools::ParseLong(options.Get("height", "80"), height) || !tools::ParseLong(options.Get("width", "2"), width))
        return Usage("barcode", "height and width are numbers of dots");
    if (!Alignment(options.Get("align", "center"), align)) return Usage("barcode", "bad --align");
    const std::string tp = options.Get("text", "below");
    textPosition = tp == "none" ? svc::PTR_BC_TEXT_NONE : tp == "above" ? svc::PTR_BC_TEXT_ABOVE : tp == "below" ? svc::PTR_BC_TEXT_BELOW : 0;
    if (!textPosition) return Usage("barcode", "bad --text");
    Device device(false, options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    platform::BStr data(Utf8ToUtf16(options.args[1]));
    const long code = device.Client().Call(
        u"PrintBarCode", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(data.Get()),
                          platform::MakeVariantLong(symbology), platform::MakeVariantLong(height), platform::MakeVariantLong(width),
                          platform::MakeVariantLong(align), platform::MakeVariantLong(textPosition)});
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintBarCode", code);
    Report report(options.json);
    report.Bool("ok", true);
    report.Line("barcode printed");
    report.Print();
    return kExitOk;
}

int Picture(const Options& options) {
    if (options.args.size() != 2) return Usage("picture", "a printer name and a bitmap file are needed");
    long width = svc::PTR_BM_ASIS, align = svc::PTR_BM_CENTER;
    const std::string w = options.Get("width", "asis");
    if (w != "asis" && !tools::ParseLong(w, width)) return Usage("picture", "bad --width");
    if (!Alignment(options.Get("align", "center"), align)) return Usage("picture", "bad --align");
    Device device(false, options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    platform::BStr file(Utf8ToUtf16(options.args[1]));
    const long code = device.Client().Call(u"PrintBitmap", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(file.Get()),
                                                             platform::MakeVariantLong(width), platform::MakeVariantLong(align)});
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintBitmap", code);
    Report report(options.json);
    report.Bool("ok", true);
    report.Line("picture printed");
    report.Print();
    return kExitOk;
}

// ---- status, health, stats

const char* PowerText(long state) {
    switch (state) {
        case svc::OPOS_PS_ONLINE: return "online";
        case svc::OPOS_PS_OFF: return "off";
        case svc::OPOS_PS_OFFLINE: return "offline";
        case svc::OPOS_PS_OFF_OFFLINE: return "off or offline";
        default: return "unknown";
    }
}

int Status(const Options& options) {
    if (options.args.empty() || options.args.size() > 2) return Usage("status", "a printer name (and a drawer name) are needed");
    Device printer(false, options);
    if (!printer.Installed()) return NotInstalled(options, printer.Client());
    if (int rc = printer.Start(options.args[0], true, true)) return rc;
    CControlClient& p = printer.Client();
    // Enabling starts PowerState anew; the next status report (every 200 ms) sets it.
    long power = p.GetNumber(u"PowerState");
    for (int i = 0; i < 20 && power == svc::OPOS_PS_UNKNOWN && printer.EnableResult() == 0; ++i) {
        platform::PumpMessages(50);
        power = p.GetNumber(u"PowerState");
    }
    const bool cover = p.GetBool(u"CoverOpen");
    const bool empty = p.GetBool(u"RecEmpty");
    const bool nearEnd = p.GetBool(u"RecNearEnd");
    Report report(options.json);
    report.Bool("ok", true);
    report.Text("power", PowerText(power));
    report.Bool("coverOpen", cover);
    report.Text("paper", empty ? "empty" : nearEnd ? "near end" : "ok");
    report.Bool("enabled", printer.EnableResult() == 0);
    if (printer.EnableResult() != 0)
        report.Line("note:   cannot be enabled: " + tools::OposErrorText(printer.EnableResult()));
    report.Line(std::string("power:  ") + PowerText(power));
    report.Line(std::string("cover:  ") + (cover ? "open" : "closed"));
    report.Line(std::string("paper:  ") + (empty ? "empty" : nearEnd ? "near end" : "ok"));
    if (options.args.size() == 2) {
        Device drawer(true, options);
        if (!drawer.Installed()) return NotInstalled(options, drawer.Client());
        if (int rc = drawer.Start(options.args[1], false)) return rc;
        drawer.Client().SetBool(u"DeviceEnabled", true);
        const long code = drawer.Client().GetNumber(u"ResultCode");
        if (code != svc::OPOS_SUCCESS) return drawer.Failed("DeviceEnabled (drawer)", code);
        const bool open = drawer.Client().GetBool(u"DrawerOpened");
        report.Text("drawer", open ? "open" : "closed");
        report.Line(std::string("drawer: ") + (open ? "open" : "closed"));
        drawer.Client().SetBool(u"DeviceEnabled", false);
    }
    report.Print();
    return kExitOk;
}

int Health(const Options& options) {
    if (options.args.size() != 1) return Usage("health", "one device name is needed");
    long level = svc::OPOS_CH_INTERNAL;
    const std::string l = options.Get("level", "internal");
    if (l == "internal") level = svc::OPOS_CH_INTERNAL;
    else if (l == "external") level = svc::OPOS_CH_EXTERNAL;
    else if (l == "interactive") level = svc::OPOS_CH_INTERACTIVE;
    else if (!tools::ParseLong(l, level)) return Usage("health", "bad --level");
    Device device(options.Has("drawer"), options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    const long code = device.Client().Call(u"CheckHealth", {platform::MakeVariantLong(level)});
    const std::string text = Utf16ToUtf8(device.Client().GetString(u"CheckHealthText"));
    if (code != svc::OPOS_SUCCESS) {
        if (!options.json && !text.empty()) std::cerr << text << "\n";
        return device.Failed("CheckHealth", code);
    }
    Report report(options.json);
    report.Bool("ok", true);
    report.Text("checkHealthText", text);
    report.Line(text);
    report.Print();
    return kExitOk;
}

int Stats(const Options& options) {
    if (options.args.size() != 1) return Usage("stats", "one device name is needed");
    Device device(options.Has("drawer"), options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    platform::BSTR buffer = platform::SysAllocString(u"");
    const long code = device.Client().Call(u"RetrieveStatistics", {platform::MakeVariantBstrRef(&buffer)});
    platform::BStr owned = platform::BStr::Attach(buffer);
    if (code != svc::OPOS_SUCCESS) return device.Failed("RetrieveStatistics", code);
    const std::string text = Utf16ToUtf8(owned.View());
    Report report(options.json);
    report.Bool("ok", true);
    report.Text("statistics", text);
    report.Line(text);
    report.Print();
    return kExitOk;
}

// ---- drawer

int Drawer(const Options& options) {
    if (options.args.size() != 1) return Usage("drawer", "one cash drawer name is needed");
    long timeout = 10000;
    if (!tools::ParseLong(options.Get("timeout", "10000"), timeout)) return Usage("drawer", "bad --timeout");
    Device device(true, options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    if (int rc = device.Start(options.args[0])) return rc;
    long code = device.Client().Call(u"OpenDrawer");
    if (code == svc::OPOS_SUCCESS || code == 0) code = device.Client().GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) return device.Failed("OpenDrawer", code);
    Report report(options.json);
    report.Bool("ok", true);
    report.Bool("opened", true);
    report.Line("drawer opened");
    if (options.Has("wait")) {
        if (!options.json) {
            std::cout << "drawer opened; waiting until it is closed\n" << std::flush;
        }
        device.Client().Call(u"WaitForDrawerClose", {platform::MakeVariantLong(timeout), platform::MakeVariantLong(1000),
                                                     platform::MakeVariantLong(100), platform::MakeVariantLong(1000)});
        code = device.Client().GetNumber(u"ResultCode");
        if (code != svc::OPOS_SUCCESS) return device.Failed("WaitForDrawerClose", code);
        report.Bool("closed", true);
        if (!options.json) {
            std::cout << "drawer closed\n";
            return kExitOk;
        }
    }
    report.Print();
    return kExitOk;
}

// ---- events

class CEventPrinter : public platform::DispatchObject {
public:
    explicit CEventPrinter(bool json) {
        using platform::DispatchEntry;
        using platform::DispatchKind;
        constexpr platform::VARTYPE kLong = platform::VT_I4;
        constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
        constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
        auto emit = [json](const std::string& event, const std::vector<std::pair<std::string, long>>& numbers, const std::string& text) {
            if (json) {
                std::string out = "{\"event\":" + tools::JsonString(event);
                for (const auto& [k, v] : numbers) out += "," + tools::JsonString(k) + ":" + std::to_string(v);
                if (!text.empty()) out += ",\"text\":" + tools::JsonString(text);
                std::cout << out << "}\n" << std::flush;
            } else {
                std::string out = event;
                for (const auto& [k, v] : numbers) out += " " + k + "=" + std::to_string(v);
                if (!text.empty()) out += " (" + text + ")";
                std::cout << out << "\n" << std::flush;
            }
        };
        std::vector<DispatchEntry> entries;
        entries.push_back({u"StatusUpdateEvent", 1, DispatchKind::Method, {kLong}, [emit](const platform::DISPPARAMS& a, platform::VARIANT&) {
                               const long data = platform::ArgLong(a, 0);
                               emit("StatusUpdate", {{"data", data}}, tools::StatusUpdateText(data));
                               return platform::S_OK;
                           }});
        entries.push_back({u"ErrorEvent", 2, DispatchKind::Method, {kLong, kLong, kLong, kLongRef}, [emit](const platform::DISPPARAMS& a, platform::VARIANT&) {
                               const long code = platform::ArgLong(a, 0), extended = platform::ArgLong(a, 1);
                               emit("Error", {{"resultCode", code}, {"resultCodeExtended", extended}, {"locus", platform::ArgLong(a, 2)}},
                                    tools::OposErrorText(code, extended));
                               return platform::S_OK;
                           }});
        entries.push_back({u"OutputCompleteEvent", 3, DispatchKind::Method, {kLong}, [emit](const platform::DISPPARAMS& a, platform::VARIANT&) {
                               emit("OutputComplete", {{"outputId", platform::ArgLong(a, 0)}}, "");
                               return platform::S_OK;
                           }});
        entries.push_back({u"DirectIOEvent", 4, DispatchKind::Method, {kLong, kLongRef, kBstrRef}, [emit](const platform::DISPPARAMS& a, platform::VARIANT&) {
                               const platform::LONG* data = platform::ArgLongRef(a, 1);
                               emit("DirectIO", {{"eventNumber", platform::ArgLong(a, 0)}, {"data", data ? *data : 0}}, "");
                               return platform::S_OK;
                           }});
        SetDispatchTable(std::move(entries));
    }
};

int Events(const Options& options) {
    if (options.args.size() != 1) return Usage("events", "one device name is needed");
    long seconds = -1;
    if (options.Has("seconds") && (!tools::ParseLong(options.Get("seconds"), seconds) || seconds < 0))
        return Usage("events", "bad --seconds");
    Device device(options.Has("drawer"), options);
    if (!device.Installed()) return NotInstalled(options, device.Client());
    auto sink = platform::ComPtr<CEventPrinter>::Attach(new CEventPrinter(options.json));
    device.Client().SetEventSink(sink.Get());
    if (int rc = device.Start(options.args[0])) return rc;
    if (!options.json) std::cout << "watching " << options.args[0] << " (events as they arrive)\n" << std::flush;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    while (seconds < 0 || std::chrono::steady_clock::now() < end) platform::PumpMessages(50);
    device.Finish();
    device.Client().SetEventSink(nullptr);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string command;
    std::vector<std::string> raw(argv + 1, argv + argc);
    const std::vector<std::string> valued = {"store", "symbology", "height", "width", "align", "text", "level", "timeout", "seconds"};
    bool help = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            std::string name = a.substr(2), value;
            const std::size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
                if (i + 1 >= raw.size()) return Usage(command, "--" + name + " needs a value");
                value = raw[++i];
            }
            if (name == "store") {
                platform::SetRegistryStorePath(value);
            } else {
                options.named[name] = value;
            }
        } else if (command.empty()) {
            command = a;
        } else {
            options.args.push_back(a);
        }
    }
    if (command.empty()) {
        if (help) {
            std::cout << kMainHelp;
            return kExitOk;
        }
        return Usage("", "a command is needed");
    }
    const auto help_text = kCommandHelp.find(command);
    if (help_text == kCommandHelp.end()) return Usage("", "unknown command \"" + command + "\"");
    if (help) {
        std::cout << help_text->second;
        return kExitOk;
    }
    if (command == "list") return List(options);
    if (command == "print") return Print(options);
    if (command == "barcode") return Barcode(options);
    if (command == "picture") return Picture(options);
    if (command == "status") return Status(options);
    if (command == "health") return Health(options);
    if (command == "stats") return Stats(options);
    if (command == "drawer") return Drawer(options);
    return Events(options);
}
