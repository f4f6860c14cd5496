// Text and command output of the printer model end to end on the printer simulator: the exact bytes of
// PrintNormal, command bytes and DirectIO, the tracking of text attributes, and asynchronous output that
// loses nothing when the cover opens or the printer is unplugged in the middle of a burst.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Where needle starts in haystack, at or after from; npos when absent.
std::size_t Find(const Bytes& haystack, const Bytes& needle, std::size_t from = 0) {
    if (from > haystack.size()) return std::string::npos;
    const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                                needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : static_cast<std::size_t>(it - haystack.begin());
}

std::size_t Count(const Bytes& haystack, const Bytes& needle) {
    std::size_t count = 0;
    for (std::size_t at = Find(haystack, needle); at != std::string::npos;
         at = Find(haystack, needle, at + 1)) {
        ++count;
    }
    return count;
}

std::u16string ReceiptText(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "Receipt %02d: 1 x Coffee 2.40\n", n);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

Bytes ReceiptBytes(int n) {
    const std::u16string text = ReceiptText(n);
    return Bytes(text.begin(), text.end());
}

class TextOutputTest : public testing::ModelTest {
protected:
    /// A printer for an entry of the model, claimed and enabled; the simulator's record starts empty.
    std::unique_ptr<CCorvellePOSPrinter> ReadyPrinter(
        int model = 0, std::unique_ptr<CCorvellePOSPrinter> printer = nullptr) {
        WritePrinterEntry({}, model);
        if (printer) {
            EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
        } else {
            printer = OpenPrinter();
        }
        EXPECT_EQ(printer->Claim(1000), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
        m_printer->ClearReceived();
        EXPECT_TRUE(CCorvellePOSPrinter::IsPrepared());
        return printer;
    }

    static Bytes NormalAttributes(CCorvellePOSPrinter& printer) {
        Bytes bytes;
        printer.BuildInitSequence(bytes);
        return bytes;
    }

    /// Waits for exactly the expected data: at least its length, then nothing more for a moment.
    void ExpectData(const Bytes& expected) {
        m_printer->WaitForData(expected.size(), 2000ms);
        m_printer->WaitForData(expected.size() + 1, 100ms);
        EXPECT_EQ(m_printer->DataBytes(), expected);
    }

    std::vector<long> OutputCompleteIds() const {
        std::vector<long> ids;
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            if (call.method == u"SOOutputComplete" && !call.numbers.empty()) ids.push_back(call.numbers[0]);
        }
        return ids;
    }

    std::size_t ErrorEventCount() const {
        std::size_t count = 0;
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            if (call.method == u"SOError") ++count;
        }
        return count;
    }

    /// Pumps events until n OutputCompleteEvents arrived or the time passed.
    bool PumpUntilCompleted(std::size_t n, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (OutputCompleteIds().size() < n && std::chrono::steady_clock::now() < end) {
            m_control->PumpUntil(m_control->GetCallCount() + 1, 50);
        }
        return OutputCompleteIds().size() >= n;
    }

    /// Pumps events for a while (the application's thread at work).
    void Pump(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            m_control->PumpUntil(m_control->GetCallCount() + 1, 20);
        }
    }

    /// Tells the properties the simulator's current status at once (as the next status poll would).
    /// Waits for two status deliveries of the link: a poll that was under way when the simulated printer
    /// changed may still bring the old reply, the one after it brings the new state.
    void SettleStatus() {
        for (int i = 0; i < 2; ++i) {
            m_link->ResetStatusDelivered();
            ASSERT_EQ(m_link->WaitStatusDelivered(2000), platform::WAIT_OBJECT_0);
        }
    }

    void DeliverStatus(CCorvellePOSPrinter& printer) {
        const auto status = m_printer->StatusBytes();
        printer.GetProperties().OnStatus(status.data(), static_cast<int>(status.size()),
                                         &printer.GetEventInterface());
    }

    /// Every receipt 1..n reached the printer exactly once, in order.
    void ExpectEachReceiptOnceInOrder(int n) {
        const Bytes data = m_printer->DataBytes();
        std::size_t previous = 0;
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(Count(data, ReceiptBytes(i)), 1u) << "receipt " << i;
            const std::size_t at = Find(data, ReceiptBytes(i));
            if (at != std::string::npos) {
                EXPECT_GE(at, previous) << "receipt " << i << " out of order";
                previous = at;
            }
        }
    }

    static std::vector<long> Range(long first, long last) {
        std::vector<long> ids;
        for (long id = first; id <= last; ++id) ids.push_back(id);
        return ids;
    }
};

