// Tests of the output method front ends and the output pipeline: check order, synchronous and asynchronous
// submission, the worker's events, retry and clear, FlagWhenIdle, disabling and ClearOutput.
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "control/ControlObject.h"
#include "platform/Com.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/POSPrinterBase.h"

namespace svc {
namespace {

using platform::ComPtr;

// Drives a printer through its output calls and compares three traces: the answers with the result
// properties, the model operations that CRecordingPrinter logs as strings, and the callbacks that
// the control object collects. In synchronous mode the log is complete when the call returns. In
// asynchronous mode a worker thread executes the requests, so the tests pump the control until the
// expected number of callbacks has arrived. CGate parks that worker inside an execution, which
// lets a test fill the queue or change the printer's condition at a known point.
std::string Hex(const std::uint8_t* bytes, long length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (long i = 0; i < length; ++i) {
        // High nibble first, two digits a byte and no separators: the bytes 0x1B 0x4E become
        // "1b4e".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

/// A printer whose model operations record what they were asked to print ("text:...", "raw:<hex>",
/// "barcode:<data>", "cut:<percent>", "imm:...") and answer what the test's hook answers.
class CRecordingPrinter : public CPOSPrinterBase {
public:
    using Hook = std::function<PrintResultsPtr(const std::string& call)>;

    // The worker calls the overrides below, which use m_mutex, m_calls and m_hook. It has to stop
    // here, while those members still exist; by the time the base destructor runs they are gone.
    ~CRecordingPrinter() override { StopOutputWorker(kThreadStopMs); }

    // Returns a copy made under the lock, because the worker may append to the log while the test
    // compares it.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    // Takes effect from the next Record on. An execution that has already copied the earlier hook
    // still runs that one.
    void SetHook(Hook hook) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hook = std::move(hook);
    }

    // Appends ESC N, a sequence that no test prints as data, so "raw:1b4e" in the log marks the
    // closing sequence of a PrintNormal call. The returned 2 matches the two bytes appended.
    long BuildInitSequence(std::vector<std::uint8_t>& buffer) override {
        buffer.insert(buffer.end(), {0x1B, 'N'});
        return 2;
    }
    PrintResultsPtr ExecutePrintNormal(long, const CPrinterState&, const std::u16string& text,
                                       CPrintProgress&) override {
        return Record("text:" + platform::Utf16ToUtf8(text));
    }
    PrintResultsPtr ExecutePrintNormalParsed(long, const CPrinterState&, const std::uint8_t* bytes, long length,
                                             CPrintProgress&) override {
        return Record("raw:" + Hex(bytes, length));
    }
    PrintResultsPtr ExecutePrintBarCode(long, const std::u16string& data, long, long, long, long, long,
                                        const CPrinterState&) override {
        return Record("barcode:" + platform::Utf16ToUtf8(data));
    }
    PrintResultsPtr ExecuteCutPaper(long percentage) override {
        return Record("cut:" + std::to_string(percentage));
    }
    PrintResultsPtr ExecutePrintImmediate(long, const std::u16string& text, const CPrinterState&) override {
        return Record("imm:" + platform::Utf16ToUtf8(text));
    }
    /// A rotation prints: "rotate:<hex>{", the collected requests, "}".
    PrintResultsPtr CheckCollection(int) override { return nullptr; }
    // Brackets the requests of a rotation in the log. The answer of Record is dropped because this
    // method returns nothing, so a hook cannot make a rotation fail.
    void SendRotation(long rotation, bool on) override {
        char name[32];
        // The rotation is written in hex without padding, so 0x0103 gives "rotate:103{".
        std::snprintf(name, sizeof name, "rotate:%lx{", rotation);
        Record(on ? name : "}");
    }

private:
    // Every recorded model operation ends here, on the test's thread or on the worker. The call is
    // logged before the hook runs, so an operation that the hook blocks or fails is in the log
    // too. Without a hook the answer is null, which the tests use as success.
    PrintResultsPtr Record(std::string call) {
        Hook hook;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_calls.push_back(call);
            // The hook is copied under the lock and called after it is released. A hook may wait
            // in CGate::Pass, and holding m_mutex for that time would block Calls and SetHook on
            // the test's thread.
            hook = m_hook;
        }
        return hook ? hook(call) : nullptr;
    }

    std::mutex m_mutex;  // the test's thread and the output worker
    std::vector<std::string> m_calls;
    Hook m_hook;
};

/// Holds the first execution that reaches it until Release.
class CGate {
public:
    // Announces the arrival, then waits without a time limit. The wait gives up m_mutex, which is
    // what lets WaitEntered and Release get in. It answers null, so the held operation counts as
    // successful once it goes on.
    PrintResultsPtr Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return nullptr;
    }
    // Returns at once if the execution has already arrived, since the predicate is tested before
    // waiting, and false when none arrives within five seconds. After true, the worker is known to
    // be inside the hook.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The gate is not closed again, so later passes go straight through.
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

const std::u16string kEsc = u"\x1B";
// The number before R counts the characters after it: s110 (4), h80 (3), w2 (2), a-2 (3), t-11
// (4), d with ten digits (11) and e (1) make 28. Changing a field's length means changing this
// count.
const std::u16string kBarcode = kEsc + u"|28Rs110h80w2a-2t-11d0123456789e";

class POSPrinterOutputTest : public testing::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A new control for each test, so callback counts start from zero.
        m_control = control::CControlObject::Create();
        // The name is the one that the tests pass to OpenService. A test that needs another model
        // writes the entry again before it opens a printer.
        WritePrinterEntry(u"Printer");
    }

