// The CashDrawer service object against the printer simulator: life cycle, claim attempts, enabling without
// a claim, the drawer kick, the wait for closing with its beeps, health, DirectIO and statistics.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatorTest.h"
#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/Xml.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/drawer/CashDrawer.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "tools/simulator/PrinterSimulator.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Runs CCashDrawer against a simulated printer and looks at both ends: the bytes the simulator
// received, and the result codes, properties and events the service object gives. WriteEntries
// stores the printer and drawer entries, then OpenDrawerObject or EnabledDrawer brings a drawer to
// the state a test needs. The drawer shares m_link, whose open and receiver counts show whether
// its uses are given back. Status reports arrive in their own time, so tests poll with WaitFor
// instead of reading once. ClearReceived before an operation limits the byte comparison to that
// operation.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The search resumes one byte after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". The size check in the beep test therefore also shows that the beeps did not
// overlap.
std::size_t CountOf(const Bytes& haystack, const Bytes& needle) {
    std::size_t count = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it) {
        ++count;
    }
    return count;
}

// The expected bytes come from the printer's own command set, so a change there would alter both
// sides of a comparison. For that reason some tests also compare against literal bytes.
Bytes DrawerPulse(bool pin, int on, int off) {
    Bytes bytes;
    CPrinterCommandSet(437).DrawerPulse(bytes, pin, on, off);
    return bytes;
}

/// Counts the attempts to open the link and never opens it; can raise the being-released flag on one.
class CCountingDrawer : public CCashDrawer {
public:
    using CCashDrawer::CCashDrawer;
    int m_attempts = 0;
    int m_releaseOnAttempt = -1;

protected:
    bool OpenEntryLink() override {
        // The counter is raised before the comparison, so the first attempt is number 1 and the
        // default of -1 never matches.
        if (++m_attempts == m_releaseOnAttempt) {
            SetBeingReleased();
        }
        return false;
    }
};

class CashDrawerTest : public testing::CSimulatorTest {
protected:
    CashDrawerTest() : CSimulatorTest("drawer") {}

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function. Without this wrapper
        // the set-up here would carry on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(CSimulatorTest::SetUp());
        m_control = control::CControlObject::Create();
        WriteEntries();
    }

    // The drawer entry refers to the printer entry by name, so both are written together. Tests
    // call this again with other values before they open a new drawer.
    void WriteEntries(int pinOpen = 1, int pulseOnTime = 52, const std::u16string& portName = {}) {
        WritePrinterEntry(portName);
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Printer";
        drawer.pinOpen = pinOpen;
        drawer.pulseOnTime = pulseOnTime;
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }

    std::unique_ptr<CCashDrawer> OpenDrawerObject() {
        auto drawer = std::make_unique<CCashDrawer>(*m_link);
        // This has to be EXPECT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failure the caller still gets the object.
        EXPECT_EQ(drawer->OpenService(u"CashDrawer", u"Drawer", m_control.Get()), OPOS_SUCCESS);
        return drawer;
    }

    /// Opened and enabled without a claim, with a first status report taken.
    std::unique_ptr<CCashDrawer> EnabledDrawer() {
        auto drawer = OpenDrawerObject();
        drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Setting a property returns nothing, so ResultCode is the way to learn whether enabling
        // worked. Reading it by index also resets it.
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
        // Until a report is taken, DrawerOpened holds its closed starting value and says nothing
        // about the simulator's sensor.
        EXPECT_TRUE(WaitFor([&] { return drawer->GetProperties().StatusAgeMs() < 1000; }));
        return drawer;
    }

    // The condition is tested before the clock, so one that already holds succeeds at once, and
    // one that becomes true during the last sleep still counts.
    template <typename Predicate>
    static bool WaitFor(Predicate done, std::chrono::milliseconds limit = 3s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Keeps the order in which the Control Object was called, and takes the first number of each
    // call as the status.
    std::vector<long> StatusUpdates() const {
        std::vector<long> values;
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            if (call.method == u"SOStatusUpdate" && !call.numbers.empty()) {
                values.push_back(call.numbers[0]);
            }
        }
        return values;
    }

    platform::ComPtr<control::CControlObject> m_control;
};

