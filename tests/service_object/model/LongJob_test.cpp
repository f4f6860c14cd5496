// Long jobs on a printer that reads at the pace of its line: status stays live while they print, a printer
// that stops reading is reported off line and ends the job within a bounded time, disabling, releasing and
// closing never wait behind the transfer, a DirectIO read has a bounded total time, and nothing prints twice.
// The time bounds asserted here are generous ("does not hang"), not measurements.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/SerialDevice.h"
#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "tests/support/ForwardingSerialDevice.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

/// Lines of the long job: 1200 numbered lines of 39 bytes, about 4 s of line time at 115200 baud.
constexpr int kLines = 1200;

std::string Line(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "L%04d abcdefghijklmnopqrstuvwxyz012345\n", n);
    return text;
}

std::u16string JobText() {
    std::u16string text;
    for (int n = 1; n <= kLines; ++n) {
        const std::string line = Line(n);
        text.append(line.begin(), line.end());
    }
    return text;
}

std::size_t Count(const Bytes& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()); it != haystack.end();
         it = std::search(it + 1, haystack.end(), needle.begin(), needle.end())) {
        ++count;
    }
    return count;
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class LongJobTest : public testing::ModelTest {
protected:
    void TearDown() override {
        Finish();
        testing::ModelTest::TearDown();
    }

    /// Lets the printer read again and gives the service object up (one case of a table ends).
    void Finish() {
        m_printer->SetStalled(false);
        m_printer->SetCoverOpen(false);
        m_printer->SetPaperOut(false);
        if (m_ready) {
            m_ready->Release();
            m_ready->Close();
            m_ready.reset();
        }
    }

    /// A claimed and enabled printer with power notification, the simulator reading at 115200 baud (the
    /// entry's rate), the application answering every ErrorEvent with retry.
    CCorvellePOSPrinter& ReadyPrinter(bool async) {
        WritePrinterEntry();
        m_ready = OpenPrinter();
        EXPECT_EQ(m_ready->Claim(1000), OPOS_SUCCESS);
        m_ready->SetPropertyNumber(PIDX_PowerNotify, OPOS_PN_ENABLED);
        m_ready->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        EXPECT_EQ(m_ready->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
        m_ready->SetPropertyNumber(PIDXPtr_AsyncMode, async ? 1 : 0);
        m_control->SetErrorResponse(OPOS_ER_RETRY);
        m_printer->SetBaudRate(115200);
        m_printer->ClearReceived();
        m_control->ClearCalls();
        return *m_ready;
    }

    /// Pumps the application's messages until done() holds or the time passed; answers done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            m_control->PumpUntil(m_control->GetCallCount() + 1, 20);
        }
        return done();
    }

    bool HasStatusUpdate(long value) const {
        const std::vector<long> updates = StatusUpdates();
        return std::find(updates.begin(), updates.end(), value) != updates.end();
    }

    std::size_t CallCount(const std::u16string& method) const {
        const auto calls = m_control->GetCalls();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                      [&](const control::CallbackCall& c) { return c.method == method; }));
    }

    /// The ResultCodeExtended of every ErrorEvent so far.
    std::vector<long> ErrorCodes() const {
        std::vector<long> codes;
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            if (call.method == u"SOError" && call.numbers.size() >= 2) codes.push_back(call.numbers[1]);
        }
        return codes;
    }

    /// Every line of the job reached the printer, none twice, in order. allowSplit lines may be cut in two
    /// by bytes sent between the two halves (a new claim prepares the printer before the job goes on).
    void ExpectEveryLineOnceInOrder(int allowSplit = 0) {
        // The printer reads at its pace: what the port still holds arrives after the job was reported done.
        while (m_printer->WaitForData(m_printer->DataBytes().size() + 1, 300ms)) {
        }
        const Bytes data = m_printer->DataBytes();
        int split = 0;
        auto last = data.begin();
        for (int n = 1; n <= kLines; ++n) {
            const std::string line = Line(n);
            const std::size_t count = Count(data, line);
            ASSERT_LE(count, 1u) << "line " << n << " printed twice";
            if (count == 0) {
                ++split;
                continue;
            }
            const auto at = std::search(data.begin(), data.end(), line.begin(), line.end());
            ASSERT_GE(at, last) << "line " << n << " out of order";
            last = at;
        }
        EXPECT_LE(split, allowSplit) << "lines missing";
    }

    std::unique_ptr<CCorvellePOSPrinter> m_ready;
};

