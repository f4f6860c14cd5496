// Tests of the POSPrinter life cycle: OpenService, Close, Claim and its lock, Release, enabling, CheckHealth,
// DirectIO, COFreezeEvents and the result bookkeeping.
#include "service_object/core/POSPrinterBase.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "control/ControlObject.h"
#include "platform/Com.h"
#include "service_object/base/Opos.h"

namespace svc {
namespace {

using platform::ComPtr;

/// A printer whose model operations are observable: counts the claim lock attempts, answers CheckHealth and
/// DirectIO as a test sets them.
class CTestPrinter : public CPOSPrinterBase {
public:
    // Counts each entry to TryTakeClaimLock, whether the lock was won or not, so that 0 proves a
    // Claim never tried. Nothing but a test sets it back to 0.
    int m_lockAttempts = 0;
    long m_healthInternal = 0;
    // Commands in order of arrival. An empty list proves that DirectIO refused a call before it
    // reached the model operation.
    std::vector<long> m_directIOCommands;
    int m_releaseDeviceCalls = 0;

protected:
    bool TryTakeClaimLock() override {
        // Counts before handing over to the base method, so a failed attempt is counted too. The
        // base call must stay, because the lock tests rely on the real lock being taken or
        // refused.
        ++m_lockAttempts;
        return CPOSPrinterBase::TryTakeClaimLock();
    }
    long CheckHealthInternal() override { return m_healthInternal; }
    void ReleaseDevice() override { ++m_releaseDeviceCalls; }
    PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString) override {
        m_directIOCommands.push_back(command);
        // Command 2 with a data pointer is the success path: the number goes up by one and the
        // null result makes DirectIO answer OPOS_SUCCESS. The string is left alone.
        if (command == 2 && pData != nullptr) {
            *pData += 1;
            return nullptr;
        }
        // Other commands, and command 2 without data, end here with a result object that carries
        // OPOS_E_ILLEGAL. The string is written only if the caller passed one.
        if (pString != nullptr) {
            *pString = u"seen";
        }
        return MakeResults(OPOS_E_ILLEGAL);
    }
};

/// A Control Object that lacks one of the four callbacks.
class CIncompleteControl : public platform::DispatchObject {
public:
    // Builds the table from kCallbackNames and leaves out the one name that equals the argument.
    // The argument must be a zero-terminated string, not null, since it is compared as a
    // string_view.
    explicit CIncompleteControl(const char16_t* missing) {
        std::vector<platform::DispatchEntry> entries;
        platform::DISPID id = 1;
        for (const char16_t* name : CPOSPrinterBase::kCallbackNames) {
            // The string_view makes this a comparison of text. Two plain char16_t pointers would
            // be compared by address.
            if (std::u16string_view(name) != missing) {
                // The id advances only for names that are kept, so the ids run from 1 without a
                // gap. The handler does nothing but answer S_OK, because the test needs the names
                // to be found, not called.
                entries.push_back(
                    {name,
                     id++,
                     platform::DispatchKind::Method,
                     {platform::VT_I4},
                     [](const platform::DISPPARAMS&, platform::VARIANT&) { return platform::S_OK; }});
            }
        }
        SetDispatchTable(std::move(entries));
    }
};

// googletest builds a new fixture for each test, so each one starts with its own Control Object
// and no callbacks recorded by an earlier test.
class POSPrinterBaseTest : public testing::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        m_control = control::CControlObject::Create();
    }

    /// An opened test printer for the entry "Printer" (written with model and paper setting).
    std::unique_ptr<CTestPrinter> OpenPrinter(int model = 0, int paper = 5, int priority = 0) {
        // The entry has to exist before OpenService, which reads it. The test for a missing entry
        // shows the open failing with OPOS_E_NOSERVICE otherwise.
        WritePrinterEntry(u"Printer", model, paper, priority);
        auto printer = std::make_unique<CTestPrinter>();
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a printer.
        EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
        return printer;
    }

    // Belongs to the fixture and therefore outlives the printers that are local to a test body,
    // which keep its dispatch pointer until they are destroyed.
    ComPtr<control::CControlObject> m_control;
};