TEST_F(CashDrawerTest, OpenServiceNeedsTheDrawerEntryAndItsPrinterEntry) {
    CCashDrawer drawer(*m_link);
    EXPECT_EQ(drawer.OpenService(u"CashDrawer", u"NoSuchDrawer", m_control.Get()), OPOS_E_NOSERVICE);
    // There is no separate error channel here: on a closed object the getter returns the result
    // code in place of the property value.
    EXPECT_EQ(drawer.GetPropertyNumber(PIDX_Claimed), OPOS_E_CLOSED);

    common::DrawerEntry orphan;
    orphan.name = u"Orphan";
    orphan.printer = u"NoSuchPrinter";
    ASSERT_TRUE(common::SaveDrawerEntry(orphan));
    // A drawer entry whose printer entry is missing fails like a missing drawer entry. Neither
    // failure leaves the object half open, as the same object then opens normally.
    EXPECT_EQ(drawer.OpenService(u"CashDrawer", u"Orphan", m_control.Get()), OPOS_E_NOSERVICE);
    EXPECT_FALSE(drawer.GetProperties().IsOpened());

    EXPECT_EQ(drawer.OpenService(u"CashDrawer", u"Drawer", m_control.Get()), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenService(u"CashDrawer", u"Drawer", m_control.Get()), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer.GetEventInterface().GetWindowMode(), CEventInterface::kWindowModeDrawer);
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(drawer.Close(), OPOS_E_CLOSED);
}

TEST_F(CashDrawerTest, PropertiesByIndex) {
    auto drawer = OpenDrawerObject();
    struct Case {
        long index;
        long value;
    };
    const Case numbers[] = {
        {PIDX_Claimed, 0},
        {PIDX_DeviceEnabled, 0},
        {PIDX_FreezeEvents, 0},
        {PIDX_ServiceObjectVersion, 1012001},
        {PIDX_State, OPOS_S_IDLE},
        {PIDX_PowerNotify, 1},
        {PIDX_PowerState, PWR_S_UNKNOWN},
        {PIDX_CapPowerReporting, 1},
        {PIDX_CapStatisticsReporting, 1},
        {PIDX_CapUpdateStatistics, 0},
        {PIDX_CapCompareFirmwareVersion, 0},
        {PIDX_CapUpdateFirmware, 0},
        {PIDXCash_CapStatus, 1},
        {PIDXCash_CapStatusMultiDrawerDetect, 0},
    };
    for (const Case& c : numbers) {
        // Starting each round from an error makes the later ResultCode check meaningful: success
        // there shows that the read itself reset the code.
        drawer->SetPropertyString(0, u"");  // leaves ResultCode 106 behind
        EXPECT_EQ(drawer->GetPropertyNumber(c.index), c.value) << c.index;
        EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_SUCCESS) << c.index;
    }
    // DataEventEnabled is no drawer property.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_DataEventEnabled), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_E_ILLEGAL);
    // ResultCode is read before it is reset; DrawerOpened leaves it alone.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDXCash_DrawerOpened), 0);
    // Two reads in a row show the order: the first returns the error left by DataEventEnabled and
    // clears it, the second finds success.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);

    EXPECT_EQ(drawer->GetPropertyString(PIDX_DeviceDescription), u"Tarnwick OPOS CashDrawer");
    EXPECT_EQ(drawer->GetPropertyString(PIDX_DeviceName), u"Tarnwick.OPOS.KT5500CD");
    EXPECT_EQ(drawer->GetPropertyString(PIDX_ServiceObjectDescription), u"1012001");
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_SUCCESS);
    // A string getter cannot return a result code, so an unknown index gives this fixed text and
    // the reason goes to ResultCode.
    EXPECT_EQ(drawer->GetPropertyString(8001), u"[Error]");
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_E_ILLEGAL);

    drawer->SetPropertyNumber(PIDX_PowerNotify, 0);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_PowerNotify), 0);
    drawer->SetPropertyNumber(PIDX_AutoDisable, 1);
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_E_FAILURE);
    drawer->SetPropertyNumber(PIDX_FreezeEvents, 1);
    EXPECT_TRUE(drawer->GetEventInterface().IsFrozen());
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_FreezeEvents), 1);
    EXPECT_EQ(drawer->COFreezeEvents(false), OPOS_SUCCESS);
    EXPECT_FALSE(drawer->GetEventInterface().IsFrozen());
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_FreezeEvents), 1);  // COFreezeEvents leaves the property

    long result = 0;
    EXPECT_EQ(drawer->CompareFirmwareVersion(u"f", &result), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->ResetStatistics(u""), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->UpdateStatistics(u""), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->UpdateFirmware(u""), OPOS_E_ILLEGAL);

    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    drawer->SetPropertyNumber(PIDX_PowerNotify, 1);
    // PowerNotify may only change while the device is disabled. The same kind of write worked
    // earlier in this test, before enabling.
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_E_ILLEGAL);
    // An enabled drawer reads back as 4, not as the 1 that was written, so comparing the property
    // with 1 would fail.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_DeviceEnabled), 4);
}

