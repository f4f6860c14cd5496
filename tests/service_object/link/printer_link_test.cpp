// The printer link over the printer simulator: port selection by port type, the open count, receivers,
// status polling with the offline pattern and the restoring of the printer's settings, and the exchanges.
#include "service_object/link/VX6100DLL.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeDeviceList.h"
#include "SimulatorTest.h"
#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "service_object/core/CommonProperties.h"
#include "service_object/core/LinkStatusReceiver.h"
#include "service_object/core/PrinterProperties.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "tests/support/ForwardingSerialDevice.h"
#include "tools/simulator/PrinterSimulator.h"

extern char** environ;

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

/// A sink that drops what is raised (the events themselves are the model tests' concern).
class CNullSink : public IStatusEventSink {
public:
    void RaiseStatusUpdate(long, bool) override {}
    void RaiseError(long, long*, bool) override {}
    void RaiseOutputComplete(long, bool) override {}
    void SetFrozen(bool) override {}
    void ClearEvents() override {}
};

/// One status delivery as a receiver saw it.
struct Delivery {
    StatusBytes status;
    IStatusEventSink* context;
    std::size_t requestsSoFar;  // status requests the simulator had received by then
    Clock::time_point time;
};

/// The printer's properties, recording every status delivery.
class CRecordingPrinter : public CPrinterProperties {
public:
    explicit CRecordingPrinter(const sim::CPrinterSimulator* printer = nullptr) : m_printer(printer) {
        Reset();
    }

    bool OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) override {
        Delivery d{};
        std::copy(status, status + length, d.status.begin());
        d.context = sink;
        d.requestsSoFar = m_printer != nullptr ? m_printer->StatusRequestCount() : 0;
        d.time = Clock::now();
        {
            std::lock_guard guard(m_mutex);
            m_deliveries.push_back(d);
        }
        return CPrinterProperties::OnStatus(status, length, sink);
    }
    std::vector<Delivery> Deliveries() const {
        std::lock_guard guard(m_mutex);
        return m_deliveries;
    }
    /// Waits until count deliveries were recorded; false after timeout.
    bool WaitForDeliveries(std::size_t count, std::chrono::milliseconds timeout) const {
        const auto until = Clock::now() + timeout;
        while (Deliveries().size() < count) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    const sim::CPrinterSimulator* m_printer;
    mutable std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;  // guarded by m_mutex; written on the status thread
};

/// A cash drawer's properties as the link sees them: not a printer.
class CDrawerLikeReceiver : public CCommonProperties {};

class PrinterLinkTest : public testing::CSimulatorTest {
protected:
    PrinterLinkTest() : CSimulatorTest("link") {}

    bool OpenSimulator() { return m_link->OpenLink(PrinterPath(), 115200, 0, kPortTypeSerial); }

    /// Names a device path "COMn" in the COM name table.
    static void NameComPort(const std::string& devicePath, const std::u16string& com) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM",
                                           0, nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        const std::u16string name = platform::Utf8ToUtf16(devicePath);
        ASSERT_EQ(platform::RegSetValueEx(key, name.c_str(), 0, platform::REG_SZ,
                                          reinterpret_cast<const platform::BYTE*>(com.c_str()),
                                          static_cast<platform::DWORD>((com.size() + 1) * sizeof(char16_t))),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }

    CNullSink m_sink;
};

TEST_F(PrinterLinkTest, OpenCountKeepsThePortOpenUntilTheLastUserCloses) {
    EXPECT_FALSE(m_link->OpenLink(PrinterPath(), 115200, 0, 4));  // no such port type
    EXPECT_FALSE(m_link->OpenLink((m_dir / "gone").u16string(), 115200, 0, kPortTypeSerial));
    EXPECT_EQ(m_link->GetOpenCount(), 0);

    ASSERT_TRUE(OpenSimulator());
    ASSERT_TRUE(OpenSimulator());
    EXPECT_EQ(m_link->GetOpenCount(), 2);
    CRecordingPrinter printer;
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    m_link->StartStatusPolling();

    EXPECT_TRUE(m_link->CloseLink());
    EXPECT_TRUE(m_link->IsPortOpen());
    EXPECT_TRUE(m_link->IsPolling());
    EXPECT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);

    EXPECT_TRUE(m_link->CloseLink());
    EXPECT_FALSE(m_link->IsPortOpen());
    EXPECT_FALSE(m_link->IsPolling());
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    m_link->UnregisterReceiver(&receiver);
}