// ---- Exact bytes
// --------------------------------------------------------------------------------------------

TEST_F(TextOutputTest, PrintNormalSendsTheTextThenNormalAttributes) {
    struct Case {
        const char* name;
        std::u16string data;
        Bytes text;  // what the text part sends
    };
    const Case kCases[] = {
        {"a line", u"Line\n", Ascii("Line\n")},
        {"one line feed feeds a line", u"\n", Ascii("\n")},
        {"two line feeds print nothing", u"\n\n", {}},
        {"blank lines around a line", u"\n\nTotal\n\n", Ascii("Total\n")},
        {"a blank line after a text is a feed command", u"Tel\n\x1b|1lF", Ascii("Tel\n\n")},
        {"carriage returns dropped", u"A\r\nB\r\n", Ascii("A\nB\n")},
    };
    auto printer = ReadyPrinter();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_printer->ClearReceived();
        const Bytes attributes = NormalAttributes(*printer);
        EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, c.data), OPOS_SUCCESS);
        ExpectData(Concat(c.text, attributes));
    }
}

TEST_F(TextOutputTest, CommandBytesAndDirectIO) {
    struct Case {
        const char* name;
        int model;
        std::u16string data;  // PrintNormal data; empty: DirectIO 2 with 0x0A1B
        Bytes expected;       // before NormalAttributes (PrintNormal) or all (DirectIO)
    };
    const Case kCases[] = {
        {"Model 0 drawer kick replaced", 0, std::u16string(u"\x1bp\0\x19\xfa\n", 6), {0x1B, 0x76, 0xC0}},
        {"Model 1 drawer kick kept",
         1,
         std::u16string(u"\x1bp\0\x19\xfa\n", 6),
         {0x1B, 0x70, 0x00, 0x19, 0xFA, 0x0A}},
        {"raw data up to the first line feed",
         0,
         u"\x1b"
         u"d3\nrest\n",
         {0x1B, 0x64, 0x33, 0x0A}},
        {"DirectIO 2 sends the data bytes", 0, u"", {0x1B, 0x0A}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto printer = ReadyPrinter(c.model);
        if (c.data.empty()) {
            long data = 0x0A1B;
            EXPECT_EQ(printer->DirectIO(2, &data, nullptr), OPOS_SUCCESS);
            ExpectData(c.expected);
        } else {
            const Bytes attributes = NormalAttributes(*printer);
            EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, c.data), OPOS_SUCCESS);
            ExpectData(Concat(c.expected, attributes));
        }
        printer->Release();
        printer->Close();
    }
}

// Data that alternates text and commands prints each piece as it would alone, however many pieces there are
// (a PrintNormal of many units sends what the units send one PrintNormal each, less the attribute resets).
TEST_F(TextOutputTest, LongDataOfTextAndCommandsSendsWhatItsPartsSendAlone) {
    auto printer = ReadyPrinter();
    const Bytes attributes = NormalAttributes(*printer);
    auto unit = [](int i) {
        const std::string n = std::to_string(i);
        return u"Line " + std::u16string(n.begin(), n.end()) + u"\n\x1b|bCBold\n\x1b|!bC\x1b|uC\n\x1b|N";
    };
    constexpr int kUnits = 30;  // six pieces a unit: more than a batch makes into requests at a time
    Bytes expected;
    std::u16string data;
    for (int i = 0; i < kUnits; ++i) {
        m_printer->ClearReceived();
        ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, unit(i)), OPOS_SUCCESS);
        m_printer->WaitForData(attributes.size() + 8, 2000ms);
        m_printer->WaitForData(std::numeric_limits<std::size_t>::max(), 50ms);
        Bytes alone = m_printer->DataBytes();
        ASSERT_GE(alone.size(), attributes.size());
        ASSERT_TRUE(std::equal(attributes.rbegin(), attributes.rend(), alone.rbegin()));
        alone.resize(alone.size() - attributes.size());
        expected = Concat(expected, alone);
        data += unit(i);
    }
    m_printer->ClearReceived();
    EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ExpectData(Concat(expected, attributes));
}