TEST_F(POSPrinterBaseTest, OpenServiceReadsTheEntryAndResets) {
    auto printer = OpenPrinter(/*model=*/1, /*paper=*/4, /*priority=*/1);
    CPrinterProperties& p = printer->GetProperties();
    EXPECT_TRUE(p.IsOpened());
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_RecLineCharsList), u"56,42,21");
    EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLineWidth), 584);
    EXPECT_TRUE(printer->GetPropertyString(PIDXPtr_CharacterSetList).ends_with(u"65001"));
    // The priority of 1 from the entry comes back as RecLetterQuality.
    EXPECT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLetterQuality), 1);
    EXPECT_EQ(p.GetEntryValues().portName, u"COM1");
    EXPECT_EQ(p.GetEntryValues().baudRate, 115200);
    EXPECT_EQ(p.GetEntryValues().flowControl, 1);
    EXPECT_EQ(printer->GetControlDispatch(), m_control.Get());
    EXPECT_EQ(printer->GetCallbackId(kEventKindStatusUpdate), control::kDispIdSOStatusUpdate);
    EXPECT_EQ(printer->GetCallbackId(kEventKindError), control::kDispIdSOError);
    // A kind that has no callback answers DISPID_UNKNOWN, so a caller can tell it from a usable
    // id.
    EXPECT_EQ(printer->GetCallbackId(1), platform::DISPID_UNKNOWN);
    // A successful open leaves two things running, event delivery and the pipeline worker. Close
    // has to stop both, which is checked below.
    EXPECT_TRUE(printer->GetEventInterface().IsDelivering());
    EXPECT_TRUE(printer->GetPipeline().GetWorker().IsRunning());

    // A second OpenService is refused while open.
    EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->Close(), OPOS_SUCCESS);
    EXPECT_FALSE(printer->GetEventInterface().IsDelivering());
    EXPECT_FALSE(printer->GetPipeline().GetWorker().IsRunning());
    // Open again after Close.
    EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
}