TEST_F(CashDrawerTest, ClaimTriesAsTheTimeoutAllows) {
    struct Case {
        long timeout;
        int attempts;
        long result;
        int releaseOnAttempt;
    };
    // A positive timeout buys one attempt for each full 100 ms: 50 gives none, 250 gives two and
    // 1000 gives ten. Zero means a single attempt, -1 means no limit, and anything lower is
    // illegal and tries nothing. The last two cases that release show that the flag ends both an
    // endless claim, on attempt 3, and a timed one, on attempt 2 of 10.
    const Case cases[] = {
        {0, 1, OPOS_E_FAILURE, -1},     {50, 0, OPOS_E_FAILURE, -1}, {250, 2, OPOS_E_FAILURE, -1},
        {1000, 10, OPOS_E_FAILURE, -1}, {-2, 0, OPOS_E_ILLEGAL, -1}, {-1, 3, OPOS_E_FAILURE, 3},
        {1000, 2, OPOS_E_FAILURE, 2},
    };
    for (const Case& c : cases) {
        CCountingDrawer drawer(*m_link);
        ASSERT_EQ(drawer.OpenService(u"CashDrawer", u"Drawer", m_control.Get()), OPOS_SUCCESS);
        drawer.m_releaseOnAttempt = c.releaseOnAttempt;
        EXPECT_EQ(drawer.Claim(c.timeout), c.result) << c.timeout;
        EXPECT_EQ(drawer.m_attempts, c.attempts) << c.timeout;
        EXPECT_FALSE(drawer.GetProperties().IsClaimed());
        // A claim that failed must not count as a use, or a later release would give back
        // something the drawer never took.
        EXPECT_EQ(drawer.GetLinkUses(), 0);
    }
    CCountingDrawer drawer(*m_link);
    ASSERT_EQ(drawer.OpenService(u"CashDrawer", u"Drawer", m_control.Get()), OPOS_SUCCESS);
    drawer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // Enabling without a claim has no timeout to go by, so it makes a fixed number of attempts.
    EXPECT_EQ(drawer.m_attempts, CCashDrawer::kEnableTries);
    EXPECT_EQ(drawer.GetProperties().GetResultCode(), OPOS_E_FAILURE);
    EXPECT_EQ(drawer.GetPropertyNumber(PIDX_DeviceEnabled), 0);
    // The failed enabling must leave no receiver registered, since the link outlives this drawer
    // and would go on holding it.
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);
}

