// The output pipeline on its own, with a recording model and host: the buffer steps of RotatePrint and
// TransactionPrint, output to a station the printer does not have, and a clear by the worker that meets
// the application's output.
#include "service_object/pipeline/OutputPipeline.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintMemBmpOperation.h"
#include "service_object/pipeline/PrintNormalOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/RotatePrintCollection.h"

namespace svc {
namespace {

/// Properties as the pipeline sees them: a printer with a receipt only, synchronous, claimed and enabled.
class CFakeHost : public IOutputHost {
public:
    std::unique_ptr<CPrinterState> MakeSnapshot() const override { return std::make_unique<CPrinterState>(); }
    bool IsAsyncMode() const override { return false; }
    bool CanOutput() const override { return true; }
    bool HasStation(long station) const override { return station == PTR_S_RECEIPT; }
    long CheckStation(long) const override { return 0; }
    void SetOutputState(long state) override { m_state = state; }
    void SetOutputId(long) override {}
    long SetResult(long code, long) override { return m_result = code; }
    void SetErrorProperties(long, long, const std::u16string&) override {}
    bool TakeFlagWhenIdle() override { return false; }

    std::atomic<long> m_state{OPOS_S_IDLE};
    std::atomic<long> m_result{-1};
};

class CNullSink : public IStatusEventSink {
public:
    void RaiseStatusUpdate(long, bool) override {}
    void RaiseError(long, long*, bool) override {}
    void RaiseOutputComplete(long, bool) override {}
    void SetFrozen(bool) override {}
    void ClearEvents() override {}
};

/// Records what it executes: "text:<text>", "rotate:<hex>[" and "]" around a rotation's requests,
/// "transaction" before a transaction's.
class CRecordingModel : public IPrinterModel {
public:
    PrintResultsPtr ExecutePrintBarCode(long, const std::u16string&, long, long, long, long, long,
                                        const CPrinterState&) override {
        return Record("barcode");
    }
    PrintResultsPtr ExecutePrintBitmap(long, const std::u16string&, long, long, const CPrinterState&,
                                       CPrintProgress&) override {
        return Record("bitmap");
    }
    PrintResultsPtr ExecuteCutPaper(long) override { return Record("cut"); }
    PrintResultsPtr ExecutePrintNormal(long, const CPrinterState&, const std::u16string& text,
                                       CPrintProgress&) override {
        return Record("text:" + std::string(text.begin(), text.end()));
    }
    PrintResultsPtr ExecutePrintNormalParsed(long, const CPrinterState&, const std::uint8_t*, long,
                                             CPrintProgress&) override {
        return Record("raw");
    }
    PrintResultsPtr ExecuteMarkFeed(long) override { return Record("markfeed"); }
    PrintResultsPtr ExecutePrintTwoNormal(long, const std::u16string&, const std::u16string&,
                                          const CPrinterState&) override {
        return Record("two");
    }
    PrintResultsPtr ExecuteDirectIO(long, long*, std::u16string*) override { return Record("directio"); }
    PrintResultsPtr ExecutePrintMemoryBitmap(long, const std::u16string&, long, long, long,
                                             const CPrinterState&) override {
        return Record("membmp");
    }
    PrintResultsPtr CheckCollection(int kind) override {
        if (kind == kOperationTransactionPrint) Record("transaction");
        return nullptr;
    }
    void SendRotation(long rotation, bool on) override {
        char text[48];
        std::snprintf(text, sizeof text, "rotate:%lx[", rotation);
        Record(on ? text : "]");
    }
    std::unique_ptr<IOutputTransfer> BeginTransfer() override { return nullptr; }
    long ClearDeviceOutput() override {
        ++m_clears;
        return 0;
    }

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    std::atomic<int> m_clears{0};

private:
    PrintResultsPtr Record(std::string call) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(std::move(call));
        return nullptr;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class OutputPipelineTest : public ::testing::Test {
protected:
    std::unique_ptr<CPrintOperation> Text(const char16_t* text, long station = PTR_S_RECEIPT) {
        return std::make_unique<CPrintNormalOperation>(station, text);
    }

    CFakeHost m_host;
    CRecordingModel m_model;
    CNullSink m_sink;
    COutputPipeline m_pipeline{m_host, m_model, m_sink};
};

TEST_F(OutputPipelineTest, EveryRotationChangePrintsWhatTheOpenRotationCollected) {
    // The two cases the buffer rules leave open: a change of the barcode flag alone, and a new rotation
    // over an open buffer whose direction is normal. Neither drops nor leaks the collected output.
    struct Case {
        const char* name;
        long first;
        long second;
        const char* printed;
    };
    const Case cases[] = {
        {"barcode flag added", PTR_RP_RIGHT90, PTR_RP_RIGHT90 | PTR_RP_BARCODE, "rotate:101["},
        {"barcode flag removed", PTR_RP_RIGHT90 | PTR_RP_BARCODE, PTR_RP_RIGHT90, "rotate:1101["},
        {"normal direction with a flag", PTR_RP_BITMAP | PTR_RP_NORMAL, PTR_RP_RIGHT90, "rotate:2001["},
        {"normal direction with a flag, ended", PTR_RP_BITMAP | PTR_RP_NORMAL, PTR_RP_NORMAL, "rotate:2001["},
        {"another direction", PTR_RP_RIGHT90, PTR_RP_ROTATE180, "rotate:101["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingModel model;
        COutputPipeline pipeline(m_host, model, m_sink);
        ASSERT_EQ(pipeline.RotatePrint(PTR_S_RECEIPT, c.first), OPOS_SUCCESS);
        ASSERT_EQ(pipeline.Submit(Text(u"Kept")), OPOS_SUCCESS);
        EXPECT_TRUE(model.Calls().empty());
        EXPECT_EQ(pipeline.RotatePrint(PTR_S_RECEIPT, c.second), OPOS_SUCCESS);
        EXPECT_EQ(model.Calls(), (std::vector<std::string>{c.printed, "text:Kept", "]"}));
        CStationsBufferPrintingSetting& buffers = pipeline.GetStationBuffers();
        EXPECT_EQ(buffers.RotationValue(PTR_S_RECEIPT), c.second);
        if (buffers.HasRotation(PTR_S_RECEIPT)) {
            EXPECT_EQ(buffers.StationBuffers(PTR_S_RECEIPT)->m_rotation->GetCount(), 0);
        }
    }
}

TEST_F(OutputPipelineTest, RotatedOutputInsideATransactionPrintsWithTheTransaction) {
    m_pipeline.BeginTransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION);
    ASSERT_EQ(m_pipeline.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90), OPOS_SUCCESS);
    ASSERT_EQ(m_pipeline.Submit(Text(u"Side")), OPOS_SUCCESS);
    ASSERT_EQ(m_pipeline.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ASSERT_EQ(m_pipeline.Submit(Text(u"After")), OPOS_SUCCESS);
    EXPECT_TRUE(m_model.Calls().empty());
    EXPECT_EQ(m_pipeline.EndTransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(m_model.Calls(),
              (std::vector<std::string>{"transaction", "rotate:101[", "text:Side", "]", "text:After"}));
    EXPECT_FALSE(m_pipeline.GetStationBuffers().HasTransaction(PTR_S_RECEIPT));
}

TEST_F(OutputPipelineTest, OutputToAStationThePrinterDoesNotHaveIsRefusedOpenBufferOrNot) {
    m_pipeline.BeginTransactionPrint(PTR_S_SLIP, PTR_TP_TRANSACTION);
    ASSERT_TRUE(m_pipeline.GetStationBuffers().HasTransaction(PTR_S_SLIP));
    for (long station : {PTR_S_SLIP, PTR_S_JOURNAL}) {
        m_host.m_result = -1;
        EXPECT_EQ(m_pipeline.Submit(std::make_unique<CPrintMemBmpOperation>(station, u"x", 1, 10, PTR_BM_LEFT)),
                  OPOS_E_ILLEGAL);
        EXPECT_EQ(m_host.m_result, OPOS_E_ILLEGAL);
        EXPECT_EQ(m_host.m_state, OPOS_S_IDLE);
    }
    EXPECT_EQ(m_pipeline.GetStationBuffers().StationBuffers(PTR_S_SLIP)->m_transaction->GetCount(), 0);
    EXPECT_TRUE(m_model.Calls().empty());
    // Station 0 (MarkFeed, DirectIO, rotation requests) is no station: it goes on.
    EXPECT_EQ(m_pipeline.Submit(std::make_unique<CPrintNormalOperation>(0, u"Any")), OPOS_SUCCESS);
}

TEST_F(OutputPipelineTest, AClearByTheWorkerAndTheApplicationsOutputNeverMeetInABuffer) {
    // The worker runs ClearOutput after an OPOS_ER_CLEAR answer while the application goes on collecting
    // into an open transaction on its own thread; both go through the buffer lock (run under ThreadSanitizer
    // this shows any unguarded access).
    m_pipeline.BeginTransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done.load()) m_pipeline.ClearOutput();
    });
    // At least this many requests, and on until the worker has cleared a number of times in between.
    constexpr int kRequests = 2000;
    constexpr int kClears = 20;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int submitted = 0;
    while ((submitted < kRequests || m_model.m_clears.load() < kClears) && std::chrono::steady_clock::now() < limit) {
        ASSERT_EQ(m_pipeline.Submit(Text(u"Line")), OPOS_SUCCESS);
        ++submitted;
    }
    done = true;
    worker.join();
    const int left = m_pipeline.GetStationBuffers().StationBuffers(PTR_S_RECEIPT)->m_transaction->GetCount();
    EXPECT_LE(left, submitted);
    EXPECT_GE(m_model.m_clears.load(), kClears);
    // The transaction stayed open through every clear, and prints what is left at its end.
    EXPECT_EQ(m_pipeline.EndTransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    if (left > 0) {
        std::vector<std::string> printed{"transaction"};
        printed.insert(printed.end(), static_cast<std::size_t>(left), "text:Line");
        EXPECT_EQ(m_model.Calls(), printed);
    }
}

}  // namespace
}  // namespace svc