TEST_F(POSPrinterBaseTest, OpenServiceRefusesMissingEntryOrIncompleteControlObject) {
    WritePrinterEntry(u"Printer");
    struct Case {
        const char* name;
        const char16_t* device;
        const char16_t* missingCallback;  // nullptr: a complete Control Object; u"" : no dispatch at all
    };
    // The cases cover the ways an open can be refused: the device entry is absent, the dispatch is
    // null, or one of the four callbacks cannot be found. The answer is the same code each time.
    const Case cases[] = {
        {"no entry", u"Nothing", nullptr},
        {"no dispatch", u"Printer", u""},
        {"no SODirectIO", u"Printer", u"SODirectIO"},
        {"no SOError", u"Printer", u"SOError"},
        {"no SOOutputComplete", u"Printer", u"SOOutputComplete"},
        {"no SOStatusUpdate", u"Printer", u"SOStatusUpdate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<platform::IDispatch> dispatch;
        if (c.missingCallback == nullptr) {
            dispatch = ComPtr<platform::IDispatch>(m_control.Get());
        } else if (*c.missingCallback != u'\0') {
            // Attach takes over the reference the new object starts with, so the object is
            // released when dispatch leaves the loop body.
            dispatch = ComPtr<platform::IDispatch>::Attach(new CIncompleteControl(c.missingCallback));
        }
        // A new printer for each case, so that no state of an earlier refusal can make a later one
        // pass.
        CTestPrinter printer;
        EXPECT_EQ(printer.OpenService(u"POSPrinter", c.device, dispatch.Get()), OPOS_E_NOSERVICE);
        // The refusal is stored in ResultCode as well as returned, and the object stays closed: no
        // dispatch is kept, nothing runs, and a following Claim is refused.
        EXPECT_EQ(printer.GetPropertyNumber(PIDX_ResultCode), OPOS_E_NOSERVICE);
        EXPECT_FALSE(printer.GetProperties().IsOpened());
        EXPECT_EQ(printer.GetControlDispatch(), nullptr);
        EXPECT_FALSE(printer.GetEventInterface().IsDelivering());
        EXPECT_FALSE(printer.GetPipeline().GetWorker().IsRunning());
        EXPECT_EQ(printer.Claim(0), OPOS_E_ILLEGAL);
    }
}

TEST_F(POSPrinterBaseTest, CloseAndReleaseBookkeeping) {
    // Close on a never-opened object answers 0 and leaves ResultCode alone.
    CTestPrinter never;
    // This store is refused and leaves OPOS_E_ILLEGAL in ResultCode. That value serves as a
    // marker: if Close wrote its own success, the check after it would fail.
    never.SetPropertyString(PIDXPtr_ErrorString, u"x");
    ASSERT_EQ(never.GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_EQ(never.Close(), OPOS_SUCCESS);
    EXPECT_EQ(never.GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);

    // Release on an open, unclaimed object: 103.
    auto printer = OpenPrinter();
    EXPECT_EQ(printer->Release(), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_NOTCLAIMED);
    // The refused Release must stop before the device step, since nothing was claimed.
    EXPECT_EQ(printer->m_releaseDeviceCalls, 0);

    // Claim, enable, then Close releases: the flags clear, the claim lock is free for another object.
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // The property answers the raw flag bit, which is 4 for enabled, and not the 1 that was
    // written.
    ASSERT_EQ(printer->GetPropertyNumber(PIDX_DeviceEnabled), 4);
    EXPECT_EQ(printer->Close(), OPOS_SUCCESS);
    // The opened, claimed and enabled bits share one number, so 0 shows that Close cleared them
    // together. No separate disable or Release is needed before it.
    EXPECT_EQ(printer->GetProperties().GetFlags(), 0);
    EXPECT_EQ(printer->m_releaseDeviceCalls, 1);
    EXPECT_FALSE(printer->HoldsClaimLock());
    EXPECT_EQ(printer->GetControlDispatch(), m_control.Get());  // kept until destruction

    // The first printer is closed but still exists here, so this Claim shows that Close itself
    // gives the lock back, not the destructor.
    CTestPrinter other;
    ASSERT_EQ(other.OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
    EXPECT_EQ(other.Claim(0), OPOS_SUCCESS);
    EXPECT_EQ(other.GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_TRUE(other.HoldsClaimLock());
}

TEST_F(POSPrinterBaseTest, ClaimLockBetweenTwoObjects) {
    auto first = OpenPrinter();
    ASSERT_EQ(first->Claim(0), OPOS_SUCCESS);
    EXPECT_TRUE(first->HoldsClaimLock());
    EXPECT_EQ(first->Claim(0), OPOS_E_ILLEGAL);  // already claimed: ResultCode untouched
    EXPECT_EQ(first->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);

    // Timeout 0 with the lock taken: 112 stays behind, the port step still decides the claim.
    CTestPrinter second;
    ASSERT_EQ(second.OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
    // Return value and ResultCode differ on purpose of the check: Claim answers success while
    // ResultCode keeps the timeout. Timeout 0 gives 0/100 + 1 = 1 attempt.
    EXPECT_EQ(second.Claim(0), OPOS_SUCCESS);
    EXPECT_EQ(second.GetPropertyNumber(PIDX_ResultCode), OPOS_E_TIMEOUT);
    EXPECT_EQ(second.m_lockAttempts, 1);
    EXPECT_FALSE(second.HoldsClaimLock());
    // The claimed flag is set although the lock is not held, so PIDX_Claimed alone does not tell
    // who owns the lock. HoldsClaimLock does.
    EXPECT_NE(second.GetPropertyNumber(PIDX_Claimed), 0);

    // Timeout below -1: 106 from the lock step, no attempt.
    CTestPrinter third;
    ASSERT_EQ(third.OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
    EXPECT_EQ(third.Claim(-5), OPOS_SUCCESS);
    EXPECT_EQ(third.GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_EQ(third.m_lockAttempts, 0);

    // Once the holder releases, the lock can be taken again.
    EXPECT_EQ(first->Release(), OPOS_SUCCESS);
    CTestPrinter fourth;
    ASSERT_EQ(fourth.OpenService(u"POSPrinter", u"Printer", m_control.Get()), OPOS_SUCCESS);
    EXPECT_EQ(fourth.Claim(0), OPOS_SUCCESS);
    EXPECT_EQ(fourth.GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_TRUE(fourth.HoldsClaimLock());
}

TEST_F(POSPrinterBaseTest, ClaimLockHeldByAnotherProcess) {
    auto printer = OpenPrinter();
    {
        // The holder lives in its own scope because the lock must be free again for the last part
        // of the test, and its destructor ends the process.
        testing::CLockHolderProcess holder(m_lockDir);
        ASSERT_TRUE(holder.Start());

        EXPECT_EQ(printer->Claim(0), OPOS_SUCCESS);
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_TIMEOUT);
        EXPECT_FALSE(printer->HoldsClaimLock());
        // Release succeeds on the claimed flag even though the lock was never won. It is needed
        // here, since Claim refuses an object that is already claimed.
        EXPECT_EQ(printer->Release(), OPOS_SUCCESS);

        // Timeout 250: 250/100 + 1 = 3 attempts, 100 ms apart.
        printer->m_lockAttempts = 0;
        EXPECT_EQ(printer->Claim(250), OPOS_SUCCESS);
        EXPECT_EQ(printer->m_lockAttempts, 3);
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_TIMEOUT);
        EXPECT_EQ(printer->Release(), OPOS_SUCCESS);
    }
    // The holder has ended: the lock is free.
    printer->m_lockAttempts = 0;
    EXPECT_EQ(printer->Claim(250), OPOS_SUCCESS);
    // The same timeout would allow three attempts, but the first one succeeds and ends the
    // waiting.
    EXPECT_EQ(printer->m_lockAttempts, 1);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_TRUE(printer->HoldsClaimLock());
}

TEST_F(POSPrinterBaseTest, EnablingNeedsAClaimAndReleaseDisables) {
    auto printer = OpenPrinter();
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    // Plants a known power state so that the reset to unknown on enabling can be seen. It has to
    // be online, because an offline printer would refuse the enabling itself.
    printer->GetProperties().SetPowerState(PWR_S_ONLINE);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_PowerState), PWR_S_UNKNOWN);
    // Release without a disable first: it has to clear the enabled flag together with the claim.
    EXPECT_EQ(printer->Release(), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_DeviceEnabled), 0);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_Claimed), 0);
}

TEST_F(POSPrinterBaseTest, CheckHealthLevels) {
    auto printer = OpenPrinter();
    // A failure code is planted to show which level asks CheckHealthInternal. Only the internal
    // level returns it, while the external and interactive levels still answer success.
    printer->m_healthInternal = OPOS_E_FAILURE;
    struct Case {
        long level;
        long result;
    };
    const Case cases[] = {{OPOS_CH_INTERNAL, OPOS_E_FAILURE},
                          {OPOS_CH_EXTERNAL, OPOS_SUCCESS},
                          {OPOS_CH_INTERACTIVE, OPOS_SUCCESS},
                          {4, OPOS_E_ILLEGAL},
                          {0, OPOS_E_ILLEGAL}};
    for (const Case& c : cases) {
        // The marker text shows that a known level leaves CheckHealthText alone, even when its
        // result is a failure. Only an unknown level overwrites it.
        printer->GetProperties().SetCheckHealthText(u"before");
        EXPECT_EQ(printer->CheckHealth(c.level), c.result) << c.level;
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), c.result) << c.level;
        EXPECT_EQ(printer->GetPropertyString(PIDX_CheckHealthText),
                  c.result == OPOS_E_ILLEGAL ? u"Check health level nonexistent." : u"before");
    }
}