TEST_F(TextOutputTest, DirectIOTextReadAndUnknownCommand) {
    auto printer = ReadyPrinter();
    std::u16string text = u"Hi\x00e9";
    long data = 0;
    EXPECT_EQ(printer->DirectIO(0, &data, &text), OPOS_SUCCESS);
    ExpectData({'H', 'i', 0x82});  // é in code page 850
    std::u16string empty;
    EXPECT_EQ(printer->DirectIO(0, &data, &empty), OPOS_SUCCESS);

    // The simulator sends nothing unasked: a read of three bytes comes up short.
    long wanted = 3;
    std::u16string read;
    EXPECT_EQ(printer->DirectIO(1, &wanted, &read), OPOS_E_FAILURE);
    EXPECT_EQ(printer->DirectIO(7, &data, &text), OPOS_E_ILLEGAL);
    long nothing = 0;
    EXPECT_EQ(printer->DirectIO(2, &nothing, nullptr), OPOS_SUCCESS);  // no byte before the zero
}

TEST_F(TextOutputTest, NotReadyOrUnconvertibleSendsNothing) {
    auto printer = ReadyPrinter();
    const CPrinterState state = printer->GetProperties().Snapshot();

    // A code page the converter does not know: 111 with the message, nothing sent.
    CPrinterState unknownPage = state;
    unknownPage.m_characterSet = 12345;
    CPrintProgress progress;
    PrintResultsPtr results = printer->ExecutePrintNormal(PTR_S_RECEIPT, unknownPage, u"Text\n", progress);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->m_resultCode, OPOS_E_FAILURE);
    EXPECT_EQ(results->m_errorText, u"Can't convert to given code page string!");

    m_printer->SetCoverOpen(true);
    DeliverStatus(*printer);
    const Bytes bytes = {0x1B, 0x45};
    std::vector<PrintResultsPtr> all;
    all.push_back(printer->ExecutePrintNormal(PTR_S_RECEIPT, state, u"Text\n", progress));
    all.push_back(printer->ExecutePrintImmediate(PTR_S_RECEIPT, u"Text\n", state));
    all.push_back(printer->ExecutePrintNormalParsed(PTR_S_RECEIPT, state, bytes.data(), 2, progress));
    all.push_back(printer->ExecutePrintImmediateRaw(PTR_S_RECEIPT, bytes.data(), 2, state));
    for (const PrintResultsPtr& r : all) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_resultCode, OPOS_E_OFFLINE);
    }
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));
}

// PrintImmediate leaves the printer in the attributes of its data; the line properties follow them.
TEST_F(TextOutputTest, PrintedAttributesUpdateTheLineProperties) {
    struct Case {
        const char* name;
        int model;
        std::u16string data;
        long lineChars;  // RecLineChars afterwards (paper setting 5)
        long lineHeight;
    };
    const Case kCases[] = {
        {"double wide", 0, u"\x1b|2CBig\n", 25, 24},
        {"double high and wide", 0, u"\x1b|4CBig\n", 25, 48},
        {"double size cancelled by ESC|N", 0, u"\x1b|4CBig\n\x1b|NSmall\n", 48, 24},
        {"Model 1 double wide", 1, u"\x1b|2CBig\n", 21, 24},
        {"Model 1 subscript prints nothing and keeps the count", 1, u"\x1b|tbCx\n", 42, 24},
        {"Model 0 subscript uses the small font", 0, u"\x1b|tbCx\n", 67, 24},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto printer = ReadyPrinter(c.model);
        EXPECT_EQ(printer->PrintImmediate(PTR_S_RECEIPT, c.data), OPOS_SUCCESS);
        EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLineChars), c.lineChars);
        EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLineHeight), c.lineHeight);
        printer->Release();
        printer->Close();
    }
}

TEST_F(TextOutputTest, CharacterSetChangeSendsItsCodePage) {
    auto printer = ReadyPrinter();
    printer->SetPropertyNumber(PIDXPtr_CharacterSet, 437);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    ExpectData({0x1B, 0x74, 0x33});
    printer->SetPropertyNumber(PIDXPtr_CharacterSet, 864);  // not in the Model 0 list
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
}

TEST_F(TextOutputTest, PreparationWaitsForACoveredPrinterAndComesBeforeTheFirstText) {
    WritePrinterEntry({}, 0);
    m_printer->SetCoverOpen(true);
    auto printer = OpenPrinter();
    ASSERT_EQ(printer->Claim(1000), OPOS_SUCCESS);
    EXPECT_FALSE(CCorvellePOSPrinter::IsPrepared()) << "no reset while the cover is open";
    EXPECT_EQ(m_printer->DataBytes(), Bytes{});

    m_printer->SetCoverOpen(false);
    SettleStatus();
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    ASSERT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);

    // The first output request prepares the printer first.
    CPrinterProperties& properties = printer->GetProperties();
    const CPrinterCommandSet commands(PrinterModelInfo(0), static_cast<int>(properties.GetCharacterSet()));
    Bytes expected;
    commands.ModeTrailer(expected);
    commands.ModeTrailer(expected);
    commands.Initialize(expected);
    commands.SelectQuality(expected, properties.GetRecLetterQuality() == 0 ? 1 : 0);
    commands.SelectPaperWidth(expected, static_cast<int>(properties.GetPaperSetting()));
    properties.BuildModeCommand(expected);
    commands.SelectLineChars(expected, static_cast<int>(properties.GetRecLineChars()),
                             properties.GetPaperClass(), false);
    const Bytes attributes = NormalAttributes(*printer);
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"Line\n"), OPOS_SUCCESS);
    EXPECT_TRUE(CCorvellePOSPrinter::IsPrepared());
    ExpectData(Concat(Concat(expected, Ascii("Line\n")), attributes));
}

