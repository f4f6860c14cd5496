// The pipeline's running of collections on its own, with a model that writes into a transfer which breaks
// off where the test says: requests that reached the printer leave the collection, the one where the output
// broke off keeps how far its printable bytes got, and a retry sends only the rest.
#include "service_object/pipeline/OperationRunner.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service_object/base/Opos.h"
#include "service_object/pipeline/BatchPrintOperation.h"
#include "service_object/pipeline/PrintNormalOperation.h"

namespace svc {
namespace {

class CFakeHost : public IOutputHost {
public:
    std::unique_ptr<CPrinterState> MakeSnapshot() const override {
        ++m_snapshots;
        return std::make_unique<CPrinterState>();
    }
    bool IsAsyncMode() const override { return false; }
    bool CanOutput() const override { return true; }
    bool HasStation(long) const override { return true; }
    long CheckStation(long) const override { return 0; }
    void SetOutputState(long) override {}
    void SetOutputId(long) override {}
    long SetResult(long code, long) override { return code; }
    void SetErrorProperties(long, long, const std::u16string&) override {}
    bool TakeFlagWhenIdle() override { return false; }

    mutable int m_snapshots = 0;
};

/// A printer whose line takes at most m_limit more bytes of a transfer. Each text request sends one framing
/// byte '[' , its printable text (from where its progress resumes) and ']'; m_line is what got out.
class CCuttingModel : public IPrinterModel {
public:
    class CTransfer : public IOutputTransfer {
    public:
        explicit CTransfer(CCuttingModel& model) : m_model(model) { m_model.m_open = this; }
        ~CTransfer() override { m_model.m_open = nullptr; }
        long long Position() const override { return static_cast<long long>(m_bytes.size()); }
        bool End(long long& written) override {
            written = std::min<long long>(Position(), m_model.m_limit);
            m_model.m_line.append(m_bytes, 0, static_cast<std::size_t>(written));
            m_model.m_limit -= written;
            m_model.m_open = nullptr;
            return written == Position();
        }
        std::string m_bytes;

    private:
        CCuttingModel& m_model;
    };

    PrintResultsPtr ExecutePrintNormal(long, const CPrinterState&, const std::u16string& text,
                                       CPrintProgress& progress) override {
        ++m_texts;
        if (m_open == nullptr) return MakeResults(OPOS_E_ILLEGAL);  // this test prints through transfers only
        const std::string printable(text.begin(), text.end());
        const long done = progress.ResumeAt(static_cast<long>(printable.size()));
        m_open->m_bytes += '[';
        progress.Transferred(m_open->Position(), done, static_cast<long>(printable.size()) - done);
        m_open->m_bytes += printable.substr(static_cast<std::size_t>(done));
        m_open->m_bytes += ']';
        return nullptr;
    }
    PrintResultsPtr ExecutePrintNormalParsed(long, const CPrinterState&, const std::uint8_t*, long,
                                             CPrintProgress&) override {
        return nullptr;
    }
    PrintResultsPtr ExecutePrintBarCode(long, const std::u16string&, long, long, long, long, long,
                                        const CPrinterState&) override {
        return nullptr;
    }
    PrintResultsPtr ExecutePrintBitmap(long, const std::u16string&, long, long, const CPrinterState&,
                                       CPrintProgress&) override {
        return nullptr;
    }
    PrintResultsPtr ExecuteCutPaper(long) override { return nullptr; }
    PrintResultsPtr ExecuteMarkFeed(long) override { return nullptr; }
    PrintResultsPtr ExecutePrintTwoNormal(long, const std::u16string&, const std::u16string&,
                                          const CPrinterState&) override {
        return nullptr;
    }
    PrintResultsPtr ExecuteDirectIO(long, long*, std::u16string*) override { return nullptr; }
    PrintResultsPtr ExecutePrintMemoryBitmap(long, const std::u16string&, long, long, long,
                                             const CPrinterState&) override {
        return nullptr;
    }
    long ClearDeviceOutput() override { return 0; }
    PrintResultsPtr CheckCollection(int) override { return nullptr; }
    void SendRotation(long, bool) override {}
    std::unique_ptr<IOutputTransfer> BeginTransfer() override { return std::make_unique<CTransfer>(*this); }

    long long m_limit = 1'000'000;
    std::string m_line;
    int m_texts = 0;
    CTransfer* m_open = nullptr;
};

TEST(OperationRunnerTest, ABatchCutAnywhereResumesWhereThePrinterStoppedAndPrintsEveryByteOnce) {
    // "[One][Two][Three]": every place the line can break, including inside the framing bytes.
    const std::string whole = "[One][Two][Three]";
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        CFakeHost host;
        CCuttingModel model;
        COperationRunner runner(host, model);
        CBatchPrintOperation batch(PTR_S_RECEIPT);
        for (const char16_t* text : {u"One", u"Two", u"Three"}) batch.AddText(text);

        model.m_limit = static_cast<long long>(cut);
        PrintResultsPtr first = runner.Run(batch);
        const std::string before = model.m_line;
        EXPECT_EQ(before, whole.substr(0, cut));
        if (cut == whole.size()) {
            EXPECT_EQ(first, nullptr);
            continue;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->m_resultCode, OPOS_E_FAILURE);
        EXPECT_TRUE(first->m_deviceFailure);

        model.m_limit = 1'000'000;
        EXPECT_EQ(runner.Run(batch), nullptr);
        // What the retry sent, with its framing bytes taken out, completes the printable text exactly.
        std::string printed;
        for (char c : model.m_line) {
            if (c != '[' && c != ']') printed += c;
        }
        EXPECT_EQ(printed, "OneTwoThree") << "line: " << model.m_line;
    }
}

TEST(OperationRunnerTest, LaterTextPiecesTakeTheirSnapshotWhenTheirTurnComes) {
    CFakeHost host;
    CCuttingModel model;
    COperationRunner runner(host, model);
    CBatchPrintOperation batch(PTR_S_RECEIPT);
    batch.AddText(u"A");
    const std::uint8_t bold[] = {0x1B, 0x45};
    batch.AddCommandBytes(bold, sizeof bold);
    batch.AddText(u"B");
    batch.AddText(u"C");
    EXPECT_EQ(runner.Run(batch), nullptr);
    EXPECT_EQ(model.m_texts, 3);
    EXPECT_EQ(host.m_snapshots, 2) << "the first piece and command bytes keep the call's snapshot";
}

}  // namespace
}  // namespace svc