TEST_F(POSPrinterBaseTest, DirectIOStateAndBusyChecks) {
    auto printer = OpenPrinter();
    long data = 27;
    std::u16string text;
    // Plants a code that differs from the expected answer. The refusals for a missing claim and a
    // disabled device are only returned, so the planted code has to survive them.
    printer->SetResult(OPOS_E_BUSY, 3);
    EXPECT_EQ(printer->DirectIO(2, &data, &text), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_BUSY);
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    printer->SetResult(OPOS_E_TIMEOUT);
    EXPECT_EQ(printer->DirectIO(2, &data, &text), OPOS_E_DISABLED);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_TIMEOUT);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);

    printer->GetProperties().SetState(OPOS_S_BUSY);
    EXPECT_EQ(printer->DirectIO(2, &data, &text), OPOS_E_BUSY);
    // Unlike the two refusals before it, the busy refusal is stored. The enabling just above had
    // left success here.
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_BUSY);
    EXPECT_TRUE(printer->m_directIOCommands.empty());
    printer->GetProperties().SetState(OPOS_S_IDLE);

    // The number goes from 27 to 28 in the override, whose null result becomes OPOS_SUCCESS.
    EXPECT_EQ(printer->DirectIO(2, &data, &text), OPOS_SUCCESS);
    EXPECT_EQ(data, 28);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    EXPECT_EQ(printer->DirectIO(7, &data, &text), OPOS_E_ILLEGAL);
    EXPECT_EQ(text, u"seen");
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    // The state has to return to idle after a failed command too, or the next DirectIO would be
    // refused as busy.
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(printer->m_directIOCommands, (std::vector<long>{2, 7}));

    printer->Close();
    EXPECT_EQ(printer->DirectIO(2, &data, &text), OPOS_E_ILLEGAL);
    // Command 7 had left OPOS_E_ILLEGAL, so the success seen here comes from Close, and the
    // refused call after it did not touch ResultCode.
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
}