TEST_F(CashDrawerTest, ClaimAndEnablingEachHoldOneUseOfTheLinkAndGiveItBack) {
    auto drawer = OpenDrawerObject();
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(m_link->GetOpenCount(), 1);
    EXPECT_EQ(m_link->GetReceiverCount(), 1u);
    EXPECT_TRUE(m_link->IsPolling());
    // The power state stays unknown even with the link open and polling.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_PowerState), PWR_S_UNKNOWN);

    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 0);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    // The drawer held the last use, so giving it back closes the port as well.
    EXPECT_FALSE(m_link->IsPortOpen());
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);
    // Disabling again must not give back a use the drawer does not hold.
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 0);
    EXPECT_EQ(m_link->GetOpenCount(), 0);

    // Enabled first, then claimed: Release gives back both uses.
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_EQ(drawer->Claim(0), OPOS_SUCCESS);
    EXPECT_EQ(drawer->Claim(0), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_link->GetOpenCount(), 2);
    // The receiver belongs to enabling, not to the claim: the claim raised the open count to 2 but
    // left one receiver.
    EXPECT_EQ(m_link->GetReceiverCount(), 1u);
    EXPECT_EQ(drawer->Release(), OPOS_SUCCESS);
    EXPECT_EQ(drawer->Release(), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);
    // Release also disables the device, which is why both uses were gone above.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_DeviceEnabled), 0);

    // Claimed and enabled, then closed.
    EXPECT_EQ(drawer->Claim(100), OPOS_SUCCESS);
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // The order matters to the count. Enabling after a claim adds no second use, so it stays at 1,
    // whereas enabling first and claiming afterwards gave 2. Code that gives uses back has to cope
    // with both.
    EXPECT_EQ(m_link->GetOpenCount(), 1);
    EXPECT_EQ(drawer->Close(), OPOS_SUCCESS);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);

    // A closed drawer cannot be enabled; destruction gives back what an enabled drawer holds.
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_EQ(drawer->GetProperties().GetResultCode(), OPOS_E_CLOSED);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    auto other = EnabledDrawer();
    EXPECT_EQ(m_link->GetOpenCount(), 1);
    // No Close or disabling comes first here, so the destructor alone has to give the use back.
    other.reset();
    EXPECT_EQ(m_link->GetOpenCount(), 0);
}

TEST_F(CashDrawerTest, StateChecksOfTheDrawerOperations) {
    auto drawer = OpenDrawerObject();
    EXPECT_EQ(drawer->OpenDrawer(), OPOS_E_DISABLED);
    // The drawer operations check for enabling only; no claim is made anywhere in this test.
    EXPECT_EQ(drawer->WaitForDrawerClose(0, 0, 0, 0), OPOS_E_DISABLED);
    EXPECT_EQ(drawer->CheckHealth(1), OPOS_E_DISABLED);
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    std::u16string text = u"x";
    // DirectIO and statistics need the claim.
    EXPECT_EQ(drawer->DirectIO(0, nullptr, &text), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(drawer->RetrieveStatistics(&text), OPOS_E_NOTCLAIMED);
    // A refused call must leave the caller's text alone.
    EXPECT_EQ(text, u"x");
    drawer->Close();
    CCashDrawer closed(*m_link);
    // On an object that was never opened these operations answer OPOS_E_ILLEGAL, not the
    // OPOS_E_CLOSED that Close and the property access use.
    EXPECT_EQ(closed.OpenDrawer(), OPOS_E_ILLEGAL);
    EXPECT_EQ(closed.DirectIO(1, nullptr, nullptr), OPOS_E_ILLEGAL);
}

TEST_F(CashDrawerTest, OpenDrawerKicksWithThePulseLowByteAndDrawerOpenedFollowsTheSensor) {
    for (int pinOpen : {1, 0}) {
        SCOPED_TRACE(pinOpen);
        WriteEntries(pinOpen, 0x12C);  // 300: only the low byte 0x2C is sent
        // The simulator and the Control Object serve both passes, so sensor, received bytes and
        // recorded calls are reset before the next drawer is enabled.
        m_printer->SetDrawerOpen(false);
        m_printer->ClearReceived();
        m_control->ClearCalls();
        auto drawer = EnabledDrawer();
        // PinOpen 0: the low sensor level means open.
        const long openAtLow = pinOpen == 0 ? 1 : 0;
        EXPECT_EQ(drawer->GetPropertyNumber(PIDXCash_DrawerOpened), openAtLow);

        EXPECT_EQ(drawer->OpenDrawer(), OPOS_SUCCESS);
        // OpenDrawer sets the property itself, so it reads 1 here for both PinOpen meanings. The
        // sensor reports correct it afterwards.
        EXPECT_EQ(drawer->GetPropertyNumber(PIDXCash_DrawerOpened), 1);
        Bytes kick;
        CPrinterCommandSet(437).DrawerOpen(kick, 0x2C);
        // Compares the command set's output with literal bytes, because the expected kick was
        // built by the same class the drawer uses. The 0x2C in the middle is the pulse time, 300
        // cut down to 44.
        EXPECT_TRUE(Contains(kick, Bytes{0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x76, 0x2C, 0x1D, 0xF9, 0x1F, 0x31}));
        EXPECT_TRUE(m_printer->WaitForData(kick.size(), 2s));
        EXPECT_EQ(m_printer->DataBytes(), kick);
        EXPECT_TRUE(m_printer->State().drawerOpen);

        // The sensor is high now: open for PinOpen 1, closed for PinOpen 0.
        EXPECT_TRUE(WaitFor([&] { return drawer->GetPropertyNumber(PIDXCash_DrawerOpened) == pinOpen; }));
        m_printer->SetDrawerOpen(false);
        EXPECT_TRUE(WaitFor([&] { return drawer->GetPropertyNumber(PIDXCash_DrawerOpened) == openAtLow; }));

        // With PinOpen 1 the kick itself raises no event, since OpenDrawer had already set the
        // property, so only the closing shows. With PinOpen 0 the first low report opens, the
        // kick's high level closes and the final low level opens again.
        const std::vector<long> expected =
            pinOpen == 1 ? std::vector<long>{CASH_SUE_DRAWERCLOSED}
                         : std::vector<long>{CASH_SUE_DRAWEROPEN, CASH_SUE_DRAWERCLOSED, CASH_SUE_DRAWEROPEN};
        EXPECT_TRUE(m_control->PumpUntil(expected.size(), 3000));
        EXPECT_EQ(StatusUpdates(), expected);
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            // Pumping must deliver the callbacks on the thread that pumps, whichever thread took
            // the status report.
            EXPECT_EQ(call.threadId, platform::GetCurrentThreadId());
        }
    }
}

