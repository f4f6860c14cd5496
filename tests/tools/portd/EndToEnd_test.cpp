// The whole road on loopback: an Ethernet device entry and its port record, the port service, the service
// object and the simulated network printer. A receipt arrives exactly, a cover opened on the printer reaches
// the application, and the printer's TCP side going away mid-burst loses and repeats nothing.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "PortdTest.h"
#include "common/config/DeviceEntry.h"
#include "common/ports/PortLists.h"
#include "control/ControlObject.h"
#include "platform/SerialDevice.h"
#include "platform/UsbRestart.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "tests/support/ForwardingSerialDevice.h"
#include "tools/simulator/NetworkPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace portd::testing {
namespace {

using namespace std::chrono_literals;

/// Every byte the driver was told went out, in order.
struct CWriteLog {
    // Held while a device appends to the log and while the test copies it for comparison.
    std::mutex mutex;
    Bytes written;  // guarded by mutex
};

/// The driver's serial device, recording what each write reports as gone out.
class CRecordingDevice : public svc::testing::CForwardingSerialDevice {
public:
    // The log is kept by reference and must outlive the device; the fixture owns it.
    explicit CRecordingDevice(CWriteLog& log) : m_log(log) {}
    int Write(std::span<const std::uint8_t> bytes) override {
        const int n = Port().Write(bytes);
        // Just the accepted part is logged: if 60 of 100 bytes go out, 60 are recorded, and the
        // rest is added when a later write takes it. A failed write adds nothing.
        if (n > 0) {
            std::lock_guard guard(m_log.mutex);
            m_log.written.insert(m_log.written.end(), bytes.begin(), bytes.begin() + n);
        }
        return n;
    }

private:
    CWriteLog& m_log;
};

// Keeps both ends of the road in view: m_writes holds what the driver sent and m_printer what
// arrived, and the tests compare the two.
class EndToEndTest : public CPortdTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CPortdTest::SetUp());
        platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
        // Set before the link opens its port. Devices made by the factory share one log, so a port
        // that is opened again continues the same record.
        platform::SetSerialDeviceFactory([this] { return std::make_unique<CRecordingDevice>(m_writes); });
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        m_board = std::make_unique<sim::CNetworkPrinter>(*m_printer, sim::CNetworkPrinter::Options{});
        ASSERT_TRUE(m_board->Start());

        // What the setup program writes for a network printer: the device entry and the port's record.
        common::PrinterEntry entry;
        entry.name = u"Printer";
        entry.portType = 3;
        entry.flowCtrl = 0;
        entry.interfaceName = u"COM7";
        ASSERT_TRUE(common::SavePrinterEntry(entry));
        // The board must be running by now, since its port number goes into the record. The name
        // COM7 ties this record to the device entry above.
        WriteEthernetRecord(u"COM7", u"127.0.0.1", m_board->Port());

        m_service = std::make_unique<CPortService>(FastOptions());
        // Run sees m_stop itself, not a copy, so setting the flag in TearDown is what lets the
        // join there finish.
        m_runner = std::thread([this] { m_service->Run(m_stop); });
        m_control = control::CControlObject::Create();
        m_link = std::make_unique<svc::CVX6100DLL>();
    }
    void TearDown() override {
        // The printer object goes first, while the link it was built on and the port service still
        // work. It is null when a test stopped before claiming.
        if (m_pos) {
            m_pos->Release();
            m_pos->Close();
            m_pos.reset();
        }
        m_link.reset();
        m_stop = true;
        // SetUp may have failed before the thread was started, hence the check. The join must come
        // before m_service is destroyed, because Run is still using it.
        if (m_runner.joinable()) m_runner.join();
        m_service.reset();
        m_board.reset();
        m_printer.reset();
        // The factory captures this fixture, so it must not stay installed after the test.
        platform::SetSerialDeviceFactory(nullptr);
        platform::SetUsbSysfsRoot("");
        CPortdTest::TearDown();
    }

    // Opens, claims and enables in the order OPOS requires. The checks are EXPECT because gtest's
    // ASSERT macros need a function returning void.
    svc::CCorvellePOSPrinter& ClaimedPrinter() {
        m_pos = std::make_unique<svc::CCorvellePOSPrinter>(*m_link);
        EXPECT_EQ(m_pos->OpenService(u"POSPrinter", u"Printer", m_control.Get()), svc::OPOS_SUCCESS);
        EXPECT_EQ(m_pos->Claim(5000), svc::OPOS_SUCCESS);
        m_pos->SetPropertyNumber(svc::PIDX_DeviceEnabled, 1);
        // Setting the property returns no result here, so the outcome of enabling is read from
        // ResultCode.
        EXPECT_EQ(m_pos->GetPropertyNumber(svc::PIDX_ResultCode), svc::OPOS_SUCCESS);
        return *m_pos;
    }

    std::size_t CallCount(const std::u16string& method) const {
        const auto calls = m_control->GetCalls();
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [&](const control::CallbackCall& c) { return c.method == method; }));
    }
    // Searches the calls recorded since the start, so an event once seen stays seen; waiting for
    // the same value a second time would succeed at once.
    bool StatusUpdateSeen(long value) const {
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            if (call.method == u"SOStatusUpdate" && !call.numbers.empty() && call.numbers[0] == value) return true;
        }
        return false;
    }
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            // Asking for one call more than there are now returns to the check of done after a new
            // callback, or after the short limit when none comes.
            m_control->PumpUntil(m_control->GetCallCount() + 1, 20);
        }
        return done();
    }

    /// True once every byte the driver wrote has reached the printer, exactly and in order (status requests
    /// included); waits for the relay to settle.
    ::testing::AssertionResult PrinterGotExactlyWhatWasWritten() {
        Bytes written;
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            {
                // The log is copied afresh in every round, because status requests can add bytes
                // while the relay catches up, and the lock is released before comparing so that
                // writes are not held up.
                std::lock_guard guard(m_writes.mutex);
                written = m_writes.written;
            }
            if (m_printer->ReceivedBytes() == written) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(20ms);
        }
        const Bytes received = m_printer->ReceivedBytes();
        // The form with both end iterators copes with different lengths: 1 2 3 written against 1 2
        // received gives a first difference at 2.
        const auto mismatch = std::mismatch(written.begin(), written.end(), received.begin(), received.end());
        return ::testing::AssertionFailure() << "board connected " << m_board->IsConnected() << " connections "
                                             << m_board->ConnectionCount() << " data " << m_printer->DataBytes().size()
                                             << " written " << written.size() << ", received " << received.size()
                                             << ", first difference at " << (mismatch.first - written.begin());
    }

    CWriteLog m_writes;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
    std::unique_ptr<sim::CNetworkPrinter> m_board;
    std::unique_ptr<CPortService> m_service;
    std::atomic<bool> m_stop{false};
    std::thread m_runner;
    platform::ComPtr<control::CControlObject> m_control;
    std::unique_ptr<svc::CVX6100DLL> m_link;
    std::unique_ptr<svc::CCorvellePOSPrinter> m_pos;
};

