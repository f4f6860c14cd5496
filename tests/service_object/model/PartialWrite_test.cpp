// A receipt whose write breaks off part-way reaches the printer exactly once: the link writes the rest after
// a partial write, and a retried request sends only the bytes that had not gone out.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/SerialDevice.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "tests/support/ForwardingSerialDevice.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr char16_t kReceipt[] =
    u"Corner Shop\n1 x Coffee            2.40\n2 x Croissant         3.60\nTOTAL                 6.00\n";
/// Where the printer dies within the receipt's text.
constexpr int kCutAt = 30;

/// A port whose transfer to a dying printer breaks off: armed, it hands only the first kCutAt bytes of the
/// next long write to the printer, lets the printer die after them, and reports the partial count as a real
/// port does when the device vanishes mid-transfer.
class CCuttingDevice : public testing::CForwardingSerialDevice {
public:
    struct Fault {
        std::atomic<bool> armed{false};
        std::function<void()> afterCut;  ///< runs once the printer died (the simulator is unplugged)
        /// Which long write breaks off; any when empty.
        std::function<bool(std::span<const std::uint8_t>)> cuts;
        sim::CPrinterSimulator* printer = nullptr;
    };

    explicit CCuttingDevice(Fault& fault) : m_fault(fault) {}

    int Write(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() <= static_cast<std::size_t>(kCutAt) || (m_fault.cuts && !m_fault.cuts(bytes)) ||
            !m_fault.armed.exchange(false)) {
            return Port().Write(bytes);
        }
        m_fault.printer->CutAfter(kCutAt);
        const int n = Port().Write(bytes.first(kCutAt));
        EXPECT_TRUE(m_fault.printer->WaitForUnplugged(2000ms));
        if (m_fault.afterCut) m_fault.afterCut();
        return n;
    }

private:
    Fault& m_fault;
};

class PartialWriteTest : public testing::ModelTest {
protected:
    void SetUp() override {
        testing::ModelTest::SetUp();
        m_fault.printer = m_printer.get();
        platform::SetSerialDeviceFactory([this] { return std::make_unique<CCuttingDevice>(m_fault); });
    }
    void TearDown() override {
        if (m_ready) {
            m_ready->Release();
            m_ready->Close();
            m_ready.reset();
        }
        testing::ModelTest::TearDown();
        platform::SetSerialDeviceFactory(nullptr);
    }

    CCorvellePOSPrinter& ReadyPrinter(bool async) {
        WritePrinterEntry({}, 1);
        m_ready = OpenPrinter();
        EXPECT_EQ(m_ready->Claim(1000), OPOS_SUCCESS);
        m_ready->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        EXPECT_EQ(m_ready->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
        m_ready->SetPropertyNumber(PIDXPtr_AsyncMode, async ? 1 : 0);
        m_control->SetErrorResponse(OPOS_ER_RETRY);
        return *m_ready;
    }

    /// The data bytes of one clean synchronous run of the receipt (the record is empty afterwards).
    Bytes CleanRun(CCorvellePOSPrinter& printer) {
        const long async = printer.GetPropertyNumber(PIDXPtr_AsyncMode);
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, 0);
        m_printer->ClearReceived();
        EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, kReceipt), OPOS_SUCCESS);
        Bytes bytes = SettledData();
        m_printer->ClearReceived();
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, async);
        return bytes;
    }

    /// The data received once nothing more came for a moment.
    Bytes SettledData() {
        while (m_printer->WaitForData(m_printer->DataBytes().size() + 1, 150ms)) {
        }
        return m_printer->DataBytes();
    }

    std::size_t CallCount(const std::u16string& method) const {
        const auto calls = m_control->GetCalls();
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [&](const control::CallbackCall& c) { return c.method == method; }));
    }

    /// Pumps events until the predicate holds or the time passed.
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            m_control->PumpUntil(m_control->GetCallCount() + 1, 20);
        }
        return done();
    }

    static std::size_t Count(const Bytes& haystack, const Bytes& needle) {
        std::size_t count = 0;
        for (auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
             it != haystack.end(); it = std::search(it + 1, haystack.end(), needle.begin(), needle.end())) {
            ++count;
        }
        return count;
    }

    static Bytes Ascii(std::u16string_view text) { return Bytes(text.begin(), text.end()); }

    CCuttingDevice::Fault m_fault;
    std::unique_ptr<CCorvellePOSPrinter> m_ready;
};

// The printer is replugged at once: the link's reconnect reaches it and the rest of the write follows in the
// same request, so the received bytes are those of a clean run and the application sees no error.
TEST_F(PartialWriteTest, WriteCutAndPrinterBackAtOnceSendsTheRestOnce) {
    CCorvellePOSPrinter& printer = ReadyPrinter(true);
    const Bytes clean = CleanRun(printer);

    m_fault.afterCut = [this] { ASSERT_TRUE(m_printer->Replug()); };
    m_fault.armed = true;
    ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, kReceipt), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 5000ms));
    EXPECT_FALSE(m_fault.armed);
    EXPECT_TRUE(m_printer->WaitForData(clean.size(), 2000ms));
    EXPECT_EQ(SettledData(), clean);
    EXPECT_EQ(CallCount(u"SOError"), 0u);
}

