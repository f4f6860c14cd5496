// The commands of trw-pos that list, watch and ask the devices: list, status, health, stats, drawer, events.
#include <chrono>
#include <iostream>

#include "common/config/DeviceEntry.h"
#include "platform/Com.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "tools/pos/PosCommands.h"
#include "tools/pos/PosDiagnosis.h"
#include "tools/pos/PosText.h"

namespace tools::pos {
namespace {

using platform::Utf16ToUtf8;

// Carries out the commands that list the configured devices or query and operate one of them. Each
// command checks its arguments first, since a usage error should not touch a device, then starts a
// CPosDevice and works through its control client. Failures go through Usage or the device's
// Failed, whose value becomes the exit status. On success the command hands output.Done both plain
// lines and a JSON object, so the two forms are built side by side. List differs in reading the
// store alone, without a device.
const char* PowerText(long state) {
    switch (state) {
        case svc::OPOS_PS_ONLINE: return "online";
        case svc::OPOS_PS_OFF: return "off";
        case svc::OPOS_PS_OFFLINE: return "offline";
        case svc::OPOS_PS_OFF_OFFLINE: return "off or offline";
        default: return "unknown";
    }
}

std::string Aliases(const std::vector<std::u16string>& aliases) {
    std::string out;
    for (const std::u16string& a : aliases) out += "  alias=" + Utf16ToUtf8(a);
    return out;
}

/// Whether the device named is a cash drawer: --drawer, or what the store says.
bool IsDrawer(const Options& options) {
    // Reads args[0], so callers have to check the number of arguments first. With --drawer the
    // store is not consulted.
    return options.Has("drawer") || FindEntry(options.args[0]) == EntryKind::kDrawer;
}

/// The drawer part of status: 0 or the exit status of the reported failure.
int DrawerStatus(CPosOutput& output, const std::string& name, std::vector<std::string>& lines, CJsonObject& json) {
    CPosDevice drawer(true, output);
    if (int rc = drawer.Start(name, false)) return rc;
    drawer.Client().SetBool(u"DeviceEnabled", true);
    // Setting a property gives back no status here, so whether enabling worked has to be read from
    // ResultCode.
    const long code = drawer.Client().GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) return drawer.Failed("DeviceEnabled", code);
    // Read while the drawer is still enabled, as the next line disables it. The caller's lines and
    // json are touched after that, so a failure above leaves them unchanged.
    const bool open = drawer.Client().GetBool(u"DrawerOpened");
    drawer.Client().SetBool(u"DeviceEnabled", false);
    json.Bool("drawerOpen", open);
    lines.push_back(std::string("drawer: ") + (open ? "open" : "closed"));
    return 0;
}

}  // namespace

int List(CPosOutput& output) {
    if (!output.Opts().args.empty()) return Usage(output.Opts(), "list takes no names");
    std::vector<std::string> lines, printers, drawers;
    for (const std::u16string& name : common::ListEntries(common::DeviceClass::kPOSPrinter)) {
        common::PrinterEntry e;
        // An entry that cannot be loaded is left out of both forms of the output, and the listing
        // goes on.
        if (!common::LoadPrinterEntry(name, e)) continue;
        printers.push_back(PrinterEntryJson(e).Str());
        lines.push_back("POSPrinter  " + Utf16ToUtf8(e.name) + "  port=" + Utf16ToUtf8(e.interfaceName) +
                        "  model=" + std::to_string(e.model) + "  paper=" + std::to_string(e.paperPrinterWidth) +
                        "  baud=" + std::to_string(e.baudRate) + Aliases(e.aliases));
    }
    for (const std::u16string& name : common::ListEntries(common::DeviceClass::kCashDrawer)) {
        common::DrawerEntry e;
        if (!common::LoadDrawerEntry(name, e)) continue;
        drawers.push_back(DrawerEntryJson(e).Str());
        lines.push_back("CashDrawer  " + Utf16ToUtf8(e.name) + "  printer=" + Utf16ToUtf8(e.printer) +
                        "  pinOpen=" + std::to_string(e.pinOpen) + Aliases(e.aliases));
    }
    // This note is for the text form; the JSON object still has both its keys, built from empty
    // lists.
    if (lines.empty()) lines.push_back("(no device entries in " + platform::RegistryStorePath() + ")");
    CJsonObject json;
    json.Raw("printers", JsonArray(printers)).Raw("drawers", JsonArray(drawers));
    return output.Done(lines, json);
}

