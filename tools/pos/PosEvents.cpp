// trw-pos events: each event of a device as it arrives, as a text line or one JSON object a line.
#include <chrono>
#include <iostream>

#include "platform/Com.h"
#include "platform/MessageLoop.h"
#include "service_object/base/Opos.h"
#include "tools/pos/PosCommands.h"
#include "tools/pos/PosDiagnosis.h"
#include "tools/pos/PosText.h"

namespace tools::pos {
namespace {

using Numbers = std::vector<std::pair<std::string, long>>;

// Each event is flushed as one line, so a program reading through a pipe gets it at once and not
// when a buffer fills. In text form, the number data=3 with the text "x" comes out as
// "StatusUpdate data=3 (x)"; an empty text drops the brackets, or the JSON member.
void Emit(bool json, const std::string& event, const Numbers& numbers, const std::string& text) {
    if (json) {
        CJsonObject o;
        o.Text("event", event);
        for (const auto& [k, v] : numbers) o.Number(k, v);
        if (!text.empty()) o.Text("text", text);
        std::cout << o.Str() << "\n" << std::flush;
    } else {
        std::string out = event;
        for (const auto& [k, v] : numbers) out += " " + k + "=" + std::to_string(v);
        if (!text.empty()) out += " (" + text + ")";
        std::cout << out << "\n" << std::flush;
    }
}

// The sink given to the control client: a dispatch table with one lambda for each event. The
// lambdas capture json by value, so they do not depend on the constructor's argument staying
// alive.
class CEventPrinter : public platform::DispatchObject {
public:
    explicit CEventPrinter(bool json) {
        using platform::DispatchEntry;
        using platform::DispatchKind;
        using platform::DISPPARAMS;
        using platform::VARIANT;
        constexpr platform::VARTYPE kLong = platform::VT_I4;
        constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
        constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
        std::vector<DispatchEntry> entries;
        entries.push_back({u"StatusUpdateEvent", 1, DispatchKind::Method, {kLong}, [json](const DISPPARAMS& a, VARIANT&) {
                               const long data = platform::ArgLong(a, 0);
                               Emit(json, "StatusUpdate", {{"data", data}}, StatusUpdateText(data));
                               return platform::S_OK;
                           }});
        // The fourth argument is passed by reference, but the handler neither reads nor writes it,
        // so the response the sender put there stands.
        entries.push_back({u"ErrorEvent", 2, DispatchKind::Method, {kLong, kLong, kLong, kLongRef}, [json](const DISPPARAMS& a, VARIANT&) {
                               const long code = platform::ArgLong(a, 0), extended = platform::ArgLong(a, 1);
                               Emit(json, "Error", {{"resultCode", code}, {"resultCodeExtended", extended}, {"locus", platform::ArgLong(a, 2)}},
                                    OposErrorText(code, extended));
                               return platform::S_OK;
                           }});
        entries.push_back({u"OutputCompleteEvent", 3, DispatchKind::Method, {kLong}, [json](const DISPPARAMS& a, VARIANT&) {
                               Emit(json, "OutputComplete", {{"outputId", platform::ArgLong(a, 0)}}, "");
                               return platform::S_OK;
                           }});
        entries.push_back({u"DirectIOEvent", 4, DispatchKind::Method, {kLong, kLongRef, kBstrRef}, [json](const DISPPARAMS& a, VARIANT&) {
                               // The reference may come back null, in which case data is shown as
                               // 0. The string argument of the event is not printed.
                               const platform::LONG* data = platform::ArgLongRef(a, 1);
                               Emit(json, "DirectIO", {{"eventNumber", platform::ArgLong(a, 0)}, {"data", data ? *data : 0}}, "");
                               return platform::S_OK;
                           }});
        SetDispatchTable(std::move(entries));
    }
};

}  // namespace

int Events(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.size() != 1) return Usage(options, "one device name is needed");
    // A negative value means no limit: without --seconds the loop below runs until the process is
    // ended from outside. The check that follows refuses negative numbers from the user, so they
    // cannot be mistaken for it.
    long seconds = -1;
    if (options.Has("seconds") && (!ParseLong(options.Get("seconds"), seconds) || seconds < 0))
        return Usage(options, "--seconds is a number of seconds");
    // Without --drawer the store decides which control is created; a name it does not know is
    // tried as a printer, and Start reports the failure.
    CPosDevice device(options.Has("drawer") || FindEntry(options.args[0]) == EntryKind::kDrawer, output);
    // Start makes this check too, but the sink is set on the client before Start, so the client
    // has to be valid already here.
    if (int rc = device.Installed()) return rc;
    auto sink = platform::ComPtr<CEventPrinter>::Attach(new CEventPrinter(output.Json()));
    // Set before Start, so that events fired while the device is opened, claimed and enabled are
    // shown too.
    device.Client().SetEventSink(sink.Get());
    if (int rc = device.Start(options.args[0])) return rc;
    // Left out in JSON mode, where a plain line would break the rule of one object a line.
    if (!output.Json()) std::cout << "watching " << options.args[0] << " (events as they arrive)\n" << std::flush;
    // The time counts from here, after the device has started. With --seconds 0 the end is already
    // reached, so the loop is skipped and the device is closed again at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    while (seconds < 0 || std::chrono::steady_clock::now() < end) platform::PumpMessages(50);
    // The device is shut down while the sink is still attached, so events fired during the
    // shutdown can still be printed; only then is the sink taken off.
    device.Finish();
    device.Client().SetEventSink(nullptr);
    return kExitOk;
}

}  // namespace tools::pos