// The printer stays away past the link's reconnects: the request fails after part of its text went out, and
// the retry after the replug sends only the rest.
TEST_F(PartialWriteTest, RetryAfterACutWriteSendsOnlyTheRest) {
    CCorvellePOSPrinter& printer = ReadyPrinter(true);
    (void)CleanRun(printer);

    m_fault.armed = true;
    ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, kReceipt), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOError") >= 1; }, 5000ms));
    EXPECT_FALSE(m_fault.armed);
    ASSERT_TRUE(m_printer->Replug());
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 10000ms));

    const Bytes text = Ascii(kReceipt);
    const Bytes head(text.begin(), text.begin() + kCutAt);
    const Bytes tail(text.begin() + kCutAt, text.end());
    const Bytes data = SettledData();
    EXPECT_EQ(Count(data, head), 1u) << "the bytes before the cut print once";
    EXPECT_EQ(Count(data, tail), 1u) << "the rest prints once";
    const auto headAt = std::search(data.begin(), data.end(), head.begin(), head.end());
    const auto tailAt = std::search(data.begin(), data.end(), tail.begin(), tail.end());
    EXPECT_LT(headAt, tailAt);
}

// A long PrintNormal whose data alternates text and commands breaks off in command bytes far into the data:
// the retry goes on in those bytes, and every piece before and after them prints once, in order.
TEST_F(PartialWriteTest, RetryFarIntoLongAlternatingDataSendsOnlyTheRest) {
    CCorvellePOSPrinter& printer = ReadyPrinter(true);
    constexpr int kUnits = 40;
    constexpr int kCutUnit = 30;  // beyond the requests a batch makes at a time
    std::u16string data;
    for (int i = 0; i < kUnits; ++i) {
        const std::string n = std::to_string(i);
        data += u"Line " + std::u16string(n.begin(), n.end()) + u"\n\x1b|bCBold\n\x1b|!bC";
        if (i == kCutUnit) data += u"\x1b|40lF";  // one piece of command bytes longer than the cut
    }
    auto line = [](int i) {
        const std::string n = "Line " + std::to_string(i) + "\n";
        return Bytes(n.begin(), n.end());
    };
    // The line feeds between the cut unit's line and the next one.
    auto feedsAfterCut = [&](const Bytes& bytes) {
        const Bytes from = line(kCutUnit);
        const Bytes to = line(kCutUnit + 1);
        const auto begin = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        const auto end = std::search(begin, bytes.end(), to.begin(), to.end());
        return begin == bytes.end() ? std::ptrdiff_t{-1} : std::count(begin, end, std::uint8_t{0x0A});
    };
    printer.SetPropertyNumber(PIDXPtr_AsyncMode, 0);
    m_printer->ClearReceived();
    ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    const std::ptrdiff_t cleanFeeds = feedsAfterCut(SettledData());
    ASSERT_GE(cleanFeeds, 41);
    m_printer->ClearReceived();
    printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);

    m_fault.cuts = [this](std::span<const std::uint8_t> bytes) {
        if (std::count(bytes.begin(), bytes.end(), std::uint8_t{0x0A}) < 40) return false;
        // The printer dies once it took everything before: bytes still on their way when a printer dies are
        // lost to any driver, and are not what this test is about.
        while (m_printer->WaitForData(m_printer->DataBytes().size() + 1, 200ms)) {
        }
        return true;
    };
    m_fault.armed = true;
    ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOError") >= 1; }, 5000ms));
    EXPECT_FALSE(m_fault.armed);
    ASSERT_TRUE(m_printer->Replug());
    ASSERT_TRUE(PumpUntil([&] { return CallCount(u"SOOutputComplete") == 1; }, 10000ms));

    const Bytes received = SettledData();
    auto previous = received.begin();
    for (int i = 0; i < kUnits; ++i) {
        const Bytes expected = line(i);
        EXPECT_EQ(Count(received, expected), 1u) << "line " << i;
        const auto at = std::search(received.begin(), received.end(), expected.begin(), expected.end());
        EXPECT_TRUE(at >= previous) << "line " << i << " out of order";
        previous = at;
    }
    EXPECT_EQ(feedsAfterCut(received), cleanFeeds) << "the command bytes print once, the cut ones not again";
}

// Synchronous output reports the failed write with 111; the next PrintNormal prints whole, with nothing of
// the failed one before it.
TEST_F(PartialWriteTest, SynchronousCutAnswers111AndTheNextPrintIsWhole) {
    CCorvellePOSPrinter& printer = ReadyPrinter(false);
    (void)CleanRun(printer);

    m_fault.armed = true;
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, kReceipt), OPOS_E_FAILURE);
    EXPECT_FALSE(m_fault.armed);
    ASSERT_TRUE(m_printer->Replug());
    m_printer->ClearReceived();

    long result = OPOS_E_FAILURE;
    for (int attempt = 0; attempt < 20 && result != OPOS_SUCCESS; ++attempt) {
        result = printer.PrintNormal(PTR_S_RECEIPT, kReceipt);  // offline until a good status arrived
        if (result != OPOS_SUCCESS)
            m_printer->WaitForStatusRequests(m_printer->StatusRequestCount() + 1, 1000ms);
    }
    ASSERT_EQ(result, OPOS_SUCCESS);
    const Bytes text = Ascii(kReceipt);
    const Bytes data = SettledData();
    EXPECT_EQ(Count(data, text), 1u);
    EXPECT_EQ(Count(data, Bytes(text.begin(), text.begin() + kCutAt)), 1u);
}

}  // namespace
}  // namespace svc