    /// An opened, claimed and enabled recording printer.
    std::unique_ptr<CRecordingPrinter> EnabledPrinter(bool async) {
        auto printer = std::make_unique<CRecordingPrinter>();
        // EXPECT is used because the ASSERT macros need a function that returns void. After a
        // failed step the printer is therefore still returned, and the calling test goes on with
        // it.
        EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
        EXPECT_EQ(printer->Claim(0), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Stored straight into the properties, so the mode is in force before the test makes its
        // first output call.
        printer->GetProperties().StoreNumber(PIDXPtr_AsyncMode, async ? 1 : 0);
        return printer;
    }

    /// The callbacks of one kind, as their first number (OutputID, ResultCodeExtended, Data).
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (const control::CallbackCall& call : m_control->GetCalls()) {
            // Kind 3 is the error event, whose second number is the extended code: an error for an
            // open cover reads "SOError:201". For the other kinds the first number is taken, as in
            // "SOOutputComplete:1".
            out.push_back(platform::Utf16ToUtf8(call.method) + ":" +
                          std::to_string(call.numbers.at(call.eventKind == 3 ? 1 : 0)));
        }
        return out;
    }

    ComPtr<control::CControlObject> m_control;
};

// Table test: each case brings a printer to a setup, applies a condition, makes one call and
// compares the answer, ResultCode and ResultCodeExtended. A case with two things wrong at once
// shows which check comes first, because only the first one determines the answer.
TEST_F(POSPrinterOutputTest, FrontEndsCheckInTheirOrder) {
    // The setups build on each other: kOpened is not claimed, kDisabled is opened and claimed, and
    // kEnabled is enabled as well.
    enum Setup { kClosed, kOpened, kDisabled, kEnabled };
    struct Case {
        const char* name;
        Setup setup;
        std::function<void(CPrinterProperties&)> condition;  // may be empty
        std::function<long(CPOSPrinterBase&)> call;
        long answer;
        long resultCode;  // -1: ResultCode keeps its earlier value
        long extended;
    };
    const auto busy = [](CPrinterProperties& p) { p.SetState(OPOS_S_BUSY); };
    const auto cover = [](CPrinterProperties& p) { p.StoreNumber(PIDXPtr_CoverOpen, 1); };
    const auto paperOut = [](CPrinterProperties& p) { p.StoreNumber(PIDXPtr_RecEmpty, 1); };
    const auto offline = [](CPrinterProperties& p) { p.SetPowerState(PWR_S_OFFLINE); };
    // With both conditions present the answer gives the order away: 113 means that busy was
    // checked before the cover, 114 with 201 the reverse.
    const auto busyAndCover = [](CPrinterProperties& p) {
        p.SetState(OPOS_S_BUSY);
        p.StoreNumber(PIDXPtr_CoverOpen, 1);
    };
    // Read related cases together. PrintBarCode with symbology 105 answers 114 when the cover is
    // open but 106 when the printer is busy, so its order is cover, arguments, busy.
    // PrintImmediate to station 1 with an open cover answers 114, so there the cover comes before
    // the station.
    const Case cases[] = {
        {"PrintNormal disabled returns",
         kDisabled,
         {},
         [](auto& p) { return p.PrintNormal(2, u"x"); },
         105,
         -1,
         0},
        {"PrintNormal journal", kEnabled, {}, [](auto& p) { return p.PrintNormal(1, u"x"); }, 106, 106, 0},
        {"PrintNormal busy", kEnabled, busyAndCover, [](auto& p) { return p.PrintNormal(2, u"x"); }, 113, 113,
         0},
        {"PrintNormal paper out", kEnabled, paperOut, [](auto& p) { return p.PrintNormal(2, u"x"); }, 114,
         114, 203},
        {"PrintNormal offline", kEnabled, offline, [](auto& p) { return p.PrintNormal(2, u"x"); }, 114, 114,
         108},
        {"PrintImmediate disabled sets",
         kDisabled,
         {},
         [](auto& p) { return p.PrintImmediate(2, u"x"); },
         105,
         105,
         0},
        {"PrintImmediate busy before cover", kEnabled, busyAndCover,
         [](auto& p) { return p.PrintImmediate(2, u"x"); }, 113, 113, 0},
        {"PrintImmediate cover before station", kEnabled, cover,
         [](auto& p) { return p.PrintImmediate(1, u"x"); }, 114, 114, 201},
        {"PrintBarCode symbology 105",
         kEnabled,
         {},
         [](auto& p) { return p.PrintBarCode(2, u"1", 105, 80, 2, -2, -11); },
         106,
         106,
         0},
        {"PrintBarCode text position -14",
         kEnabled,
         {},
         [](auto& p) { return p.PrintBarCode(2, u"1", 104, 80, 2, -2, -14); },
         106,
         106,
         0},
        {"PrintBarCode alignment at line width",
         kEnabled,
         {},
         [](auto& p) {
             // The width is read from the opened printer, so the case does not depend on the paper
             // setting in the entry. An alignment equal to the line width is already refused.
             return p.PrintBarCode(2, u"1", 104, 80, 2, p.GetProperties().GetRecLineWidth(), -11);
         },
         106,
         106,
         0},
        {"PrintBarCode cover before arguments", kEnabled, cover,
         [](auto& p) { return p.PrintBarCode(2, u"1", 105, 80, 2, -2, -11); }, 114, 114, 201},
        {"PrintBarCode busy after arguments", kEnabled, busy,
         [](auto& p) { return p.PrintBarCode(2, u"1", 105, 80, 2, -2, -11); }, 106, 106, 0},
        {"PrintBitmap no file",
         kEnabled,
         {},
         [](auto& p) { return p.PrintBitmap(2, u"", 100, -2); },
         109,
         109,
         0},
        {"PrintBitmap width 0",
         kEnabled,
         {},
         [](auto& p) { return p.PrintBitmap(2, u"a.bmp", 0, -2); },
         106,
         106,
         0},
        {"PrintBitmap journal before file",
         kEnabled,
         {},
         [](auto& p) { return p.PrintBitmap(1, u"", 100, -2); },
         106,
         106,
         0},
        {"PrintMemoryBitmap station first",
         kClosed,
         {},
         [](auto& p) { return p.PrintMemoryBitmap(1, u"", 1, 1, -2); },
         106,
         106,
         0},
        {"PrintMemoryBitmap disabled returns",
         kDisabled,
         {},
         [](auto& p) { return p.PrintMemoryBitmap(2, u"", 1, 1, -2); },
         105,
         -1,
         0},
        {"PrintMemoryBitmap executes illegal",
         kEnabled,
         {},
         [](auto& p) { return p.PrintMemoryBitmap(2, u"", 1, 1, -2); },
         106,
         106,
         0},
        {"PrintTwoNormal always illegal",
         kEnabled,
         {},
         [](auto& p) { return p.PrintTwoNormal(32774, u"a", u"b"); },
         106,
         106,
         0},
        {"MarkFeed type 4", kEnabled, {}, [](auto& p) { return p.MarkFeed(4); }, 106, 106, 0},
        {"MarkFeed cover", kEnabled, cover, [](auto& p) { return p.MarkFeed(1); }, 114, 114, 201},
        {"CutPaper sync cover", kEnabled, cover, [](auto& p) { return p.CutPaper(50); }, 114, 114, 201},
        {"CutPaper not claimed", kOpened, {}, [](auto& p) { return p.CutPaper(50); }, 103, 103, 0},
        {"ClearPrintArea never opened", kClosed, {}, [](auto& p) { return p.ClearPrintArea(); }, 106, 106, 0},
        {"PageModePrint enabled", kEnabled, {}, [](auto& p) { return p.PageModePrint(1); }, 106, 106, 0},
        {"ValidateData offline", kEnabled, offline, [](auto& p) { return p.ValidateData(2, u"x"); }, 108, 108,
         0},
        {"ValidateData journal", kEnabled, offline, [](auto& p) { return p.ValidateData(1, u"x"); }, 106, 106,
         0},
        {"DirectIO disabled returns",
         kDisabled,
         {},
         [](auto& p) {
             long data = 27;
             return p.DirectIO(2, &data, nullptr);
         },
         105,
         -1,
         0},
        {"BeginInsertion disabled", kDisabled, {}, [](auto& p) { return p.BeginInsertion(0); }, 105, 105, 0},
        {"EndRemoval enabled", kEnabled, {}, [](auto& p) { return p.EndRemoval(); }, 106, 106, 0},
        {"SetLogo location 3", kEnabled, {}, [](auto& p) { return p.SetLogo(3, u"x"); }, 106, 106, 0},
        {"SetBitmap no file",
         kEnabled,
         {},
         [](auto& p) { return p.SetBitmap(1, 2, u"", -11, -2); },
         109,
         109,
         0},
        {"SetBitmap busy", kEnabled, busy, [](auto& p) { return p.SetBitmap(1, 2, u"", -11, -2); }, 113, 113,
         0},
        {"TransactionPrint paper out", kEnabled, paperOut, [](auto& p) { return p.TransactionPrint(2, 11); },
         114, 114, 203},
        {"TransactionPrint bad control",
         kEnabled,
         {},
         [](auto& p) { return p.TransactionPrint(2, 13); },
         106,
         106,
         0},
        {"RotatePrint bad rotation",
         kEnabled,
         {},
         [](auto& p) { return p.RotatePrint(2, 0x0105); },
         106,
         106,
         0},
        // TransactionPrint: state, busy, the receipt's condition (whatever the station), station, control.
        {"TransactionPrint closed", kClosed, {}, [](auto& p) { return p.TransactionPrint(2, 11); }, 106, 106, 0},
        {"TransactionPrint not claimed", kOpened, {}, [](auto& p) { return p.TransactionPrint(2, 11); }, 103,
         103, 0},
        {"TransactionPrint disabled", kDisabled, {}, [](auto& p) { return p.TransactionPrint(2, 12); }, 105,
         105, 0},
        {"TransactionPrint busy before cover", kEnabled, busyAndCover,
         [](auto& p) { return p.TransactionPrint(2, 11); }, 113, 113, 0},
        {"TransactionPrint cover before station", kEnabled, cover,
         [](auto& p) { return p.TransactionPrint(1, 11); }, 114, 114, 201},
        {"TransactionPrint journal", kEnabled, {}, [](auto& p) { return p.TransactionPrint(1, 11); }, 106, 106,
         0},
        {"TransactionPrint slip ends", kEnabled, {}, [](auto& p) { return p.TransactionPrint(4, 12); }, 106, 106,
         0},
        // RotatePrint: no state check; station and rotation, busy, the model's rotation check.
        {"RotatePrint journal", kEnabled, {}, [](auto& p) { return p.RotatePrint(1, PTR_RP_NORMAL); }, 106, 106,
         0},
        {"RotatePrint station before busy", kEnabled, busy, [](auto& p) { return p.RotatePrint(4, 0x0001); },
         106, 106, 0},
        {"RotatePrint busy", kEnabled, busy, [](auto& p) { return p.RotatePrint(2, PTR_RP_BITMAP | 0x0101); },
         113, 113, 0},
        {"RotatePrint left 90", kEnabled, {}, [](auto& p) { return p.RotatePrint(2, PTR_RP_LEFT90); }, 106, 106,
         0},
        {"RotatePrint in force keeps ResultCode", kDisabled, {},
         [](auto& p) { return p.RotatePrint(2, PTR_RP_NORMAL); }, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh printer for each case keeps a state or condition set by one case out of the
        // next.
        CRecordingPrinter printer;
        if (c.setup != kClosed) {
            ASSERT_EQ(printer.OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
        }
        if (c.setup == kDisabled || c.setup == kEnabled) {
            ASSERT_EQ(printer.Claim(0), OPOS_SUCCESS);
        }
        if (c.setup == kEnabled) printer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Applied after enabling, directly in the properties, so that it is in force when the call
        // under test is made.
        if (c.condition) c.condition(printer.GetProperties());
        // Marks the result with a pair that no case expects from a check. Where the table says -1,
        // both values must still be there after the call, which shows that the front end only
        // returned its answer and set nothing.
        printer.SetResult(OPOS_E_FAILURE, 77);
        EXPECT_EQ(c.call(printer), c.answer);
        EXPECT_EQ(printer.GetProperties().GetResultCode(), c.resultCode < 0 ? OPOS_E_FAILURE : c.resultCode);
        EXPECT_EQ(printer.GetProperties().GetResultCodeExtended(), c.resultCode < 0 ? 77 : c.extended);
        // None of the cases may reach a recorded model operation, not even the one that answers 0.
        EXPECT_TRUE(printer.Calls().empty());
    }
}

TEST_F(POSPrinterOutputTest, TransactionPrintOnAClosedDeviceKeepsTheMode) {
    CRecordingPrinter printer;
    EXPECT_EQ(printer.TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_E_ILLEGAL);
    // The refusal does not undo the mode: the pipeline reports a transaction although the call
    // answered illegal.
    EXPECT_EQ(printer.GetPipeline().GetTransactionMode(), PTR_TP_TRANSACTION);
}

TEST_F(POSPrinterOutputTest, SynchronousPrintNormalAnswersTheExecutionsResult) {
    auto printer = EnabledPrinter(false);
    EXPECT_EQ(printer->PrintNormal(2, u"A\r\nB\n"), OPOS_SUCCESS);
    // The carriage return is dropped and the line feeds stay, so "A\r\nB\n" arrives as one text
    // "A\nB\n". The bytes from BuildInitSequence follow it.
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:A\nB\n", "raw:1b4e"}));
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_State), OPOS_S_IDLE);

    // Only text fails. The closing sequence would succeed if it were sent, so its absence below
    // shows that the batch stopped.
    printer->SetHook([](const std::string& call) {
        return call.starts_with("text:") ? MakeResults(OPOS_E_FAILURE, 5) : nullptr;
    });
    EXPECT_EQ(printer->PrintNormal(2, u"C"), OPOS_E_FAILURE);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCodeExtended), 5);
    // The batch stops at the failed piece: the closing attributes are not sent after it.
    EXPECT_EQ(printer->Calls().back(), "text:C");
    // Synchronous requests take no output id, whether they succeed or fail.
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 0);
}

