// The printer model's Claim and Release on the printer link over the simulated printer, and the status
// reports that reach the application.
#include "service_object/model/CorvellePOSPrinter.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"

namespace svc {
namespace {

using namespace std::chrono_literals;

// Exercises claiming, status events and teardown of the printer model against a simulated printer.
// A test writes a configuration entry, opens the printer, then claims it. The link, shared through
// the fixture, is judged by its open count, receiver count and polling flag. These must return to
// zero or false however the claim ends: by release, close, destruction or failure. Events arrive
// only while the test's thread pumps messages, so event checks go through the fixture's pumping
// helper.
class CorvellePOSPrinterTest : public testing::ModelTest {
protected:
    /// The cover and paper events (power reports left out), pumping until there are count or 3 s passed.
    std::vector<long> PumpPrinterEvents(std::size_t count) {
        std::vector<long> events;
        const auto until = std::chrono::steady_clock::now() + 3s;
        for (;;) {
            events.clear();
            // StatusUpdates gives the history so far, so the filtered list is rebuilt from empty
            // on each pass; appending to the previous pass would count events twice.
            for (long value : StatusUpdates()) {
                if (value < PWR_S_UNKNOWN) events.push_back(value);
            }
            // On timeout the short list is returned as it is, and the caller's comparison fails
            // showing which events did arrive.
            if (events.size() >= count || std::chrono::steady_clock::now() > until) return events;
            // Waits for just one more callback, and only briefly, so the deadline above is looked
            // at again even when nothing comes.
            m_control->PumpUntil(m_control->GetCallCount() + 1, 50);
        }
    }
};

TEST_F(CorvellePOSPrinterTest, ClaimOpensTheLinkPollsAndReleaseGivesItBack) {
    WritePrinterEntry();
    auto printer = OpenPrinter();
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    EXPECT_TRUE(printer->GetProperties().IsClaimed());
    EXPECT_EQ(printer->GetProperties().GetResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(m_link->GetOpenCount(), 1);
    EXPECT_TRUE(m_link->IsPolling());
    EXPECT_EQ(m_link->GetReceiverCount(), 1u);
    // Claim returned after the first status delivery.
    EXPECT_GE(m_printer->StatusRequestCount(), 1u);
    EXPECT_EQ(m_link->GetLastStatus(), m_printer->StatusBytes());

    // A second claim by the holder is refused and must not open the link again, or the single
    // Release below would leave it open.
    EXPECT_EQ(printer->Claim(0), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_link->GetOpenCount(), 1);

    EXPECT_EQ(printer->Release(), OPOS_SUCCESS);
    EXPECT_FALSE(printer->GetProperties().IsClaimed());
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    EXPECT_FALSE(m_link->IsPortOpen());
    EXPECT_FALSE(m_link->IsPolling());
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);
    EXPECT_FALSE(printer->HoldsClaimLock());
    EXPECT_EQ(printer->Release(), OPOS_E_NOTCLAIMED);
}

TEST_F(CorvellePOSPrinterTest, MissingPortFailsTheWholeClaimAndFreesTheClaimLock) {
    WritePrinterEntry((m_dir / "no-such-port").u16string());
    auto printer = OpenPrinter();
    for (long timeout : {0L, 150L}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(printer->Claim(timeout), OPOS_E_FAILURE) << timeout;
        // Failing early would break the promise to wait for the port: with 150 the claim has to
        // keep trying for at least 150 ms, while with 0 this bound holds trivially.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout));
        EXPECT_FALSE(printer->GetProperties().IsClaimed());
        EXPECT_FALSE(printer->HoldsClaimLock()) << "a failed claim must not keep the printer from others";
        EXPECT_EQ(m_link->GetOpenCount(), 0);
        EXPECT_EQ(m_link->GetReceiverCount(), 0u);
    }
    EXPECT_EQ(printer->Release(), OPOS_E_NOTCLAIMED);
}

TEST_F(CorvellePOSPrinterTest, NegativeTimeoutWaitsUntilThePortAppears) {
    const std::filesystem::path later = m_dir / "later";
    WritePrinterEntry(later.u16string());
    auto printer = OpenPrinter();
    sim::CPrinterSimulator::Options options;
    options.linkPath = later.string();
    sim::CPrinterSimulator latePrinter(options);
    // Claim blocks the test's own thread, so the port has to be brought up from a second one, 300
    // ms later.
    std::thread plug([&] {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(latePrinter.Start());
    });
    // EXPECT and not ASSERT: a failed ASSERT would leave the function before join, and destroying
    // a thread that is still joinable ends the process.
    EXPECT_EQ(printer->Claim(-5), OPOS_SUCCESS);
    plug.join();
    EXPECT_EQ(printer->GetProperties().GetResultCode(), OPOS_E_ILLEGAL);  // left by the lock step
    EXPECT_TRUE(printer->GetProperties().IsClaimed());
    EXPECT_GE(latePrinter.StatusRequestCount(), 1u);
    // Closed without a Release first, so Close itself has to give the link back.
    EXPECT_EQ(printer->Close(), OPOS_SUCCESS);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
}

TEST_F(CorvellePOSPrinterTest, CoverAndPaperChangesReachTheApplicationInOrder) {
    WritePrinterEntry();
    auto printer = OpenPrinter();
    ASSERT_EQ(printer->Claim(1000), OPOS_SUCCESS);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    ASSERT_EQ(printer->GetProperties().GetResultCode(), OPOS_SUCCESS);

    struct Step {
        const char* name;
        void (sim::CPrinterSimulator::*change)(bool);
        bool on;
        long event;
    };
    // The steps build on one another. Near end is switched on in the third step and never off
    // again, which is why RecNearEnd is still 1 at the end although the paper out condition has
    // been cleared.
    const Step steps[] = {
        {"cover open", &sim::CPrinterSimulator::SetCoverOpen, true, PTR_SUE_COVER_OPEN},
        {"cover closed", &sim::CPrinterSimulator::SetCoverOpen, false, PTR_SUE_COVER_OK},
        {"paper near end", &sim::CPrinterSimulator::SetPaperNearEnd, true, PTR_SUE_REC_NEAREMPTY},
        {"paper out", &sim::CPrinterSimulator::SetPaperOut, true, PTR_SUE_REC_EMPTY},
        {"paper back", &sim::CPrinterSimulator::SetPaperOut, false, PTR_SUE_REC_PAPEROK},
    };
    std::vector<long> expected;
    for (const Step& step : steps) {
        (m_printer.get()->*step.change)(step.on);
        expected.push_back(step.event);
        // Compares the whole history and not just the newest event, so a repeated, stray or
        // misplaced event fails too. After the third step, for example, exactly cover open, cover
        // OK and near empty must be there.
        ASSERT_EQ(PumpPrinterEvents(expected.size()), expected) << step.name;
    }
    EXPECT_EQ(printer->GetProperties().GetCoverOpen(), 0);
    EXPECT_EQ(printer->GetProperties().GetRecEmpty(), 0);
    EXPECT_EQ(printer->GetProperties().GetRecNearEnd(), 1);
    EXPECT_EQ(printer->GetProperties().GetPowerState(), PWR_S_ONLINE);
    EXPECT_EQ(printer->Close(), OPOS_SUCCESS);
}

TEST_F(CorvellePOSPrinterTest, DestroyingAClaimedPrinterGivesUpTheLink) {
    WritePrinterEntry();
    auto printer = OpenPrinter();
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    // Neither Release nor Close was called, so the destructor alone has to undo the claim.
    printer.reset();
    EXPECT_EQ(m_link->GetReceiverCount(), 0u);
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    EXPECT_FALSE(m_link->IsPolling());
}

}  // namespace
}  // namespace svc