TEST_F(EndToEndTest, AReceiptArrivesExactlyAndTheCoverReachesTheApplication) {
    // The port service works on its own thread, so claiming waits up to three seconds for the
    // virtual port to be listed. On a timeout the test goes on and the claim shows the failure.
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
        std::vector<std::u16string> names, descriptions;
        if (common::ListVirtualSerialPorts(names, descriptions) > 0) break;
        std::this_thread::sleep_for(20ms);
    }
    svc::CCorvellePOSPrinter& printer = ClaimedPrinter();
    EXPECT_EQ(m_board->ConnectionCount(), 1U);
    const std::u16string receipt = u"Corner Shop\n1 x Coffee            2.40\nTOTAL                 2.40\n";
    ASSERT_EQ(printer.PrintNormal(svc::PTR_S_RECEIPT, receipt), svc::OPOS_SUCCESS);
    EXPECT_TRUE(PrinterGotExactlyWhatWasWritten());
    const Bytes data = m_printer->DataBytes();
    // The first 11 characters are "Corner Shop" without the line feed; they are searched for
    // because the print data may hold other bytes around them.
    const Bytes text(receipt.begin(), receipt.begin() + 11);
    EXPECT_NE(std::search(data.begin(), data.end(), text.begin(), text.end()), data.end());

    m_printer->SetCoverOpen(true);
    EXPECT_TRUE(PumpUntil([&] { return StatusUpdateSeen(svc::PTR_SUE_COVER_OPEN); }, 5s));
    m_printer->SetCoverOpen(false);
    EXPECT_TRUE(PumpUntil([&] { return StatusUpdateSeen(svc::PTR_SUE_COVER_OK); }, 5s));
}

TEST_F(EndToEndTest, TheNetworkPrinterGoingAwayMidBurstLosesAndRepeatsNothing) {
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
        std::vector<std::u16string> names, descriptions;
        if (common::ListVirtualSerialPorts(names, descriptions) > 0) break;
        std::this_thread::sleep_for(20ms);
    }
    svc::CCorvellePOSPrinter& printer = ClaimedPrinter();
    m_printer->SetBaudRate(38400);  // the burst takes a while, so the printer goes away in the middle of it
    // Answers an error event during the outage with a retry, so that the queued output is sent on
    // and not given up.
    m_control->SetErrorResponse(svc::OPOS_ER_RETRY);
    // In this mode PrintNormal queues the line and returns; its end is reported later by
    // SOOutputComplete, which is counted below.
    printer.SetPropertyNumber(svc::PIDXPtr_AsyncMode, 1);
    constexpr int kLines = 40;
    std::vector<std::u16string> lines;
    for (int i = 0; i < kLines; ++i) {
        // The two letters make every line unique, so it can be counted on its own: 0 gives Aa, 25
        // Za, 26 Ab and 39 Nb.
        std::u16string line = u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u" ............ 1.00\n";
        lines.push_back(line);
        ASSERT_EQ(printer.PrintNormal(svc::PTR_S_RECEIPT, line), svc::OPOS_SUCCESS);
    }
    // Waits for 300 bytes beyond those already there. The lines alone are 40 * 26 = 1040
    // characters, which leaves room for the drop to fall inside the burst.
    ASSERT_TRUE(m_printer->WaitForData(m_printer->DataBytes().size() + 300, 10s));
    m_board->Drop();
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(m_board->Restore());
    EXPECT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == kLines; }, 30s))
        << CallCount(u"SOOutputComplete") << " of " << kLines << " completed";
    EXPECT_TRUE(PrinterGotExactlyWhatWasWritten());
    const Bytes data = m_printer->DataBytes();
    for (const std::u16string& line : lines) {
        const Bytes bytes(line.begin(), line.end());
        std::size_t count = 0;
        // A count of 0 means a lost line and 2 a repeated one; the search resumes one byte after a
        // match, so no later copy is skipped.
        for (auto it = std::search(data.begin(), data.end(), bytes.begin(), bytes.end()); it != data.end();
             it = std::search(it + 1, data.end(), bytes.begin(), bytes.end())) {
            ++count;
        }
        EXPECT_EQ(count, 1U) << std::string(line.begin(), line.end());
    }
    // The relay has to connect again after the drop; how many attempts that takes is left open.
    EXPECT_GE(m_board->ConnectionCount(), 2U);
}

}  // namespace
}  // namespace portd::testing