TEST_F(POSPrinterOutputTest, RawDataIsSentUpToTheFirstLineFeed) {
    auto printer = EnabledPrinter(false);
    // The bytes 1b 64 02 0a go out raw, up to and including the line feed. "More" after it is
    // neither sent nor printed as text.
    EXPECT_EQ(printer->PrintNormal(2, kEsc + u"d\x02\nMore\n"), OPOS_SUCCESS);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"raw:1b64020a", "raw:1b4e"}));

    // Without a line feed the data is ordinary text; ESC '|' is never raw.
    auto plain = EnabledPrinter(false);
    printer.reset();
    // The literal is split after \x1D because a hex escape takes in every hex digit that follows;
    // joined up, B1 would become part of the character.
    EXPECT_EQ(plain->PrintNormal(2,
                                 u"\x1D"
                                 u"B1"),
              OPOS_SUCCESS);
    EXPECT_EQ(plain->Calls().front(),
              "text:\x1D"
              "B1");

    // Raw data longer than one command entry is sent whole, in order.
    std::u16string longRaw = kEsc + u"*" + std::u16string(300, u'\x55') + u"\n";
    EXPECT_EQ(plain->PrintNormal(2, longRaw), OPOS_SUCCESS);
    // The raw data may arrive in several calls, so the pieces are joined before comparing. The log
    // still holds the earlier text and the closing sequences, which the filter leaves out, and
    // substr(4) cuts off "raw:".
    std::string sent;
    for (const std::string& call : plain->Calls()) {
        if (call.starts_with("raw:") && call != "raw:1b4e") sent += call.substr(4);
    }
    EXPECT_EQ(
        sent, "1b2a" + [] {
            std::string s;
            // Each of the 300 characters is 0x55, logged as the two digits "55", so 600 digits
            // stand between the leading 1b2a and the final 0a.
            for (int i = 0; i < 300; ++i) s += "55";
            return s;
        }() + "0a");
}