TEST_F(PrinterLinkTest, ReceiversAreKeptOnceAndTheLastOneLeavingStopsPolling) {
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer(m_printer.get());
    CDrawerLikeReceiver drawer;
    CNullSink drawerSink;
    CLinkStatusReceiver printerReceiver(printer, &m_sink);
    CLinkStatusReceiver drawerReceiver(drawer, &drawerSink);
    drawer.SetModel(1);
    drawer.SetCharacterSet(1252);

    // No receiver: none is primary. A drawer alone is primary; a printer is preferred.
    EXPECT_EQ(m_link->GetPrimaryReceiver(), nullptr);
    m_link->RegisterReceiver(&drawerReceiver);
    EXPECT_EQ(m_link->GetPrimaryReceiver(), &drawerReceiver);
    printer.SetModel(0);
    printer.SetCharacterSet(850);
    m_link->RegisterReceiver(&printerReceiver);
    m_link->RegisterReceiver(&printerReceiver);  // already listed: unchanged
    EXPECT_EQ(m_link->GetReceiverCount(), 2u);
    EXPECT_EQ(m_link->GetPrimaryReceiver(), &printerReceiver);

    // The poll period is the link's setting (200 ms unless set); the status thread polls at it.
    EXPECT_EQ(CVX6100DLL().GetStatusPollPeriod(), kStatusPollMs);
    m_link->SetStatusPollPeriod(20);
    EXPECT_EQ(m_link->GetStatusPollPeriod(), 20u);
    m_link->StartStatusPolling();
    ASSERT_TRUE(printer.WaitForDeliveries(1, 3s));
    EXPECT_EQ(printer.Deliveries()[0].context, &m_sink);
    EXPECT_EQ(printer.Deliveries()[0].status, m_printer->StatusBytes());

    ASSERT_TRUE(printer.WaitForDeliveries(6, 3s));
    const std::vector<Delivery> fast = printer.Deliveries();
    EXPECT_LT(fast[5].time - fast[1].time, 4 * 150ms) << "four polls at 20 ms, not at 200 ms";

    m_link->UnregisterReceiver(&printerReceiver);
    EXPECT_TRUE(m_link->IsPolling());
    m_link->UnregisterReceiver(&drawerReceiver);
    EXPECT_FALSE(m_link->IsPolling());
    EXPECT_TRUE(m_link->IsPortOpen());  // the port stays for its user
    const std::size_t seen = printer.Deliveries().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(printer.Deliveries().size(), seen);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, PollStatusAndTheDrawerSignal) {
    ASSERT_TRUE(OpenSimulator());
    struct Case {
        const char* name;
        sim::ReplyMode mode;
        StatusBytes raw;
        int result;
        int drawer;
    };
    const Case cases[] = {
        {"drawer high", sim::ReplyMode::Normal, {0x12, 0x90, 0, 0, 0}, 1, 16},
        // Seven bytes: no status report, and none of it is left to pass for the next reply.
        {"overlong reply", sim::ReplyMode::Garbage, {0x12, 0x90, 0, 0, 0}, 0, 1},
        {"drawer low", sim::ReplyMode::Normal, {0x12, 0x80, 0, 0, 0}, 1, 1},
        {"silent", sim::ReplyMode::Silent, {0x12, 0x90, 0, 0, 0}, 0, 1},
        {"short reply", sim::ReplyMode::Short, {0x12, 0x90, 0, 0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        m_printer->SetRawStatus(c.raw);
        m_printer->SetReplyMode(c.mode);
        StatusBytes got{};
        EXPECT_EQ(m_link->PollStatus(got.data()), c.result) << c.name;
        EXPECT_EQ(m_link->GetDrawerSignal(), c.drawer) << c.name;
        StatusBytes held{};
        EXPECT_EQ(m_link->GetStatusBytes(held.data()), kStatusLength);
        if (c.result == 1) {
            EXPECT_EQ(got, c.raw) << c.name;
            EXPECT_EQ(held, c.raw) << c.name;
        } else if (c.mode == sim::ReplyMode::Silent) {
            EXPECT_EQ(held, StatusBytes{}) << c.name << ": the reply buffer is zeroed before a request";
        }
    }
    // The request is the status request of dialect 0 (no receiver: Model 0, code page 437), and nothing
    // else was sent.
    m_printer->SetReplyMode(sim::ReplyMode::Normal);
    m_printer->ClearReceived();
    EXPECT_EQ(m_link->PollStatus(nullptr), 1);
    Bytes request;
    CPrinterCommandSet(PrinterModelInfo(0), 437).RequestStatus(request);
    EXPECT_EQ(Bytes(kDefaultStatusRequest.begin(), kDefaultStatusRequest.end()), request);
    EXPECT_EQ(m_printer->ReceivedBytes(), request);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, SilentPrinterGetsTheOfflinePatternAndItsSettingsBackWhenItAnswers) {
    // The printer's reply mode changes between two polls: the default period leaves the time for it.
    m_link->SetStatusPollPeriod(kStatusPollMs);
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer(m_printer.get());
    CPrinterFontState font = printer.GetStationFontState();
    font.SetDoubleWide(1);
    font.SetTypeface(2);
    printer.SetStationFontState(font);
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    m_link->StartStatusPolling();
    ASSERT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);

    // Between polls now: the next request goes unanswered.
    m_printer->SetReplyMode(sim::ReplyMode::Silent);
    const std::size_t before = printer.Deliveries().size();
    const std::size_t requests = m_printer->StatusRequestCount();
    ASSERT_TRUE(printer.WaitForDeliveries(before + 2, 6s));
    const std::vector<Delivery> offline = printer.Deliveries();
    // Three failed polls delivered nothing; the fourth and the fifth gave the offline pattern.
    EXPECT_EQ(offline[before].requestsSoFar, requests + 4);
    EXPECT_EQ(offline[before + 1].requestsSoFar, requests + 5);
    EXPECT_EQ(offline[before].status, kOfflineStatus);
    EXPECT_EQ(offline[before + 1].status, kOfflineStatus);
    EXPECT_GE(m_link->GetOfflineCount(), 2);

    // Answering again: the reply is delivered, and 500 ms after it the printer's settings are restored.
    m_printer->ClearReceived();
    const Clock::time_point answering = Clock::now();
    m_printer->SetReplyMode(sim::ReplyMode::Normal);
    const std::size_t offlineCount = printer.Deliveries().size();
    Bytes expected;
    printer.BuildModeCommand(expected);
    CPrinterCommandSet commands(PrinterModelInfo(0), static_cast<int>(printer.GetCharacterSet()));
    commands.DoubleSize(expected, true, false);
    commands.SelectTypeface(expected, 2);
    printer.BuildInitSequence(expected);

    ASSERT_TRUE(m_printer->WaitForData(1, 3s));
    EXPECT_GE(Clock::now() - answering, 500ms);
    ASSERT_TRUE(m_printer->WaitForData(expected.size(), 3s));
    ASSERT_TRUE(printer.WaitForDeliveries(offlineCount + 1, 3s));
    std::vector<Delivery> all = printer.Deliveries();
    std::size_t good = offlineCount;
    while (good < all.size() && all[good].status == kOfflineStatus) ++good;  // a poll already under way
    ASSERT_LT(good, all.size());
    EXPECT_EQ(all[good].status, m_printer->StatusBytes());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_printer->DataBytes(), expected);
    EXPECT_EQ(m_link->GetOfflineCount(), 0);
    m_link->UnregisterReceiver(&receiver);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, WriteAfterUnplugReconnectsOnceReplugged) {
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer;
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    m_link->StartStatusPolling();
    ASSERT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);

    m_printer->Unplug();
    ASSERT_TRUE(m_printer->Replug());
    const Bytes receipt{'T', 'o', 't', 'a', 'l', ' ', '9', '.', '9', '5', 0x0A};
    // Under the command lock, as every writer of the link: the reconnect replaces the port that the
    // status thread's poll uses.
    m_link->LockCommand();
    EXPECT_TRUE(m_link->SendData(receipt.data(), static_cast<int>(receipt.size())));
    m_link->UnlockCommand();
    ASSERT_TRUE(m_printer->WaitForData(receipt.size(), 3s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_printer->DataBytes(), receipt);
    // Polling goes on over the new device.
    EXPECT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(m_link->GetLastStatus(), m_printer->StatusBytes());
    m_link->UnregisterReceiver(&receiver);
    m_link->CloseLink();
}

