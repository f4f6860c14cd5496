// The cash drawer part of the demo: open the drawer after the receipt and wait until it is closed.
#include "tools/demo/DrawerDemo.h"

#include <chrono>
#include <cstdio>

#include "common/config/DeviceEntry.h"
#include "control/ControlClient.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "tools/simulator/PrinterSimulator.h"

namespace demo {
namespace {

/// How long the simulated drawer stays open before it closes by itself.
constexpr std::chrono::milliseconds kAutoClose{1500};

// Returns whether the code was OPOS_SUCCESS, so a caller can print a step and decide on it in one
// expression. The name is padded to 40 characters to line up with the DrawerOpened lines, which
// are printed without this helper.
bool Step(const char* what, long code) {
    std::printf("  %-40s %ld%s\n", what, code, code == svc::OPOS_SUCCESS ? "" : "   FAILED");
    return code == svc::OPOS_SUCCESS;
}

// Any value other than the two drawer codes is labelled a power state, so a further drawer status
// would need its own case here.
const char* EventName(long value) {
    switch (value) {
        case svc::CASH_SUE_DRAWEROPEN:
            return "CASH_SUE_DRAWEROPEN";
        case svc::CASH_SUE_DRAWERCLOSED:
            return "CASH_SUE_DRAWERCLOSED";
        default:
            return "power state";
    }
}

}  // namespace

bool RunDrawerDemo(const std::u16string& printerLdn, sim::CPrinterSimulator& simulator) {
    common::DrawerEntry entry;
    entry.name = u"DemoDrawer";
    entry.printer = printerLdn;
    entry.pinOpen = 0;  // the default: a low sensor is an open drawer, as the simulated printer reads it
    entry.pulseOnTime = 100;
    // The entry has to be stored before Open, which is given nothing but its name. It is not
    // removed at the end of the demo.
    if (!common::SaveDrawerEntry(entry)) {
        std::fputs("trw-demo: cannot write the drawer entry\n", stderr);
        return false;
    }
    // Nothing else in this function closes the drawer. At 1500 ms it closes well after the 500 ms
    // beep timeout passed to WaitForDrawerClose, so the wait gets as far as its beeps.
    simulator.SetDrawerAutoClose(kAutoClose);

    // PinOpen and PulseOnTime are fixed text here; change them together with the entry's fields
    // above.
    std::printf("\nCash drawer \"DemoDrawer\" on printer \"%s\" (PinOpen 0, PulseOnTime 100):\n",
                platform::Utf16ToUtf8(printerLdn).c_str());
    bool ok = true;
    control::CControlClient drawer = control::CControlClient::CashDrawer();
    if (!drawer.IsValid()) {
        std::fprintf(stderr, "trw-demo: the CashDrawer Control Object cannot be created: %s\n",
                     drawer.CreationError().c_str());
        return false;
    }
    platform::ComPtr<control::CEventRecorder> events = control::CEventRecorder::Create();
    // The sink is attached before Open, so that events from the first steps are recorded too.
    drawer.SetEventSink(events.Get());
    platform::BStr ldn(entry.name);
    ok = Step("Open", drawer.Call(u"Open", {platform::MakeVariantBstr(ldn.Get())}));
    if (ok) {
        drawer.SetBool(u"DeviceEnabled", true);
        // Assigning a property is judged by reading ResultCode straight afterwards, before another
        // call can replace it.
        ok = Step("DeviceEnabled := true (no claim)", drawer.GetNumber(u"ResultCode"));
        if (ok) {
            events->PumpUntil(1, 400);  // the first status reports
            drawer.Call(u"OpenDrawer");
            ok = Step("OpenDrawer", drawer.GetNumber(u"ResultCode")) && ok;
            std::printf("  %-40s %d\n", "DrawerOpened", drawer.GetBool(u"DrawerOpened") ? 1 : 0);
            const auto start = std::chrono::steady_clock::now();
            // Beep timeout 500 ms, frequency 1000 Hz, beep duration 100 ms, pause between beeps
            // 300 ms.
            drawer.Call(u"WaitForDrawerClose", {platform::MakeVariantLong(500), platform::MakeVariantLong(1000),
                                                platform::MakeVariantLong(100), platform::MakeVariantLong(300)});
            // Step stands left of && so that it runs and prints even when OpenDrawer has failed;
            // the earlier failure still keeps ok false.
            ok = Step("WaitForDrawerClose(500, 1000, 100, 300)", drawer.GetNumber(u"ResultCode")) && ok;
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            std::printf("  %-40s %d (after %lld ms)\n", "DrawerOpened", drawer.GetBool(u"DrawerOpened") ? 1 : 0,
                        static_cast<long long>(waited.count()));
            drawer.SetBool(u"DeviceEnabled", false);
        }
        // The events reach the application while it pumps its messages.
        events->PumpUntil(events->Count() + 8, 300);
        // Runs after a failed enable as well, since Open succeeded. It comes after the pumping, so
        // late events arrive while the control is still open.
        Step("Close", drawer.Call(u"Close"));
    }
    std::puts("  Drawer events received by the application:");
    for (const control::ControlEvent& event : events->Events()) {
        // The check for an empty list protects numbers[0] below.
        if (event.name == u"StatusUpdateEvent" && !event.numbers.empty()) {
            std::printf("    StatusUpdate %ld %s\n", event.numbers[0], EventName(event.numbers[0]));
        }
    }
    return ok;
}

}  // namespace demo