TEST_F(TextOutputTest, StationSizeCommands) {
    auto printer = ReadyPrinter(1);                         // Model 1: DoubleSize is one command, 1D 21 n
    printer->SetPropertyNumber(PIDXPtr_RecLineHeight, 48);  // the station becomes double high
    ASSERT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    ExpectData({0x1D, 0x21, 0x01, 0x1B, 0x32});  // double size, default line spacing
    CPrinterProperties& properties = printer->GetProperties();
    const CPrinterCommandSet commands(PrinterModelInfo(1), static_cast<int>(properties.GetCharacterSet()));
    auto lineChars = [&](bool high) {
        Bytes bytes;
        commands.SelectLineChars(bytes, static_cast<int>(properties.GetRecLineChars()),
                                 properties.GetPaperClass(), high);
        return bytes;
    };

    m_printer->ClearReceived();
    EXPECT_TRUE(printer->ApplyStationSize());
    ExpectData(Concat({0x1D, 0x21, 0x01}, lineChars(true)));

    m_printer->ClearReceived();
    EXPECT_TRUE(printer->CancelDoubleHigh());
    ExpectData(Concat({0x1D, 0x21, 0x00}, lineChars(true)));

    m_printer->ClearReceived();
    printer->SetPropertyNumber(PIDXPtr_RecLineHeight, 24);
    ExpectData({0x1D, 0x21, 0x00, 0x1B, 0x32});
    m_printer->ClearReceived();
    EXPECT_TRUE(printer->CancelDoubleHigh());  // not double high: nothing to send
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));
}

// ---- Nothing lost
// -------------------------------------------------------------------------------------------

/// A burst of 20 receipts in asynchronous mode; after the fifth printed, fault() breaks the printer while the
/// output worker is held at the sixth, and mend() repairs it a while later. The application answers every
/// ErrorEvent with retry.
class NothingLostTest : public TextOutputTest {
protected:
    template <typename Fault, typename Mend>
    void RunBurst(Fault fault, Mend mend) {
        auto printer = ReadyPrinter();
        printer->SetPropertyNumber(PIDXPtr_AsyncMode, 1);
        m_control->SetErrorResponse(OPOS_ER_RETRY);
        for (int i = 1; i <= 5; ++i) {
            ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, ReceiptText(i)), OPOS_SUCCESS);
        }
        ASSERT_TRUE(PumpUntilCompleted(5, 5000ms));

        // The worker is held at the printer's command lock while the rest of the burst arrives.
        m_link->LockCommand();
        for (int i = 6; i <= 20; ++i) {
            ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, ReceiptText(i)), OPOS_SUCCESS);
            EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), i);
        }
        fault(*printer);
        m_link->UnlockCommand();

        const auto errorsBefore = ErrorEventCount();
        const auto until = std::chrono::steady_clock::now() + 5000ms;
        while (ErrorEventCount() < errorsBefore + 2 && std::chrono::steady_clock::now() < until) {
            Pump(20ms);
        }
        EXPECT_GE(ErrorEventCount(), errorsBefore + 2) << "the worker retried while the printer was broken";
        mend(*printer);
        ASSERT_TRUE(PumpUntilCompleted(20, 10000ms));
        Pump(100ms);

        EXPECT_EQ(OutputCompleteIds(), Range(1, 20));
        ExpectEachReceiptOnceInOrder(20);
        printer->Release();
        printer->Close();
    }
};

TEST_F(NothingLostTest, CoverOpenedAndClosedDuringABurst) {
    RunBurst(
        [this](CCorvellePOSPrinter& printer) {
            m_printer->SetCoverOpen(true);
            DeliverStatus(printer);
        },
        [this](CCorvellePOSPrinter&) { m_printer->SetCoverOpen(false); });
}