// A printer that stops reading in the middle of a long asynchronous job: the application hears that it went
// off line while the write is stuck, the job ends with its ErrorEvent within the write's bounded time, and
// once the printer reads again the job goes on where it stopped.
TEST_F(LongJobTest, APrinterThatStopsReadingGoesOfflineAndTheJobRaisesItsErrorEvent) {
    CCorvellePOSPrinter& printer = ReadyPrinter(true);
    ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, JobText()), OPOS_SUCCESS);
    ASSERT_TRUE(m_printer->WaitForData(4000, 5000ms));
    m_printer->SetStalled(true);
    const auto stalled = Clock::now();

    ASSERT_TRUE(PumpUntil([&] { return HasStatusUpdate(OPOS_SUE_POWER_OFFLINE); }, 10000ms));
    const long long offlineMs = MsSince(stalled);
    EXPECT_LT(offlineMs, 1000) << "off line reported after " << offlineMs << " ms";
    RecordProperty("offline_ms", std::to_string(offlineMs));
    EXPECT_EQ(CallCount(u"SOError"), 0u) << "the job is still being written when the printer is reported off line";

    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOError") > 0; }, 20000ms));
    const long long errorMs = MsSince(stalled);
    EXPECT_LT(errorMs, 10000) << "ErrorEvent after " << errorMs << " ms";
    EXPECT_EQ(ErrorCodes().front(), OPOS_E_OFFLINE);
    EXPECT_EQ(CallCount(u"SOOutputComplete"), 0u);

    m_printer->SetStalled(false);
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 20000ms));
    ASSERT_TRUE(PumpUntil([&] { return HasStatusUpdate(OPOS_SUE_POWER_ONLINE); }, 5000ms));
    // The printer's settings, sent again when it answers again, may land inside the line where it stopped.
    ExpectEveryLineOnceInOrder(1);
}

// Disabling, releasing and closing while the write to a printer that stopped reading is stuck return at once
// (they stop the transfer instead of waiting for the command lock). A disabled or released job is kept and goes
// on where it stopped once the printer is enabled again.
TEST_F(LongJobTest, DisableReleaseAndCloseDoNotWaitBehindAStuckTransfer) {
    enum class Action { Disable, Release, Close };
    const struct {
        const char* name;
        Action action;
    } cases[] = {
        {"disable", Action::Disable},
        {"release", Action::Release},
        {"close", Action::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvellePOSPrinter& printer = ReadyPrinter(true);
        ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, JobText()), OPOS_SUCCESS);
        ASSERT_TRUE(m_printer->WaitForData(4000, 5000ms));
        m_printer->SetStalled(true);
        // Disabling is allowed only while the printer is ready: done before the stall is noticed. Releasing and
        // closing are done while the write is stuck behind the full line.
        if (c.action != Action::Disable) {
            ASSERT_TRUE(PumpUntil([&] { return HasStatusUpdate(OPOS_SUE_POWER_OFFLINE); }, 10000ms));
        } else {
            std::this_thread::sleep_for(300ms);
        }

        const auto start = Clock::now();
        switch (c.action) {
            case Action::Disable:
                printer.SetPropertyNumber(PIDX_DeviceEnabled, 0);
                break;
            case Action::Release:
                EXPECT_EQ(printer.Release(), OPOS_SUCCESS);
                break;
            case Action::Close:
                EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
                break;
        }
        const long long took = MsSince(start);
        EXPECT_LT(took, 2500) << c.name << " took " << took << " ms";

        m_printer->SetStalled(false);
        if (c.action == Action::Disable && printer.GetPropertyNumber(PIDX_ResultCode) == OPOS_SUCCESS) {
            EXPECT_EQ(printer.GetPropertyNumber(PIDX_DeviceEnabled), 0);
        }
        if (c.action == Action::Release) {
            ASSERT_EQ(printer.Claim(1000), OPOS_SUCCESS);
        }
        if (c.action != Action::Close) {
            // Enabling is refused while the printer is still reported off line (its status requests wait
            // behind the data it had not read yet).
            ASSERT_TRUE(PumpUntil(
                [&] {
                    if (printer.GetPropertyNumber(PIDX_DeviceEnabled) == 0) {
                        printer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
                    }
                    return printer.GetPropertyNumber(PIDX_DeviceEnabled) != 0;
                },
                10000ms));
            ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 20000ms));
            // A new claim prepares the printer, and a printer that answers again after being off line gets its
            // settings again: either may land inside the line where the job stopped.
            ExpectEveryLineOnceInOrder(1);
            for (long code : ErrorCodes()) EXPECT_EQ(code, OPOS_E_OFFLINE);
        }
        Finish();
    }
}