// One PrintNormal is split into text, barcode and text, executed in the order of the data. The
// closing sequence comes once, after the last piece, and in asynchronous mode the whole call has a
// single output id.
TEST_F(POSPrinterOutputTest, EmbeddedBarcodePrintsWhereItStands) {
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        // Both passes share the control, so without this Events would still hold callbacks of an
        // earlier pass. The ids start at 1 again because each pass makes a new printer.
        m_control->ClearCalls();
        auto printer = EnabledPrinter(async);
        EXPECT_EQ(printer->PrintNormal(2, u"Before\n" + kBarcode + u"After\n"), OPOS_SUCCESS);
        if (async) {
            ASSERT_TRUE(m_control->PumpUntil(1, 5000));
            EXPECT_EQ(Events(), (std::vector<std::string>{"SOOutputComplete:1"}));
        }
        EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:Before\n", "barcode:0123456789",
                                                              "text:After\n", "raw:1b4e"}));
    }
}

TEST_F(POSPrinterOutputTest, ImmediateModeExecutesEachPieceAtOnce) {
    // Asynchronous on purpose: PrintImmediate must still execute before it returns, so the log is
    // read without pumping, and OutputID stays 0. No closing sequence is sent either.
    auto printer = EnabledPrinter(true);
    EXPECT_EQ(printer->PrintImmediate(2, u"Now\n" + kBarcode), OPOS_SUCCESS);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"imm:Now\n", "barcode:0123456789"}));
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 0);
}