TEST_F(CashDrawerTest, WaitOnAClosedDrawerSendsOnlyTheClosingPulse) {
    auto drawer = EnabledDrawer();
    m_printer->ClearReceived();
    EXPECT_EQ(drawer->WaitForDrawerClose(0, 1000, 200, 300), OPOS_SUCCESS);
    // The last argument of the wait, 300, becomes the off time of the closing pulse, while the on
    // time is 10 whatever beep duration was asked for. Using 200 and 300 keeps the two arguments
    // apart.
    const Bytes last = DrawerPulse(false, 10, 300);
    EXPECT_TRUE(m_printer->WaitForData(last.size(), 2s));
    EXPECT_EQ(m_printer->DataBytes(), last);
}

TEST_F(CashDrawerTest, WaitBeepsAfterTheTimeoutUntilTheDrawerIsClosed) {
    auto drawer = EnabledDrawer();
    // The simulated drawer closes by itself, so the wait can run on the test's own thread. The 900
    // ms leave room for the 200 ms timeout and several beeps after it.
    m_printer->SetDrawerAutoClose(900ms);
    ASSERT_EQ(drawer->OpenDrawer(), OPOS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return drawer->GetProperties().StatusAgeMs() < 1000; }));
    m_printer->ClearReceived();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(drawer->WaitForDrawerClose(200, 1000, 100, 100), OPOS_SUCCESS);
    // The lower bound is well under 900 ms because part of that time has passed before the clock
    // starts.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_FALSE(m_printer->State().drawerOpen);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDXCash_DrawerOpened), 0);

    const Bytes beep = DrawerPulse(true, 100, 100);
    const Bytes last = DrawerPulse(false, 10, 100);
    EXPECT_TRUE(Contains(beep, Bytes{0x1B, 0x28, 0x41, 0x04, 0x00, 0x31, 0x64, 0x00, 0x31}));
    // The closing pulse is the last thing sent.
    ASSERT_TRUE(WaitFor([&] {
        const Bytes received = m_printer->DataBytes();
        // The size test must come first: std::equal with three iterators would read past the front
        // of a shorter buffer. Walking both backwards compares the tails.
        return received.size() >= last.size() && std::equal(last.rbegin(), last.rend(), received.rbegin());
    }));
    const Bytes data = m_printer->DataBytes();
    // Nothing but whole beeps, then the closing pulse.
    const std::size_t beeps = CountOf(data, beep);
    EXPECT_GE(beeps, 2u);
    // An exact total rules out a cut-off beep or stray bytes, which a search for the beep alone
    // would miss.
    EXPECT_EQ(data.size(), beeps * beep.size() + last.size());
}

