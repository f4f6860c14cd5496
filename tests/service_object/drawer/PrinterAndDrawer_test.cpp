// The printer and a cash drawer in one process: one printer link, one status thread, and output that does
// not interleave.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatorTest.h"
#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/drawer/CashDrawer.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Puts a printer and a cash drawer on one link in one process and checks that they do not disturb
// each other. The drawer waits for closing and beeps on the test's thread while a second thread
// sends a receipt in pieces under the link's command lock. Afterwards the received bytes show
// whether the receipt stayed whole, the two Control Objects show where the events went, and the
// link's counts show that closing the drawer leaves the printer's use in place.
class PrinterAndDrawer : public testing::CSimulatorTest {
protected:
    PrinterAndDrawer() : CSimulatorTest("drawer") {}
};

TEST_F(PrinterAndDrawer, ShareTheLinkAndAReceiptArrivesWholeWhileTheDrawerBeeps) {
    WritePrinterEntry();
    common::DrawerEntry drawerEntry;
    drawerEntry.name = u"Drawer";
    drawerEntry.printer = u"Printer";
    drawerEntry.pinOpen = 1;
    ASSERT_TRUE(common::SaveDrawerEntry(drawerEntry));

    sim::CPrinterSimulator& simulator = *m_printer;
    CVX6100DLL& link = *m_link;
    auto printerControl = control::CControlObject::Create();
    auto drawerControl = control::CControlObject::Create();
    CCorvellePOSPrinter printer(link);
    CCashDrawer drawer(link);
    ASSERT_EQ(printer.OpenService(u"POSPrinter", u"Printer", printerControl.Get()), OPOS_SUCCESS);
    ASSERT_EQ(drawer.OpenService(u"CashDrawer", u"Drawer", drawerControl.Get()), OPOS_SUCCESS);
    ASSERT_EQ(printer.Claim(1000), OPOS_SUCCESS);
    printer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    drawer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    ASSERT_EQ(drawer.GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    // One use belongs to the printer, which was claimed and then enabled, and the other to the
    // drawer, which is only enabled.
    EXPECT_EQ(link.GetOpenCount(), 2);
    EXPECT_EQ(link.GetReceiverCount(), 2u);

    simulator.SetDrawerAutoClose(1200ms);
    ASSERT_EQ(drawer.OpenDrawer(), OPOS_SUCCESS);
    // Drops the kick, so what follows is beeps, receipt and closing pulse.
    simulator.ClearReceived();

    // The printer's output thread writes a receipt in pieces under the command lock, as the model does,
    // while the drawer beeps.
    Bytes receipt;
    for (int line = 0; line < 40; ++line) {
        const std::string text = "Receipt line " + std::to_string(line) + " ..........................\n";
        receipt.insert(receipt.end(), text.begin(), text.end());
    }
    std::thread output([&] {
        // The delay lets the drawer start beeping first, so the receipt has to compete for the
        // link.
        std::this_thread::sleep_for(300ms);
        // The lock is held across all the pieces. Taken for each piece instead, it would let a
        // beep in during the 5 ms pauses.
        link.LockCommand();
        for (std::size_t at = 0; at < receipt.size(); at += 64) {
            const std::size_t n = std::min<std::size_t>(64, receipt.size() - at);
            EXPECT_TRUE(link.SendData(receipt.data() + at, static_cast<int>(n)));
            std::this_thread::sleep_for(5ms);
        }
        link.UnlockCommand();
    });
    EXPECT_EQ(drawer.WaitForDrawerClose(0, 1000, 100, 100), OPOS_SUCCESS);
    output.join();

    Bytes beep;
    CPrinterCommandSet(437).DrawerPulse(beep, true, 100, 100);
    // Waits for the receipt and at least two beeps, so the searches below do not run on half the
    // data.
    ASSERT_TRUE(simulator.WaitForData(receipt.size() + 2 * beep.size(), 2s));
    const Bytes data = simulator.DataBytes();
    // The search needs the receipt as one unbroken run, so a single foreign byte inside it fails
    // the test.
    EXPECT_NE(std::search(data.begin(), data.end(), receipt.begin(), receipt.end()), data.end())
        << "the receipt was broken up";
    EXPECT_NE(std::search(data.begin(), data.end(), beep.begin(), beep.end()), data.end());

    // The drawer's events went to the drawer's Control Object only.
    EXPECT_TRUE(drawerControl->PumpUntil(1, 2000));
    for (const control::CallbackCall& call : drawerControl->GetCalls()) {
        EXPECT_EQ(call.method, u"SOStatusUpdate");
        EXPECT_LE(call.numbers.at(0), CASH_SUE_DRAWEROPEN);
    }
    // The count of 100 is not expected to be reached. The call just pumps for up to 100 ms so that
    // a wrongly delivered event would show.
    printerControl->PumpUntil(100, 100);
    for (const control::CallbackCall& call : printerControl->GetCalls()) {
        // The drawer's open and closed codes lie below the first printer code, so either of them
        // arriving here would fail.
        EXPECT_GE(call.numbers.at(0), PTR_SUE_COVER_OPEN);
    }

    // The drawer gives back its use of the link and the printer keeps working on it.
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(link.GetOpenCount(), 1);
    EXPECT_EQ(link.GetReceiverCount(), 1u);
    EXPECT_TRUE(link.IsPolling());
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(link.GetOpenCount(), 0);
}

}  // namespace
}  // namespace svc