TEST_F(POSPrinterOutputTest, AsynchronousRequestsGetIdsAndCompleteInOrder) {
    auto printer = EnabledPrinter(true);
    for (long id = 1; id <= 3; ++id) {
        // Adding the id to the character '0' gives the texts R1, R2 and R3; this works for single
        // digits only.
        EXPECT_EQ(printer->PrintNormal(2, u"R" + std::u16string(1, u'0' + id)), OPOS_SUCCESS);
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), id);
    }
    EXPECT_EQ(printer->CutPaper(50), OPOS_SUCCESS);
    // The first argument is the total number of callbacks since the control was made or cleared,
    // not the number still to come: three prints and the cut make four.
    ASSERT_TRUE(m_control->PumpUntil(4, 5000));
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOOutputComplete:1", "SOOutputComplete:2",
                                                  "SOOutputComplete:3", "SOOutputComplete:4"}));
    // Each PrintNormal brings its own closing sequence, while the cut has none.
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:R1", "raw:1b4e", "text:R2", "raw:1b4e",
                                                          "text:R3", "raw:1b4e", "cut:50"}));

    // DirectIO is executed at once in asynchronous mode too; no output id.
    long data = 0x0A1B;
    EXPECT_EQ(printer->DirectIO(2, &data, nullptr), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 4);
}

TEST_F(POSPrinterOutputTest, CutPaperWithTheCoverOpenIsQueuedInAsynchronousMode) {
    // The synchronous counterpart in the table is refused with 114. Here the call succeeds and
    // takes an id, and the open cover is found only when the worker executes the request.
    auto printer = EnabledPrinter(true);
    printer->GetProperties().StoreNumber(PIDXPtr_CoverOpen, 1);
    // Set before the cut, because the worker may raise the error as soon as the request is queued.
    m_control->SetErrorResponse(OPOS_ER_CLEAR);
    EXPECT_EQ(printer->CutPaper(50), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 1);
    ASSERT_TRUE(m_control->PumpUntil(1, 5000));
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOError:201"}));
}

// An attempt that finds the cover open raises one error event, and a retry answer starts the next
// attempt. The cover has to open after the front end has accepted the request but before the
// worker starts it, so a first request keeps the worker busy in the meantime.
TEST_F(POSPrinterOutputTest, StationErrorIsRaisedPerAttemptUntilRetrySucceeds) {
    auto printer = EnabledPrinter(true);
    CPrinterProperties& properties = printer->GetProperties();
    properties.StoreNumber(PIDXPtr_CoverOpen, 1);
    int errors = 0;
    long stateDuringError = 0;
    m_control->SetHandler([&](const control::CallbackCall& call, platform::LONG* response, platform::BSTR*) {
        if (call.eventKind == 3) {
            stateDuringError = properties.GetState();
            EXPECT_EQ(properties.GetNumber(PIDXPtr_ErrorLevel), PTR_EL_RECOVERABLE);
            *response = OPOS_ER_RETRY;
            // The first error leaves the cover open, so the retry fails again. The second closes
            // it before answering retry, and the third attempt prints. That gives exactly two
            // SOError events.
            if (++errors == 2) properties.StoreNumber(PIDXPtr_CoverOpen, 0);
        }
        return platform::S_OK;
    });
    EXPECT_EQ(printer->PrintNormal(2, u"Paid"), OPOS_E_EXTENDED);  // the front end checks first
    properties.StoreNumber(PIDXPtr_CoverOpen, 0);
    CGate gate;
    // Only the raw request 1b 0a stops at the gate; "Paid" and the closing sequences pass.
    printer->SetHook([&](const std::string& call) { return call == "raw:1b0a" ? gate.Pass() : nullptr; });
    ASSERT_EQ(printer->PrintNormal(2, kEsc + u"\n"), OPOS_SUCCESS);  // raw bytes 1b 0a: holds the worker
    ASSERT_TRUE(gate.WaitEntered());
    // Accepted because the cover is closed at this moment. The request waits behind the held one
    // and gets id 2.
    EXPECT_EQ(printer->PrintNormal(2, u"Paid"), OPOS_SUCCESS);
    properties.StoreNumber(PIDXPtr_CoverOpen, 1);  // opened before the worker gets to it
    gate.Release();
    ASSERT_TRUE(m_control->PumpUntil(4, 5000));
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOOutputComplete:1", "SOError:201", "SOError:201",
                                                  "SOOutputComplete:2"}));
    EXPECT_EQ(stateDuringError, OPOS_S_ERROR);
    // The error level returns to none after the successful retry, whereas the error string checked
    // next keeps its text.
    EXPECT_EQ(properties.GetNumber(PIDXPtr_ErrorLevel), PTR_EL_NONE);
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_ErrorString), u"See ResultCodeExtended");
    // "text:Paid" appears once although there were three attempts: the station check fails before
    // any piece reaches the model.
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"raw:1b0a", "raw:1b4e", "text:Paid", "raw:1b4e"}));
}