TEST_F(CashDrawerTest, AWaitEndedByReleaseDisableOrCloseStillSendsTheClosingPulse) {
    struct Case {
        const char* name;
        bool claim;
        long expected;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*end)(CCashDrawer&);
    };
    const Case cases[] = {
        {"release", true, OPOS_E_DISABLED, [](CCashDrawer& d) { d.Release(); }},
        {"disable", false, OPOS_E_DISABLED, [](CCashDrawer& d) { d.SetPropertyNumber(PIDX_DeviceEnabled, 0); }},
        {"close", true, OPOS_E_DISABLED, [](CCashDrawer& d) { d.Close(); }},
    };
    const Bytes beep = DrawerPulse(true, 100, 100);
    const Bytes last = DrawerPulse(false, 10, 100);
    for (const Case& c : cases) {
        m_printer->SetDrawerOpen(true);
        auto drawer = EnabledDrawer();
        if (c.claim) {
            ASSERT_EQ(drawer->Claim(0), OPOS_SUCCESS) << c.name;
        }
        // The wait must start with the drawer known to be open; on a closed one it would return at
        // once, with nothing left to interrupt.
        ASSERT_TRUE(WaitFor([&] { return drawer->GetPropertyNumber(PIDXCash_DrawerOpened) == 1; })) << c.name;
        m_printer->ClearReceived();
        long result = -1;
        // A beep timeout of 0 starts the beeps at once. The thread writes result, which is read
        // only after join, so it needs no lock.
        std::thread waiter([&] { result = drawer->WaitForDrawerClose(0, 0, 100, 100); });
        // Seeing a beep proves that the waiter is inside its loop. Ending the use earlier could
        // hit the state check at the start instead and test something else.
        EXPECT_TRUE(WaitFor([&] { return Contains(m_printer->DataBytes(), beep); })) << c.name;
        c.end(*drawer);
        waiter.join();
        EXPECT_EQ(result, c.expected) << c.name;
        // The closing pulse went out before the link was given back, and is the last thing sent.
        EXPECT_TRUE(WaitFor([&] {
            const Bytes received = m_printer->DataBytes();
            return received.size() >= last.size() && std::equal(last.rbegin(), last.rend(), received.rbegin());
        })) << c.name;
        // The old drawer is gone before the sensor changes, so the change cannot reach it and the
        // next case begins with its own object.
        drawer.reset();
        m_printer->SetDrawerOpen(false);
    }
}

TEST_F(CashDrawerTest, WaitFailsWhenNoStatusReportIsFresh) {
    auto drawer = EnabledDrawer();
    drawer->SetStatusTiming({1, 4, 20});
    m_printer->SetReplyMode(sim::ReplyMode::Silent);
    // This marks the drawer as open although no report can confirm it, so the wait cannot finish
    // through the closed state.
    ASSERT_EQ(drawer->OpenDrawer(), OPOS_SUCCESS);
    m_printer->ClearReceived();
    EXPECT_EQ(drawer->WaitForDrawerClose(0, 0, 100, 100), OPOS_E_FAILURE);
    // Gives a wrongly sent beep time to reach the simulator before the buffer is checked for being
    // empty.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(m_printer->DataBytes().empty());  // no beep before a fresh report

    // Reports that stop while the drawer is open end the wait too.
    m_printer->SetReplyMode(sim::ReplyMode::Normal);
    m_printer->SetDrawerOpen(true);
    ASSERT_TRUE(WaitFor([&] { return drawer->GetProperties().StatusAgeMs() < 300; }));
    ASSERT_TRUE(WaitFor([&] { return drawer->GetPropertyNumber(PIDXCash_DrawerOpened) == 1; }));
    m_printer->SetReplyMode(sim::ReplyMode::Silent);
    const auto start = std::chrono::steady_clock::now();
    // The beep timeout of 60000 is far beyond the 3 s limit below, so an early return can only
    // come from the missing reports.
    EXPECT_EQ(drawer->WaitForDrawerClose(60000, 0, 100, 100), OPOS_E_FAILURE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(CashDrawerTest, CheckHealthTexts) {
    struct Case {
        int pinOpen;
        bool sensorHigh;
        const char16_t* text;
    };
    // The same sensor level gives opposite texts for the two PinOpen values, so the text has to
    // follow DrawerOpened and not the raw level.
    const Case cases[] = {
        {1, true, u"Internal Heath Check: OPEN DRAWER"},
        {1, false, u"Internal Heath Check: CLOSE DRAWER"},
        {0, true, u"Internal Heath Check: CLOSE DRAWER"},
        {0, false, u"Internal Heath Check: OPEN DRAWER"},
    };
    for (const Case& c : cases) {
        WriteEntries(c.pinOpen);
        m_printer->SetDrawerOpen(c.sensorHigh);
        auto drawer = EnabledDrawer();
        ASSERT_EQ(m_link->PollStatus(nullptr), 1);
        EXPECT_EQ(drawer->CheckHealth(1), OPOS_SUCCESS);
        EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), c.text);
    }
    auto drawer = EnabledDrawer();
    struct Level {
        long level;
        const char16_t* text;
    };
    const Level levels[] = {
        {2, u"External Heath Check: check health level not supported."},
        {3, u"Interactive Heath Check: check health level not supported."},
        {4, u"Check health level nonexistent."},
        {0, u"Check health level nonexistent."},
    };
    for (const Level& l : levels) {
        // The text is set even though the call is refused, so an application can show why.
        EXPECT_EQ(drawer->CheckHealth(l.level), OPOS_E_ILLEGAL);
        EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), l.text);
    }
}