// A cover opened or a roll running out in the middle of a long job is reported while the job is still
// printing; the job then finishes (or raises its ErrorEvent and is retried) once the printer is mended, with
// every line printed once.
TEST_F(LongJobTest, ACoverOrAnEmptyRollDuringALongJobIsReportedWhileItPrints) {
    const struct {
        const char* name;
        std::function<void(sim::CPrinterSimulator&, bool)> fault;
        long reported;
        long condition;  // ResultCodeExtended of an ErrorEvent the job may raise
    } cases[] = {
        {"cover", [](sim::CPrinterSimulator& p, bool on) { p.SetCoverOpen(on); }, PTR_SUE_COVER_OPEN,
         OPOS_EPTR_COVER_OPEN},
        {"paper", [](sim::CPrinterSimulator& p, bool on) { p.SetPaperOut(on); }, PTR_SUE_REC_EMPTY,
         OPOS_EPTR_REC_EMPTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvellePOSPrinter& printer = ReadyPrinter(true);
        const std::u16string job = JobText();
        ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, job), OPOS_SUCCESS);
        ASSERT_TRUE(m_printer->WaitForData(4000, 5000ms));
        c.fault(*m_printer, true);
        const auto faulted = Clock::now();
        ASSERT_TRUE(PumpUntil([&] { return HasStatusUpdate(c.reported); }, 5000ms));
        const long long reportedMs = MsSince(faulted);
        EXPECT_LT(reportedMs, 2000) << "reported after " << reportedMs << " ms";
        EXPECT_LT(m_printer->DataBytes().size(), job.size()) << "reported while the job was still printing";
        EXPECT_EQ(CallCount(u"SOOutputComplete"), 0u);

        std::this_thread::sleep_for(1000ms);
        c.fault(*m_printer, false);
        ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 20000ms));
        for (long code : ErrorCodes()) EXPECT_TRUE(code == c.condition || code == OPOS_E_OFFLINE) << code;
        ExpectEveryLineOnceInOrder();
        Finish();
    }
}

// A DirectIO read that the printer never answers ends within its bound (a second for the first byte), not
// after ten milliseconds for every byte asked for; status polling goes on afterwards.
TEST_F(LongJobTest, ADirectIOReadThatGetsNothingEndsWithinItsBound) {
    CCorvellePOSPrinter& printer = ReadyPrinter(false);
    long count = 65536;
    std::u16string read;
    const auto start = Clock::now();
    EXPECT_EQ(printer.DirectIO(1, &count, &read), OPOS_E_FAILURE);
    const long long took = MsSince(start);
    EXPECT_LT(took, 5000) << "the read took " << took << " ms";
    EXPECT_GE(took, 900);

    const std::size_t requests = m_printer->StatusRequestCount();
    EXPECT_TRUE(m_printer->WaitForStatusRequests(requests + 2, 2000ms));
}

/// A port that counts the writes of print data (status requests aside).
class CCountingDevice : public testing::CForwardingSerialDevice {
public:
    CCountingDevice(std::atomic<int>& writes, std::atomic<int>& bytes) : m_writes(writes), m_bytes(bytes) {}

    int Write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t request[] = {0x1D, 0xF8, 0x31};
        const bool status = bytes.size() <= 14 && std::search(bytes.begin(), bytes.end(), std::begin(request),
                                                              std::end(request)) != bytes.end();
        if (!status) {
            ++m_writes;
            m_bytes += static_cast<int>(bytes.size());
        }
        return Port().Write(bytes);
    }

private:
    std::atomic<int>& m_writes;
    std::atomic<int>& m_bytes;
};

// The text and command parts of one receipt go out together: a 40-line receipt with attributes on every
// line (about 6 KB, five to six pieces of line time at 115200 baud) takes about one write a piece, not one
// per part (over 120), and prints whole.
TEST_F(LongJobTest, AReceiptWithManyPartsGoesOutInAFewWrites) {
    std::atomic<int> writes{0};
    std::atomic<int> bytes{0};
    platform::SetSerialDeviceFactory(
        [&writes, &bytes] { return std::make_unique<CCountingDevice>(writes, bytes); });
    CCorvellePOSPrinter& printer = ReadyPrinter(false);
    std::u16string receipt;
    std::vector<std::string> lines;
    for (int n = 1; n <= 40; ++n) {
        lines.push_back(Line(n));
        const std::u16string line(lines.back().begin(), lines.back().end());
        receipt += (n % 2 == 0 ? u"\x1B|bC" : u"\x1B|uC") + line.substr(0, 20) + u"\x1B|N" + line.substr(20);
    }
    writes = 0;
    bytes = 0;
    const std::uint64_t lockCalls = platform::NamedLockFileCalls();
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, receipt), OPOS_SUCCESS);
    // The request holds the named locks once; its parts (and the status polls made between its pieces) nest.
    const std::uint64_t madeLockCalls = platform::NamedLockFileCalls() - lockCalls;
    RecordProperty("lock_file_calls", std::to_string(madeLockCalls));
    EXPECT_LE(madeLockCalls, 150u) << "lock-file calls for one receipt";
    const int made = writes.load();
    const int pieces = bytes.load() / 1152 + 1;  // 100 ms of line time at 115200 baud
    EXPECT_LE(made, pieces + 3) << made << " writes for " << bytes.load() << " bytes";
    while (m_printer->WaitForData(m_printer->DataBytes().size() + 1, 300ms)) {
    }
    const Bytes data = m_printer->DataBytes();
    for (const std::string& line : lines) {
        EXPECT_EQ(Count(data, line.substr(0, 20)), 1u) << line;
    }
    Finish();
    platform::SetSerialDeviceFactory(nullptr);
}

}  // namespace
}  // namespace svc