TEST_F(POSPrinterBaseTest, StatusReportsReachTheControlObjectUnlessFrozen) {
    auto printer = OpenPrinter();
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    CPrinterProperties& p = printer->GetProperties();

    EXPECT_EQ(printer->COFreezeEvents(1), OPOS_SUCCESS);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_FreezeEvents), 1);
    // One report that causes two events: the power state goes from unknown to online, and the
    // clear top bit of the second byte means the cover is open.
    const std::uint8_t coverOpen[5] = {0x00, 0x00, 0, 0, 0};
    p.OnStatus(coverOpen, 5, &printer->GetEventInterface());
    EXPECT_FALSE(m_control->PumpUntil(1, 100));  // held back while frozen

    EXPECT_EQ(printer->COFreezeEvents(0), OPOS_SUCCESS);
    // Both events were queued while frozen and none was dropped. ASSERT guards the indexed access
    // to the calls below.
    ASSERT_TRUE(m_control->PumpUntil(2, 5000));
    std::vector<control::CallbackCall> calls = m_control->GetCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, u"SOStatusUpdate");
    // Power is reported before the cover, in the order the status report was evaluated.
    EXPECT_EQ(calls[0].numbers, (std::vector<long>{PWR_S_ONLINE}));
    EXPECT_EQ(calls[1].numbers, (std::vector<long>{PTR_SUE_COVER_OPEN}));

    // With the cover open every SetPropertyNumber answers 108; disabling included.
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 0);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_OFFLINE);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_DeviceEnabled), 4);
}

TEST_F(POSPrinterBaseTest, OperationsWithoutAModelAnswerTheirBaseCodes) {
    auto printer = OpenPrinter();
    CPrinterState state = printer->GetProperties().Snapshot();
    EXPECT_EQ(printer->ExecuteCutPaper(50), nullptr);
    // The qualified name bypasses the override of CTestPrinter, which would answer command 0 with
    // an OPOS_E_ILLEGAL result instead of null.
    EXPECT_EQ(printer->CPOSPrinterBase::ExecuteDirectIO(0, nullptr, nullptr), nullptr);
    // The result is dereferenced, so these base operations must return an object. CutPaper and
    // DirectIO above answer null instead.
    EXPECT_EQ(printer->ExecuteMarkFeed(1)->m_resultCode, OPOS_E_ILLEGAL);
    CPrintProgress progress;
    EXPECT_EQ(printer->ExecutePrintNormal(PTR_S_RECEIPT, state, u"x", progress)->m_resultCode, OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->ExecutePrintMemoryBitmap(PTR_S_RECEIPT, u"", 1, 1, 1, state)->m_resultCode,
              OPOS_E_ILLEGAL);
    std::u16string statistics;
    EXPECT_EQ(printer->RetrieveStatistics(statistics), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->ExecuteBeginInsertion(0), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->ClearDeviceOutput(), OPOS_SUCCESS);
    EXPECT_EQ(printer->ValidateDataImpl(PTR_S_RECEIPT, u"x"), OPOS_SUCCESS);
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(printer->BuildInitSequence(buffer), 0);
    EXPECT_EQ(printer->GetPipeline().GetTransactionMode(), PTR_TP_NORMAL);
    // Output ids start at 1 and go up by one with each call, so reading an id also uses it up.
    EXPECT_EQ(printer->GetPipeline().NextOutputId(), 1);
    EXPECT_EQ(printer->GetPipeline().NextOutputId(), 2);
}

}  // namespace
}  // namespace svc