TEST_F(POSPrinterOutputTest, ClearAnswerDropsEveryQueuedRequest) {
    auto printer = EnabledPrinter(true);
    CGate gate;
    // Holding the first request lets the other two queue up behind it, so the clear answer has
    // something to drop.
    printer->SetHook([&](const std::string& call) { return call == "text:First" ? gate.Pass() : nullptr; });
    ASSERT_EQ(printer->PrintNormal(2, u"First"), OPOS_SUCCESS);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(printer->PrintNormal(2, u"Second"), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Third"), OPOS_SUCCESS);
    // "First" is past its station check and still completes, with its closing sequence. "Second"
    // is the first to meet the missing paper and raises 203.
    printer->GetProperties().StoreNumber(PIDXPtr_RecEmpty, 1);
    m_control->SetErrorResponse(OPOS_ER_CLEAR);
    gate.Release();
    ASSERT_TRUE(m_control->PumpUntil(2, 5000));
    // Waits 300 ms for a third callback that must not come. "Second" and "Third" are both gone, so
    // there is neither a completion nor another error.
    EXPECT_FALSE(m_control->PumpUntil(3, 300));
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOOutputComplete:1", "SOError:203"}));
    EXPECT_EQ(printer->GetPipeline().GetWorker().GetQueuedCount(), 0);

    // Output ids never repeat after a clear.
    printer->GetProperties().StoreNumber(PIDXPtr_RecEmpty, 0);
    ASSERT_EQ(printer->PrintNormal(2, u"Fourth"), OPOS_SUCCESS);
    ASSERT_TRUE(m_control->PumpUntil(3, 5000));
    // The dropped requests used up ids 2 and 3, so the next one is 4.
    EXPECT_EQ(Events().back(), "SOOutputComplete:4");
    EXPECT_EQ(printer->Calls(),
              (std::vector<std::string>{"text:First", "raw:1b4e", "text:Fourth", "raw:1b4e"}));
}

// A retry resumes at the piece that failed. "One" and the barcode are already printed and are not
// repeated; only "Two" is executed a second time.
TEST_F(POSPrinterOutputTest, LostLinkIsRetriedWithoutPrintingAPieceTwice) {
    auto printer = EnabledPrinter(true);
    int failures = 0;
    printer->SetHook([&](const std::string& call) -> PrintResultsPtr {
        // The counter moves only for "text:Two", since && skips it for other calls. The first
        // attempt fails as a device failure and the second succeeds.
        if (call == "text:Two" && failures++ == 0) return MakeDeviceFailure(OPOS_E_FAILURE);
        if (call == "text:Bad") return MakeResults(OPOS_E_FAILURE);  // not the printer's fault: dropped
        return nullptr;
    });
    m_control->SetErrorResponse(OPOS_ER_RETRY);
    ASSERT_EQ(printer->PrintNormal(2, u"One" + kBarcode + u"Two"), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Bad"), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Three"), OPOS_SUCCESS);
    ASSERT_TRUE(m_control->PumpUntil(3, 5000));
    // Three callbacks are all there is: the error with 108 and the completions of ids 1 and 3.
    // "Bad" has id 2 and ends without any event.
    EXPECT_FALSE(m_control->PumpUntil(4, 300));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"SOError:108", "SOOutputComplete:1", "SOOutputComplete:3"}));
    EXPECT_EQ(printer->Calls(),
              (std::vector<std::string>{"text:One", "barcode:0123456789", "text:Two", "text:Two", "raw:1b4e",
                                        "text:Bad", "text:Three", "raw:1b4e"}));
}

TEST_F(POSPrinterOutputTest, FlagWhenIdleFollowsTheLastOutputComplete) {
    auto printer = EnabledPrinter(true);
    printer->GetProperties().StoreNumber(PIDXPtr_FlagWhenIdle, 1);
    CGate gate;
    // Holding "A" until "B" is queued keeps the worker from running idle between them. Otherwise
    // the idle status could come before the second completion.
    printer->SetHook([&](const std::string& call) { return call == "text:A" ? gate.Pass() : nullptr; });
    ASSERT_EQ(printer->PrintNormal(2, u"A"), OPOS_SUCCESS);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(printer->PrintNormal(2, u"B"), OPOS_SUCCESS);
    gate.Release();
    ASSERT_TRUE(m_control->PumpUntil(3, 5000));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"SOOutputComplete:1", "SOOutputComplete:2", "SOStatusUpdate:1001"}));
    // The flag clears itself once the status is raised, so each request for it yields one status
    // update.
    EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_FlagWhenIdle), 0);
}