int Status(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.empty() || options.args.size() > 2) return Usage(options, "a printer name (and a drawer name) are needed");
    CPosDevice printer(false, output);
    if (int rc = printer.Start(options.args[0], true, true)) return rc;
    control::CControlClient& p = printer.Client();
    // Enabling starts PowerState anew; the next status report (every 200 ms) sets it.
    long power = p.GetNumber(u"PowerState");
    // Waits at most 20 times 50 ms, one second, or about five reports, and ends as soon as a state
    // is known. If enabling failed, the loop is skipped. PumpMessages rather than a plain sleep
    // lets events be delivered meanwhile.
    for (int i = 0; i < 20 && power == svc::OPOS_PS_UNKNOWN && printer.EnableResult() == 0; ++i) {
        platform::PumpMessages(50);
        power = p.GetNumber(u"PowerState");
    }
    const bool cover = p.GetBool(u"CoverOpen");
    const bool empty = p.GetBool(u"RecEmpty");
    const bool nearEnd = p.GetBool(u"RecNearEnd");
    // Empty outranks near end, so if both are reported the more serious one is shown.
    const char* paper = empty ? "empty" : nearEnd ? "near end" : "ok";
    CJsonObject json;
    json.Text("power", PowerText(power)).Bool("coverOpen", cover).Text("paper", paper).Bool("enabled", printer.EnableResult() == 0);
    std::vector<std::string> lines;
    // A printer that could not be enabled does not end the command: the failure becomes a note,
    // and the properties are still shown.
    if (printer.EnableResult() != 0) lines.push_back("note:   cannot be enabled: " + OposErrorText(printer.EnableResult()));
    lines.push_back(std::string("power:  ") + PowerText(power));
    lines.push_back(std::string("cover:  ") + (cover ? "open" : "closed"));
    lines.push_back(std::string("paper:  ") + paper);
    if (options.args.size() == 2) {
        // A drawer failure returns before Done, so the printer's lines gathered so far are not
        // passed on.
        if (int rc = DrawerStatus(output, options.args[1], lines, json)) return rc;
    }
    return output.Done(lines, json);
}

int Health(CPosOutput& output) {
    const Options& options = output.Opts();
    // Has to come before IsDrawer, which reads the first argument.
    if (options.args.size() != 1) return Usage(options, "one device name is needed");
    long level = svc::OPOS_CH_INTERNAL;
    const std::string l = options.Get("level", "internal");
    if (l == "internal") level = svc::OPOS_CH_INTERNAL;
    else if (l == "external") level = svc::OPOS_CH_EXTERNAL;
    else if (l == "interactive") level = svc::OPOS_CH_INTERACTIVE;
    else if (!ParseLong(l, level)) return Usage(options, "--level is internal, external or interactive");
    CPosDevice device(IsDrawer(options), output);
    if (int rc = device.Start(options.args[0])) return rc;
    const long code = device.Client().Call(u"CheckHealth", {platform::MakeVariantLong(level)});
    const std::string text = Utf16ToUtf8(device.Client().GetString(u"CheckHealthText"));
    if (code != svc::OPOS_SUCCESS) return device.Failed("CheckHealth", code);
    CJsonObject json;
    json.Text("checkHealthText", text);
    return output.Done({text}, json);
}

int Stats(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.size() != 1) return Usage(options, "one device name is needed");
    CPosDevice device(IsDrawer(options), output);
    if (int rc = device.Start(options.args[0])) return rc;
    // RetrieveStatistics takes this string by reference and may put another in its place, so the
    // pointer is not given an owner until the call is over.
    platform::BSTR buffer = platform::SysAllocString(u"");
    const long code = device.Client().Call(u"RetrieveStatistics", {platform::MakeVariantBstrRef(&buffer)});
    // Takes ownership of whatever string the call left, ahead of the result check, so the failure
    // return frees it too.
    platform::BStr owned = platform::BStr::Attach(buffer);
    if (code != svc::OPOS_SUCCESS) return device.Failed("RetrieveStatistics", code);
    const std::string text = Utf16ToUtf8(owned.View());
    CJsonObject json;
    json.Text("statistics", text);
    return output.Done({text}, json);
}

int Drawer(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.size() != 1) return Usage(options, "one cash drawer name is needed");
    long timeout = 10000;
    // Checked before the drawer is opened, and also without --wait, so a bad number never leaves
    // an opened drawer behind.
    if (!ParseLong(options.Get("timeout", "10000"), timeout) || timeout < 0) return Usage(options, "--timeout is a number of milliseconds");
    CPosDevice device(true, output);
    if (int rc = device.Start(options.args[0])) return rc;
    long code = device.Client().Call(u"OpenDrawer");
    // The call's own answer is not enough: ResultCode has to report success as well, and it is
    // read just when the call itself went through.
    if (code == svc::OPOS_SUCCESS) code = device.Client().GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) return device.Failed("OpenDrawer", code);
    CJsonObject json;
    json.Bool("opened", true);
    if (!options.Has("wait")) return output.Done({"drawer opened"}, json);
    // Flushed because the wait below blocks and the user should see the line before it. With
    // --json it is left out, so that the output stays one object.
    if (!output.Json()) std::cout << "drawer opened; waiting until it is closed\n" << std::flush;
    // In OPOS these are the time before beeping starts, then the beep's frequency, length and
    // pause. The timeout does not end the wait; it starts the beeping. The return value is not
    // used, as ResultCode is read next.
    device.Client().Call(u"WaitForDrawerClose", {platform::MakeVariantLong(timeout), platform::MakeVariantLong(1000),
                                                 platform::MakeVariantLong(100), platform::MakeVariantLong(1000)});
    code = device.Client().GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) return device.Failed("WaitForDrawerClose", code);
    // The JSON object now holds both opened and closed, while the text form adds one line to the
    // one already printed.
    json.Bool("closed", true);
    return output.Done({"drawer closed"}, json);
}

}  // namespace tools::pos