/// A receipt's worth of printable bytes that a reader can check for order and completeness.
Bytes LongJob(std::size_t size) {
    Bytes job(size);
    for (std::size_t i = 0; i < size; ++i) job[i] = static_cast<std::uint8_t>(i % 64 == 63 ? 0x0A : 'A' + i % 26);
    return job;
}

TEST_F(PrinterLinkTest, StatusStaysLiveWhileALongJobIsOnTheLine) {
    // About four seconds of line time at the printer's own pace: the status poll goes between the pieces.
    m_printer->SetBaudRate(115200);
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer;
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    m_link->StartStatusPolling();
    ASSERT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);
    const Bytes job = LongJob(46'000);
    std::atomic<bool> done{false};
    bool sent = false;
    std::thread writer([&] {
        m_link->LockCommand();
        sent = m_link->SendData(job.data(), static_cast<int>(job.size()));
        m_link->UnlockCommand();
        done = true;
    });
    ASSERT_TRUE(m_printer->WaitForData(11'000, 5s));
    m_printer->SetCoverOpen(true);
    const Clock::time_point opened = Clock::now();
    const StatusBytes coverOpen = m_printer->StatusBytes();
    while (m_link->GetLastStatus() != coverOpen && Clock::now() - opened < 3s) std::this_thread::sleep_for(5ms);
    const auto seen = Clock::now() - opened;
    const bool stillPrinting = !done.load();
    m_printer->SetCoverOpen(false);
    writer.join();
    EXPECT_LT(seen, 1s) << "the open cover reached the link only after the job";
    EXPECT_TRUE(stillPrinting);
    EXPECT_TRUE(sent);
    ASSERT_TRUE(m_printer->WaitForData(job.size(), 5s));
    m_link->UnregisterReceiver(&receiver);  // no request half-way in when the bytes are compared
    std::this_thread::sleep_for(100ms);
    const Bytes data = m_printer->DataBytes();
    const auto diverge = std::mismatch(data.begin(), data.end(), job.begin(), job.end());
    EXPECT_EQ(data.size(), job.size());
    EXPECT_EQ(diverge.first - data.begin(), static_cast<long>(job.size())) << "every byte once, in order";
    m_link->UnregisterReceiver(&receiver);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, APrinterThatStopsReadingGoesOfflineAndTheWriteEndsWithinItsBound) {
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer;
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    m_link->StartStatusPolling();
    ASSERT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);
    m_printer->SetStalled(true);
    const Bytes job = LongJob(200'000);  // more than a pseudo-terminal holds
    const Clock::time_point start = Clock::now();
    std::atomic<bool> done{false};
    int sent = -1;
    bool ok = true;
    std::thread writer([&] {
        m_link->LockCommand();
        ok = m_link->SendData(job.data(), static_cast<int>(job.size()), sent);
        m_link->UnlockCommand();
        done = true;
    });
    while (m_link->GetLastStatus() != kOfflineStatus && Clock::now() - start < 10s) {
        std::this_thread::sleep_for(5ms);
    }
    const auto offlineAfter = Clock::now() - start;
    EXPECT_EQ(m_link->GetLastStatus(), kOfflineStatus);
    writer.join();
    const auto failedAfter = Clock::now() - start;
    EXPECT_FALSE(ok);
    EXPECT_LT(sent, static_cast<int>(job.size()));
    // Offline is heard while the write is still stuck; the write gives up after its bounded time.
    EXPECT_LT(offlineAfter, 3s);
    EXPECT_LT(failedAfter, 20s);
    m_printer->SetStalled(false);
    m_link->UnregisterReceiver(&receiver);
    m_link->CloseLink();
}

/// A port with the printer's handshake lines (CTS and DSR), and optionally the driver's output queue, under
/// the test's control.
class CHandshakeDevice : public testing::CForwardingSerialDevice {
public:
    explicit CHandshakeDevice(std::atomic<platform::DWORD>& lines, std::atomic<int>* queued = nullptr)
        : m_lines(lines), m_queued(queued) {}

    bool GetModemStatus(platform::DWORD& lines) override {
        lines = m_lines.load();
        return true;
    }
    int OutputQueued() const override {
        return m_queued != nullptr ? m_queued->load() : CForwardingSerialDevice::OutputQueued();
    }

private:
    std::atomic<platform::DWORD>& m_lines;
    std::atomic<int>* m_queued;
};

// The pacing honours the handshake line of the entry's flow control: while the printer holds it low no piece
// goes out (status requests still do), the transfer goes on when it rises, and a line held low for good ends
// the transfer within its bound. A line the mode does not watch holds nothing.
TEST_F(PrinterLinkTest, TheHandshakeLineOfTheFlowControlHoldsTheTransfer) {
    const struct {
        const char* name;
        int flowControl;
        platform::DWORD busyLines;  // the watched line low
    } cases[] = {
        {"RTS/CTS", 1, platform::MS_DSR_ON},
        {"DTR/DSR", 2, platform::MS_CTS_ON},
    };
    std::atomic<platform::DWORD> lines{platform::MS_CTS_ON | platform::MS_DSR_ON};
    platform::SetSerialDeviceFactory([&lines] { return std::make_unique<CHandshakeDevice>(lines); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_link->OpenLink(PrinterPath(), 115200, c.flowControl, kPortTypeSerial));
        CRecordingPrinter printer;
        CLinkStatusReceiver receiver(printer, &m_sink);
        m_link->RegisterReceiver(&receiver);
        m_link->StartStatusPolling();
        ASSERT_EQ(m_link->WaitStatusDelivered(3000), platform::WAIT_OBJECT_0);
        m_printer->ClearReceived();
        const Bytes job = LongJob(5'000);

        lines = c.busyLines;
        int sent = -1;
        bool ok = false;
        std::thread writer([&] { ok = m_link->SendData(job.data(), static_cast<int>(job.size()), sent); });
        std::this_thread::sleep_for(300ms);
        m_link->ResetStatusDelivered();
        EXPECT_EQ(m_link->WaitStatusDelivered(1000), platform::WAIT_OBJECT_0) << "status polls still go out";
        EXPECT_NE(m_link->GetLastStatus(), kOfflineStatus);
        EXPECT_TRUE(m_printer->DataBytes().empty()) << "nothing goes out while the printer holds its line";
        lines = platform::MS_CTS_ON | platform::MS_DSR_ON;
        writer.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(sent, static_cast<int>(job.size()));
        EXPECT_TRUE(m_printer->WaitForData(job.size(), 5000ms));
        EXPECT_EQ(m_printer->DataBytes(), job);

        lines = c.busyLines;
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(m_link->SendData(job.data(), static_cast<int>(job.size()), sent));
        EXPECT_EQ(sent, 0);
        EXPECT_LT(Clock::now() - start, 10s);

        // The other line low holds nothing.
        lines = (platform::MS_CTS_ON | platform::MS_DSR_ON) & ~c.busyLines;
        EXPECT_TRUE(m_link->SendData(job.data(), 10, sent));
        lines = platform::MS_CTS_ON | platform::MS_DSR_ON;
        m_link->UnregisterReceiver(&receiver);
        m_link->CloseLink();
    }
    platform::SetSerialDeviceFactory(nullptr);
}

// A port whose driver reports its output queue: while it holds more than a piece of line time no further
// piece goes out (the estimate from bytes and baud rate alone would say the line is free).
TEST_F(PrinterLinkTest, AReportedOutputQueueHoldsThePieces) {
    std::atomic<platform::DWORD> lines{platform::MS_CTS_ON | platform::MS_DSR_ON};
    std::atomic<int> queued{20'000};  // about 1.7 s at 115200 baud
    platform::SetSerialDeviceFactory([&] { return std::make_unique<CHandshakeDevice>(lines, &queued); });
    ASSERT_TRUE(m_link->OpenLink(PrinterPath(), 115200, 0, kPortTypeSerial));
    m_printer->ClearReceived();
    const Bytes job = LongJob(5'000);
    int sent = -1;
    bool ok = false;
    std::thread writer([&] { ok = m_link->SendData(job.data(), static_cast<int>(job.size()), sent); });
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(m_printer->DataBytes().empty()) << "a piece went out while the driver's queue was full";
    queued = 0;
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(sent, static_cast<int>(job.size()));
    EXPECT_TRUE(m_printer->WaitForData(job.size(), 5000ms));
    EXPECT_EQ(m_printer->DataBytes(), job);

    // A queue that never moves ends the transfer within its bound, with nothing written.
    queued = 20'000;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(m_link->SendData(job.data(), static_cast<int>(job.size()), sent));
    EXPECT_EQ(sent, 0);
    EXPECT_LT(Clock::now() - start, 5s);
    m_link->CloseLink();
    platform::SetSerialDeviceFactory(nullptr);
}

TEST_F(PrinterLinkTest, SendTextConvertsToThePrimaryCodePage) {
    ASSERT_TRUE(OpenSimulator());
    CRecordingPrinter printer;
    printer.SetCharacterSet(850);
    CLinkStatusReceiver receiver(printer, &m_sink);
    m_link->RegisterReceiver(&receiver);
    EXPECT_TRUE(m_link->SendText(u"Caf\u00e9"));
    ASSERT_TRUE(m_printer->WaitForData(4, 2s));
    EXPECT_EQ(m_printer->DataBytes(), (Bytes{'C', 'a', 'f', 0x82}));
    printer.SetCharacterSet(1252);  // no table for it: nothing is sent
    EXPECT_FALSE(m_link->SendText(u"Caf\u00e9"));
    m_link->UnregisterReceiver(&receiver);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, UsbPortTypePicksTheListedPortWhenTheConfiguredOneIsGone) {
    auto devices = std::make_shared<platform::FakeDeviceList>();
    platform::ScopedDeviceList scoped(devices);
    NameComPort(m_printer->LinkPath(), u"COM7");
    devices->AddPort(platform::FakeDeviceList::UsbPort(u"VID_0B1B&PID_0003", u"COM7", m_printer->LinkPath()));

    // A serial entry opens its name directly and never asks the device list.
    EXPECT_FALSE(m_link->OpenLink(u"COM3", 115200, 0, kPortTypeSerial));
    EXPECT_EQ(devices->QueryCount(), 0);

    // COM3 is gone; the USB printer's port is now COM7.
    ASSERT_TRUE(m_link->OpenLink(u"COM3", 115200, 0, kPortTypeUsb));
    EXPECT_EQ(m_link->Port().PortNumber(), 7);
    EXPECT_EQ(m_link->PollStatus(nullptr), 1);
    m_link->CloseLink();
    // The parallel and Ethernet types list only the virtual driver's ports.
    EXPECT_FALSE(m_link->OpenLink(u"COM7", 115200, 0, kPortTypeParallel));
    EXPECT_EQ(m_link->GetOpenCount(), 0);
}

TEST_F(PrinterLinkTest, ANamedListedPortIsTheOnlyOneTried) {
    auto devices = std::make_shared<platform::FakeDeviceList>();
    platform::ScopedDeviceList scoped(devices);
    NameComPort(m_printer->LinkPath(), u"COM7");
    NameComPort((m_dir / "dead").string(), u"COM9");
    devices->AddPort(platform::FakeDeviceList::VirtualPort(u"COM7", m_printer->LinkPath()));
    devices->AddPort(platform::FakeDeviceList::VirtualPort(u"COM9", (m_dir / "dead").string()));
    // com9 is listed (letter case ignored) but does not open: no other port is tried.
    EXPECT_FALSE(m_link->OpenLink(u"com9", 115200, 0, kPortTypeEthernet));
    EXPECT_EQ(m_link->GetOpenCount(), 0);
    ASSERT_TRUE(m_link->OpenLink(u"com7", 115200, 0, kPortTypeEthernet));
    EXPECT_EQ(m_link->GetOpenCount(), 1);
    m_link->CloseLink();
}

TEST_F(PrinterLinkTest, ASecondProcessCannotOpenTheSamePort) {
    auto runOpener = [&]() {
        const std::string port = m_printer->LinkPath();
        const std::string locks = (m_dir / "locks").string();
        char* argv[] = {const_cast<char*>(TRW_LINK_PORT_OPENER), const_cast<char*>(port.c_str()),
                        const_cast<char*>(locks.c_str()), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, TRW_LINK_PORT_OPENER, nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_TRUE(OpenSimulator());
    EXPECT_EQ(runOpener(), 1);
    m_link->CloseLink();
    EXPECT_EQ(runOpener(), 0);
}

/// The process's link creates its named locks at first use: in the test's own lock directory.
class PrinterLinkInstanceTest : public testing::CStoreTest {
protected:
    PrinterLinkInstanceTest() : CStoreTest("link-instance") {}
};

TEST_F(PrinterLinkInstanceTest, OneLinkPerProcess) {
    EXPECT_EQ(&CVX6100DLL::Instance(), &CVX6100DLL::Instance());
}

}  // namespace
}  // namespace svc