TEST_F(POSPrinterOutputTest, DisablingKeepsTheQueueAndEnablingResumesIt) {
    auto printer = EnabledPrinter(true);
    CGate gate;
    printer->SetHook([&](const std::string& call) { return call == "text:A" ? gate.Pass() : nullptr; });
    ASSERT_EQ(printer->PrintNormal(2, u"A"), OPOS_SUCCESS);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(printer->PrintNormal(2, u"B"), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"C"), OPOS_SUCCESS);
    // "A" is still held at the gate, and this same thread opens it only afterwards, so disabling
    // has to return without waiting for the running execution.
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 0);
    gate.Release();
    ASSERT_TRUE(m_control->PumpUntil(1, 5000));
    // "A" finishes with its completion, but the worker does not go on to "B" while the device is
    // disabled. Both waiting requests stay in the queue.
    EXPECT_FALSE(m_control->PumpUntil(2, 300));
    EXPECT_EQ(printer->GetPipeline().GetWorker().GetQueuedCount(), 2);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:A", "raw:1b4e"}));

    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // The count includes the completion of "A", so three means that "B" and "C" have printed after
    // enabling, with no new output call.
    ASSERT_TRUE(m_control->PumpUntil(3, 5000));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"SOOutputComplete:1", "SOOutputComplete:2", "SOOutputComplete:3"}));
}

TEST_F(POSPrinterOutputTest, ClearOutputDuringALongExecutionReturnsAfterItWithAnEmptyQueue) {
    auto printer = EnabledPrinter(true);
    CGate gate;
    // Written by the worker and read by the test's thread, hence atomic.
    std::atomic<bool> finished{false};
    printer->SetHook([&](const std::string& call) -> PrintResultsPtr {
        if (call != "text:Long") return nullptr;
        gate.Pass();
        finished = true;
        return nullptr;
    });
    ASSERT_EQ(printer->PrintNormal(2, u"Long"), OPOS_SUCCESS);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(printer->PrintNormal(2, u"Next"), OPOS_SUCCESS);
    // ClearOutput blocks until the running execution is over, so the test's thread cannot open the
    // gate itself. The 50 ms give ClearOutput time to begin while "Long" is still held.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Release();
    });
    EXPECT_EQ(printer->ClearOutput(), OPOS_SUCCESS);
    // Set only after the gate has opened, so finding it true right after ClearOutput shows that
    // the call waited.
    EXPECT_TRUE(finished);
    EXPECT_EQ(printer->GetPipeline().GetWorker().GetQueuedCount(), 0);
    releaser.join();
    // The result is ignored on purpose. This only gives a wrongly kept "Next" time to be executed
    // before the log is searched for it.
    m_control->PumpUntil(2, 300);
    for (const std::string& call : printer->Calls()) EXPECT_NE(call, "text:Next");
}

TEST_F(POSPrinterOutputTest, TransactionCollectsUntilItEnds) {
    auto printer = EnabledPrinter(false);
    EXPECT_EQ(printer->TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    printer->GetProperties().StoreNumber(PIDXPtr_RecEmpty, 1);  // accepted inside a transaction
    EXPECT_EQ(printer->PrintNormal(2, u"One"), OPOS_SUCCESS);
    printer->GetProperties().StoreNumber(PIDXPtr_RecEmpty, 0);
    EXPECT_EQ(printer->PrintNormal(2, u"Two"), OPOS_SUCCESS);
    EXPECT_EQ(printer->CutPaper(90), OPOS_SUCCESS);
    EXPECT_TRUE(printer->Calls().empty());
    EXPECT_EQ(printer->TransactionPrint(2, PTR_TP_NORMAL), OPOS_SUCCESS);
    // The requests come out in the order they were collected, each print with its own closing
    // sequence, just as if they had been printed singly.
    EXPECT_EQ(printer->Calls(),
              (std::vector<std::string>{"text:One", "raw:1b4e", "text:Two", "raw:1b4e", "cut:90"}));
    // An empty transaction answers success and later output prints at once.
    EXPECT_EQ(printer->TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    EXPECT_EQ(printer->TransactionPrint(2, PTR_TP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(printer->PrintNormal(2, u"Three"), OPOS_SUCCESS);
    // Five calls from the first transaction, none from the empty one, and the text "Three" with
    // its closing sequence make seven.
    EXPECT_EQ(printer->Calls().size(), 7u);
}


TEST_F(POSPrinterOutputTest, UpsideDownOutputIsHandedOverOneCallAtATime) {
    // Rewrites the entry with model 1; it has to come before EnabledPrinter, which opens it.
    WritePrinterEntry(u"Printer", 1);
    auto printer = EnabledPrinter(false);
    ASSERT_EQ(printer->RotatePrint(2, PTR_RP_ROTATE180), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"One"), OPOS_SUCCESS);
    // Under this rotation a synchronous PrintNormal prints at once, as a block of four log
    // entries: opening, text, closing sequence and end. Two such calls make the eight expected
    // below.
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"rotate:103{", "text:One", "raw:1b4e", "}"}));
    ASSERT_EQ(printer->PrintNormal(2, u"Two"), OPOS_SUCCESS);
    EXPECT_EQ(printer->Calls().size(), 8u);
    // The rotation stays open until it ends; its empty buffer is then closed without output.
    EXPECT_EQ(printer->GetPipeline().GetStationBuffers().RotationValue(2), PTR_RP_ROTATE180);
    ASSERT_EQ(printer->RotatePrint(2, PTR_RP_NORMAL), OPOS_SUCCESS);
    EXPECT_FALSE(printer->GetPipeline().GetStationBuffers().HasRotation(2));
    EXPECT_EQ(printer->Calls().size(), 8u);
}

