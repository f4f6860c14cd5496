// The cash drawer part of the demo: open the drawer after the receipt and wait until it is closed.
#include "tools/demo/DrawerDemo.h"

#include <chrono>
#include <cstdio>

#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/drawer/CashDrawer.h"
#include "tools/simulator/PrinterSimulator.h"

namespace demo {
namespace {

/// How long the simulated drawer stays open before it closes by itself.
constexpr std::chrono::milliseconds kAutoClose{1500};

bool Step(const char* what, long code) {
    std::printf("  %-40s %ld%s\n", what, code, code == svc::OPOS_SUCCESS ? "" : "   FAILED");
    return code == svc::OPOS_SUCCESS;
}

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
    entry.pinOpen = 1;  // the simulated sensor reads high while the drawer is open
    entry.pulseOnTime = 100;
    if (!common::SaveDrawerEntry(entry)) {
        std::fputs("trw-demo: cannot write the drawer entry\n", stderr);
        return false;
    }
    simulator.SetDrawerAutoClose(kAutoClose);

    std::printf("\nCash drawer \"DemoDrawer\" on printer \"%s\" (PinOpen 1, PulseOnTime 100):\n",
                platform::Utf16ToUtf8(printerLdn).c_str());
    bool ok = true;
    platform::ComPtr<control::CControlObject> controlObject = control::CControlObject::Create();
    {
        svc::CCashDrawer drawer;
        ok = Step("OpenService", drawer.OpenService(u"CashDrawer", entry.name, controlObject.Get()));
        if (ok) {
            drawer.SetPropertyNumber(svc::PIDX_DeviceEnabled, 1);
            ok = Step("DeviceEnabled := 1 (no claim)", drawer.GetPropertyNumber(svc::PIDX_ResultCode));
            if (ok) {
                controlObject->PumpUntil(1, 400);  // the first status reports
                ok = Step("OpenDrawer", drawer.OpenDrawer()) && ok;
                std::printf("  %-40s %ld\n", "DrawerOpened",
                            drawer.GetPropertyNumber(svc::PIDXCash_DrawerOpened));
                const auto start = std::chrono::steady_clock::now();
                ok = Step("WaitForDrawerClose(500, 1000, 100, 300)",
                          drawer.WaitForDrawerClose(500, 1000, 100, 300)) &&
                     ok;
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
                std::printf("  %-40s %ld (after %lld ms)\n", "DrawerOpened",
                            drawer.GetPropertyNumber(svc::PIDXCash_DrawerOpened),
                            static_cast<long long>(waited.count()));
                drawer.SetPropertyNumber(svc::PIDX_DeviceEnabled, 0);
            }
            // The events reach the application while it pumps its messages.
            controlObject->PumpUntil(controlObject->GetCallCount() + 8, 300);
            Step("Close", drawer.Close());
        }
    }
    std::puts("  Drawer events received by the application:");
    for (const control::CallbackCall& call : controlObject->GetCalls()) {
        if (call.method == u"SOStatusUpdate" && !call.numbers.empty()) {
            std::printf("    StatusUpdate %ld %s\n", call.numbers[0], EventName(call.numbers[0]));
        }
    }
    return ok;
}

}  // namespace demo