TEST_F(NothingLostTest, PrinterUnpluggedAndRepluggedDuringABurst) {
    RunBurst([this](CCorvellePOSPrinter&) { m_printer->Unplug(); },
             [this](CCorvellePOSPrinter&) { ASSERT_TRUE(m_printer->Replug()); });
}

TEST_F(TextOutputTest, AnsweringClearDropsTheQueueWithoutOutputComplete) {
    auto printer = ReadyPrinter();
    printer->SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    m_control->SetErrorResponse(OPOS_ER_CLEAR);

    m_link->LockCommand();
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, ReceiptText(i)), OPOS_SUCCESS);
    }
    m_printer->SetCoverOpen(true);
    DeliverStatus(*printer);
    m_link->UnlockCommand();

    const auto until = std::chrono::steady_clock::now() + 5000ms;
    while (ErrorEventCount() == 0 && std::chrono::steady_clock::now() < until) {
        Pump(20ms);
    }
    ASSERT_EQ(ErrorEventCount(), 1u);
    Pump(300ms);
    EXPECT_EQ(ErrorEventCount(), 1u) << "nothing is left to retry";

    // Only the request that the worker had taken before the cover opened may have printed (its
    // OutputCompleteEvent may have been dropped with the waiting events); the dropped ones never reached the
    // printer and raised no event.
    const std::vector<long> completed = OutputCompleteIds();
    EXPECT_LE(completed.size(), 1u);
    const Bytes data = m_printer->DataBytes();
    for (int i = 1; i <= 5; ++i) {
        const bool reported = std::find(completed.begin(), completed.end(), i) != completed.end();
        const std::size_t printed = Count(data, ReceiptBytes(i));
        EXPECT_LE(printed, i == 1 ? 1u : 0u) << "receipt " << i;
        if (reported) {
            EXPECT_EQ(printed, 1u) << "receipt " << i;
        }
    }

    // The printer goes on with new requests, with ids that never repeat.
    m_printer->SetCoverOpen(false);
    SettleStatus();
    ASSERT_EQ(printer->GetPropertyNumber(PIDXPtr_CoverOpen), 0);
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, ReceiptText(6)), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 6);
    ASSERT_TRUE(PumpUntilCompleted(completed.size() + 1, 5000ms));
    EXPECT_EQ(OutputCompleteIds().back(), 6);
    printer->Release();
    printer->Close();
}

/// A printer that tells when a request's execution begins (its first trace line comes before the command
/// lock).
class CTracingPrinter : public CCorvellePOSPrinter {
public:
    using CCorvellePOSPrinter::CCorvellePOSPrinter;
    void TraceLine(const std::u16string& text) override {
        if (!m_told && (text.find(u"[Transaction print]") == 0 || text.find(u"[Print Normal]->") == 0)) {
            m_told = true;
            m_textStarted.set_value();
        }
    }
    std::promise<void> m_textStarted;
    bool m_told = false;
};

TEST_F(TextOutputTest, ClearOutputDuringALongWriteWaitsForItAndEmptiesTheQueue) {
    auto traced = std::make_unique<CTracingPrinter>(*m_link);
    std::future<void> textStarted = traced->m_textStarted.get_future();
    auto printer = ReadyPrinter(0, std::move(traced));
    m_printer->SetBaudRate(9600);
    printer->SetPropertyNumber(PIDXPtr_AsyncMode, 1);

    // Another thread holds the command lock: the worker's first write takes as long as it holds it.
    std::promise<void> held;
    std::thread holder([&] {
        m_link->LockCommand();
        held.set_value();
        std::this_thread::sleep_for(300ms);
        m_link->UnlockCommand();
    });
    held.get_future().wait();
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, ReceiptText(i)), OPOS_SUCCESS);
    }
    // The worker has taken the first request and waits for the printer.
    ASSERT_EQ(textStarted.wait_for(2000ms), std::future_status::ready);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printer->ClearOutput(), OPOS_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "ClearOutput waited for the running write";
    holder.join();

    // The write in progress finished; nothing else was printed.
    m_printer->WaitForData(ReceiptBytes(1).size(), 2000ms);
    ASSERT_TRUE(PumpUntilCompleted(1, 2000ms));
    Pump(200ms);
    EXPECT_EQ(OutputCompleteIds(), std::vector<long>{1});
    const Bytes data = m_printer->DataBytes();
    EXPECT_EQ(Count(data, ReceiptBytes(1)), 1u);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(Count(data, ReceiptBytes(i)), 0u) << "receipt " << i;
    printer->Release();
    printer->Close();
}

}  // namespace
}  // namespace svc