TEST_F(CashDrawerTest, DirectIOAndStatistics) {
    auto drawer = OpenDrawerObject();
    ASSERT_EQ(drawer->Claim(0), OPOS_SUCCESS);
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    m_printer->SetFirmware(0x9A);
    m_printer->SetVersionByte(0x23);
    ASSERT_TRUE(WaitFor([&] {
        std::uint8_t status[5] = {};
        m_link->GetStatusBytes(status);
        // The statistics are built from the latest status bytes, so both new values must have
        // reached the link first. Otherwise the check below could see an older report.
        return status[0] == 0x9A && status[4] == 0x23;
    }));
    m_printer->ClearReceived();

    std::u16string text = u"Hello drawer\n";
    long data = 7;
    EXPECT_EQ(drawer->DirectIO(0, &data, &text), OPOS_SUCCESS);
    EXPECT_TRUE(m_printer->WaitForData(13, 2s));
    // Each UTF-16 unit is narrowed to one byte, which matches here because the text is plain
    // ASCII: 13 characters, 13 bytes.
    EXPECT_EQ(m_printer->DataBytes(), Bytes(text.begin(), text.end()));
    // Command 0 accepts a null text and still succeeds, so the pointer must be tested before it is
    // used.
    EXPECT_EQ(drawer->DirectIO(0, &data, nullptr), OPOS_SUCCESS);
    EXPECT_EQ(drawer->DirectIO(1, &data, &text), OPOS_SUCCESS);
    EXPECT_EQ(drawer->DirectIO(2, &data, &text), OPOS_E_ILLEGAL);
    EXPECT_EQ(data, 7);

    std::u16string statistics = u"<ignored/>";
    EXPECT_EQ(drawer->RetrieveStatistics(&statistics), OPOS_SUCCESS);
    auto doc = platform::CreateXmlDocument();
    ASSERT_TRUE(doc->Parse(statistics)) << platform::Utf16ToUtf8(doc->Error());
    const platform::XmlElement* equipment = doc->Root()->Child(u"Equipment");
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(equipment->Child(u"DeviceCategory")->Attribute(u"UPOS"), u"CashDrawer");
    EXPECT_EQ(equipment->Child(u"ModelName")->text, u"Corvelle Cash Drawer");
    // 0x23 in the fifth byte gives 2.3; reading the first byte, 0x9A, would give "1.:" instead.
    EXPECT_EQ(equipment->Child(u"FirmwareRevision")->text, u"2.3");  // the fifth byte, not the first
    EXPECT_EQ(equipment->Child(u"Interface")->text, u"RJ-12");
}

}  // namespace
}  // namespace svc