TEST_F(POSPrinterOutputTest, AChangedRotationPrintsWhatWasCollectedFirst) {
    // Neither a change of the barcode flag alone nor a new rotation over an open normal-direction buffer
    // may drop or leak what the open buffer collected: it prints with its own rotation before the new one
    // opens.
    struct Case {
        const char* name;
        long first;
        long second;
        // The opening entry that the collected text must print under, which is that of the first
        // rotation.
        const char* printed;
    };
    const Case cases[] = {
        {"normal direction with a flag", PTR_RP_BITMAP | PTR_RP_NORMAL, PTR_RP_RIGHT90, "rotate:2001{"},
        {"a flag over a normal direction with a flag", PTR_RP_BITMAP | PTR_RP_NORMAL,
         PTR_RP_BITMAP | PTR_RP_ROTATE180, "rotate:2001{"},
    };
    WritePrinterEntry(u"Printer", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = EnabledPrinter(false);
        // The base accepts every rotation; the model's own rules are tested with the model.
        ASSERT_EQ(printer->RotatePrint(2, c.first), OPOS_SUCCESS);
        ASSERT_EQ(printer->PrintNormal(2, u"Kept"), OPOS_SUCCESS);
        // Unlike the upside-down rotation, a normal direction with the barcode flag only collects,
        // so nothing is logged until the rotation changes.
        EXPECT_TRUE(printer->Calls().empty());
        EXPECT_EQ(printer->RotatePrint(2, c.second), OPOS_SUCCESS);
        // The opening entry carries the value of the first rotation, 0x2001, although the call
        // that triggered the output asked for the second.
        EXPECT_EQ(printer->Calls(), (std::vector<std::string>{c.printed, "text:Kept", "raw:1b4e", "}"}));
        EXPECT_EQ(printer->GetPipeline().GetStationBuffers().RotationValue(2), c.second);
        printer->Close();
    }
}

TEST_F(POSPrinterOutputTest, ATransactionHandedOverAsynchronouslyCompletesOnce) {
    auto printer = EnabledPrinter(true);
    ASSERT_EQ(printer->TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"One"), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Two"), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 0);  // collected, not queued
    ASSERT_EQ(printer->TransactionPrint(2, PTR_TP_NORMAL), OPOS_SUCCESS);
    // Handing over the transaction queues both prints as one request, so they share id 1.
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_OutputID), 1);
    m_control->PumpUntil(1, 2000);
    // A second completion would show up within these 200 ms. Neither pump result is checked,
    // because comparing Events covers a missing callback as well as an extra one.
    m_control->PumpUntil(2, 200);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SOOutputComplete:1"}));
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:One", "raw:1b4e", "text:Two", "raw:1b4e"}));
}

TEST_F(POSPrinterOutputTest, ClearOutputEmptiesAnOpenTransactionThatGoesOnCollecting) {
    auto printer = EnabledPrinter(false);
    ASSERT_EQ(printer->TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Dropped"), OPOS_SUCCESS);
    // Drops what was collected but leaves the transaction open. "Kept" is therefore collected
    // rather than printed, and comes out when the transaction ends.
    ASSERT_EQ(printer->ClearOutput(), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(2, u"Kept"), OPOS_SUCCESS);
    EXPECT_TRUE(printer->Calls().empty());
    ASSERT_EQ(printer->TransactionPrint(2, PTR_TP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:Kept", "raw:1b4e"}));
}

TEST_F(POSPrinterOutputTest, OutputToAStationThePrinterDoesNotHaveIsRefusedInsideATransaction) {
    auto printer = EnabledPrinter(false);
    // TransactionPrint opens the slip's buffer before it refuses the station ...
    EXPECT_EQ(printer->TransactionPrint(PTR_S_SLIP, PTR_TP_TRANSACTION), OPOS_E_ILLEGAL);
    EXPECT_TRUE(printer->GetPipeline().GetStationBuffers().HasTransaction(PTR_S_SLIP));
    // ... but nothing is accepted into it: no one could ever print it.
    EXPECT_EQ(printer->PrintMemoryBitmap(PTR_S_SLIP, u"x", 1, 10, PTR_BM_LEFT), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->GetProperties().GetResultCode(), OPOS_E_ILLEGAL);
    // StationBuffers is dereferenced here, which relies on the buffer that the refused
    // TransactionPrint left open. A count of 0 shows that the bitmap was not collected.
    EXPECT_EQ(printer->GetPipeline().GetStationBuffers().StationBuffers(PTR_S_SLIP)->m_transaction->GetCount(), 0);
    // The refused calls must not leave the printer busy, or the receipt print below would be
    // refused too.
    EXPECT_EQ(printer->GetProperties().GetState(), OPOS_S_IDLE);
    // Receipt output is not affected by the slip's transaction.
    EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"Now"), OPOS_SUCCESS);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"text:Now", "raw:1b4e"}));
}

}  // namespace
}  // namespace svc
