// Paper handling of the printer model end to end on the printer simulator: the exact bytes of CutPaper,
// MarkFeed, rotated and upside-down output and transactions, and the per-Model rotation rules.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "service_object/pipeline/PrintMemBmpOperation.h"
#include "service_object/pipeline/PrintNormalOperation.h"
#include "service_object/pipeline/RotatePrintOperation.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs a claimed printer against the simulator and compares the bytes that arrive. Each test
// starts from ReadyPrinter, which leaves an empty record, makes its calls and then checks the
// record with ExpectData. Anything received in between counts, so a test that compares several
// steps clears the record before each one.
class PaperHandlingTest : public testing::ModelTest {
protected:
    /// A printer for an entry of the model, claimed and enabled; the simulator's record starts empty.
    std::unique_ptr<CCorvellePOSPrinter> ReadyPrinter(int model) {
        // The entry has to exist before OpenPrinter, which opens the printer by that entry's name.
        WritePrinterEntry({}, model);
        auto printer = OpenPrinter();
        EXPECT_EQ(printer->Claim(1000), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Clearing comes last, so bytes caused by the claim or the enable cannot count as output
        // of the test.
        m_printer->ClearReceived();
        return printer;
    }

    /// Waits for exactly the expected data: at least its length, then nothing more for a moment.
    void ExpectData(const Bytes& expected) {
        m_printer->WaitForData(expected.size(), 2000ms);
        // The result is ignored on purpose, because the comparison below decides. For 7 expected
        // bytes this waits for an eighth, so surplus output has 100 ms to show up and correct
        // output costs that whole time.
        m_printer->WaitForData(expected.size() + 1, 100ms);
        EXPECT_EQ(m_printer->DataBytes(), expected);
    }

    /// The attributes that close every PrintNormal batch.
    static Bytes NormalAttributes(CCorvellePOSPrinter& printer) {
        Bytes bytes;
        // The expectation comes from the printer under test. The tests therefore check where these
        // bytes stand in the output, not what they are.
        printer.BuildInitSequence(bytes);
        return bytes;
    }
};

TEST_F(PaperHandlingTest, CutAndMarkFeedSendTheirBytes) {
    struct Case {
        const char* name;
        int model;
        long percentage;
        Bytes expected;
    };
    Bytes framedFull;
    Bytes framedPartial;
    // The Model 0 expectations come from the command set itself, so those two cases check that
    // CutPaper sends its framed cut unaltered. The Model 1 bytes are spelled out instead: four
    // line feeds, then 1D 56 with 30 for a full cut or 31 for a partial one.
    CPrinterCommandSet(PrinterModelInfo(0), 850).Cut(framedFull, 100);
    CPrinterCommandSet(PrinterModelInfo(0), 850).Cut(framedPartial, 50);
    const Case cases[] = {
        {"Model 1 full cut after RecLinesToPaperCut 1", 1, 100, {0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}},
        {"Model 1 partial cut", 1, 50, {0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x31}},
        {"Model 0 framed full cut", 0, 100, framedFull},
        {"Model 0 framed partial cut", 0, 50, framedPartial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = ReadyPrinter(c.model);
        // The expected feeds before the cut hold for this property value only, so another value
        // stops the test here instead of showing up as a puzzling byte difference.
        ASSERT_EQ(printer->GetPropertyNumber(PIDXPtr_RecLinesToPaperCut), 1);
        EXPECT_EQ(printer->CutPaper(c.percentage), OPOS_SUCCESS);
        ExpectData(c.expected);

        m_printer->ClearReceived();
        EXPECT_EQ(printer->MarkFeed(PTR_MF_TO_CUTTER), OPOS_SUCCESS);
        // Both models feed plain line feeds here, 6 to the cutter and 10 to the take-up, without
        // the framing that Model 0 puts around a cut.
        ExpectData(Bytes(6, 0x0A));
        m_printer->ClearReceived();
        EXPECT_EQ(printer->MarkFeed(PTR_MF_TO_TAKEUP), OPOS_SUCCESS);
        ExpectData(Bytes(10, 0x0A));
        // The next case opens and claims the same entry again, so this printer has to give it up
        // first.
        printer->Release();
        printer->Close();
    }
}

TEST_F(PaperHandlingTest, RefusedValuesSendNothing) {
    auto printer = ReadyPrinter(1);
    // 0 and 101 lie directly outside the range 1 to 100, and -1 covers negative input.
    for (long percentage : {0L, 101L, -1L}) {
        EXPECT_EQ(printer->CutPaper(percentage), OPOS_E_ILLEGAL) << percentage;
    }
    EXPECT_EQ(printer->ExecuteMarkFeed(PTR_MF_TO_CURRENT_TOF)->m_resultCode, OPOS_E_ILLEGAL);
    // Left 90 prints on neither printer; barcode rotations neither.
    EXPECT_EQ(printer->RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->SetRotation(PTR_RP_LEFT90), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->SetRotation(PTR_RP_RIGHT90 | PTR_RP_BARCODE), OPOS_E_ILLEGAL);
    // One wait covers all the refusals above, since the record has not been cleared since
    // ReadyPrinter.
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));

    // The paper is out: the receipt cannot print, and the model refuses without a byte.
    m_printer->SetPaperOut(true);
    const auto status = m_printer->StatusBytes();
    // The status is handed over directly, so the test does not depend on when the link next asks
    // the printer for it.
    printer->GetProperties().OnStatus(status.data(), static_cast<int>(status.size()), nullptr);
    // Without this check, an offline answer below could have some other cause than the missing
    // paper.
    ASSERT_EQ(printer->GetPropertyNumber(PIDXPtr_RecEmpty), 1);
    EXPECT_EQ(printer->ExecuteCutPaper(100)->m_resultCode, OPOS_E_OFFLINE);
    EXPECT_EQ(printer->ExecuteMarkFeed(PTR_MF_TO_CUTTER)->m_resultCode, OPOS_E_OFFLINE);
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));
}

TEST_F(PaperHandlingTest, RotationRulesFollowTheModel) {
    struct Case {
        long rotation;
        long model0;
        long model1;
    };
    // Zero means accepted and 106 is OPOS_E_ILLEGAL. The bitmap flag makes each of the three turns
    // acceptable on both models, even Left 90, which is refused on its own. Plain Right 90 and 180
    // separate the models: Model 0 answers 106, Model 1 answers 0.
    const Case cases[] = {
        {PTR_RP_NORMAL, 0, 0},
        {PTR_RP_RIGHT90, 106, 0},
        {PTR_RP_LEFT90, 106, 106},
        {PTR_RP_ROTATE180, 106, 0},
        {PTR_RP_BITMAP | PTR_RP_RIGHT90, 0, 0},
        {PTR_RP_BITMAP | PTR_RP_LEFT90, 0, 0},
        {PTR_RP_BITMAP | PTR_RP_ROTATE180, 0, 0},
        {PTR_RP_BARCODE | PTR_RP_ROTATE180, 106, 106},
    };
    for (int model : {0, 1}) {
        auto printer = ReadyPrinter(model);
        for (const Case& c : cases) {
            EXPECT_EQ(printer->SetRotation(c.rotation), model == 0 ? c.model0 : c.model1)
                << "model " << model << " rotation " << std::hex << c.rotation;
        }
        printer->Release();
        printer->Close();
    }
    // Without the bitmap flag the angle is 0, whatever the turn. With it the angle counts
    // counter-clockwise, so Right 90 becomes 270 and Left 90 becomes 90.
    EXPECT_EQ(CCorvellePOSPrinter::GetRotationDegrees(PTR_RP_RIGHT90), 0);
    EXPECT_EQ(CCorvellePOSPrinter::GetRotationDegrees(PTR_RP_BITMAP | PTR_RP_RIGHT90), 270);
    EXPECT_EQ(CCorvellePOSPrinter::GetRotationDegrees(PTR_RP_BITMAP | PTR_RP_LEFT90), 90);
    EXPECT_EQ(CCorvellePOSPrinter::GetRotationDegrees(PTR_RP_BITMAP | PTR_RP_ROTATE180), 180);
}

TEST_F(PaperHandlingTest, RotatedTextIsCollectedAndPrintedInsideTheRotation) {
    auto printer = ReadyPrinter(1);
    const Bytes attributes = NormalAttributes(*printer);
    ASSERT_EQ(printer->RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"Side\n"), OPOS_SUCCESS);
    // A barcode is not collected by a rotation without the barcode flag: it goes its own way at once.
    ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, u"0123456789", PTR_BCS_Code128, 80, 2, PTR_BC_CENTER,
                                    PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    m_printer->WaitForData(29, 2000ms);  // the barcode's bytes, before the record starts anew
    // Had the text gone out before the rotation ended, it would be wiped here and missing from the
    // comparison below.
    m_printer->ClearReceived();
    ASSERT_EQ(printer->RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Ending the rotation releases the collected text between the rotate-on and rotate-off
    // commands, and the closing attributes of the PrintNormal stay inside the pair.
    ExpectData(Concat({{0x1B, 0x56, 0x31}, Ascii("Side\n"), attributes, {0x1B, 0x56, 0x30}}));
}

TEST_F(PaperHandlingTest, UpsideDownOutputPrintsOneCallAtATime) {
    auto printer = ReadyPrinter(1);
    const Bytes attributes = NormalAttributes(*printer);
    ASSERT_EQ(printer->RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180), OPOS_SUCCESS);
    for (const char* line : {"First\n", "Second\n"}) {
        // The record is cleared for each line, so every call has to bring its own on and off
        // commands. If upside-down text were collected like Right 90, the first comparison would
        // already fail.
        m_printer->ClearReceived();
        const std::string text(line);
        ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, std::u16string(text.begin(), text.end())), OPOS_SUCCESS);
        ExpectData(Concat({{0x1B, 0x7B, 0x01}, Ascii(text), attributes, {0x1B, 0x7B, 0x00}}));
    }
    m_printer->ClearReceived();
    EXPECT_EQ(printer->RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Each call has already switched upside-down printing off again, so ending the rotation has
    // nothing left to send.
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));
}

TEST_F(PaperHandlingTest, ATransactionPrintsWholeAtItsEndWithTheCutInItsPlace) {
    auto printer = ReadyPrinter(1);
    const Bytes attributes = NormalAttributes(*printer);
    ASSERT_EQ(printer->TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"One\n"), OPOS_SUCCESS);
    ASSERT_EQ(printer->CutPaper(100), OPOS_SUCCESS);
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"Two\n"), OPOS_SUCCESS);
    // Neither the text nor the cut may leave before the transaction ends.
    EXPECT_FALSE(m_printer->WaitForData(1, 100ms));
    ASSERT_EQ(printer->TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    // The calls come out in the order they were made. The four feeds and the cut stand between the
    // two texts, and each text keeps its own attributes.
    ExpectData(Concat({Ascii("One\n"), attributes, {0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}, Ascii("Two\n"),
                       attributes}));
}

TEST_F(PaperHandlingTest, ARotationCollectionGoesOnAfterAFailureAndAnswersIt) {
    auto printer = ReadyPrinter(1);
    // The operation is built by hand and run on the pipeline directly, because the test needs to
    // look into the collection afterwards. The operation owns the collection, so the reference
    // below is valid only as long as it lives.
    CRotatePrintOperation rotation(PTR_S_RECEIPT, std::make_unique<CRotatePrintCollection>(PTR_RP_RIGHT90));
    CRotatePrintCollection& collection = rotation.GetCollection();
    auto add = [&](std::unique_ptr<CPrintOperation> operation) {
        // The state has to be set before the move, which gives the operation away to the
        // collection.
        operation->SetState(std::make_unique<CPrinterState>(printer->GetProperties().Snapshot()));
        collection.AddOperation(std::move(operation));
    };
    add(std::make_unique<CPrintNormalOperation>(PTR_S_RECEIPT, u"A\n"));
    // No model prints memory bitmaps: this one fails with 106.
    add(std::make_unique<CPrintMemBmpOperation>(PTR_S_RECEIPT, u"", 1, 10, PTR_BM_LEFT));
    add(std::make_unique<CPrintNormalOperation>(PTR_S_RECEIPT, u"C\n"));
    PrintResultsPtr results = printer->GetPipeline().Execute(rotation);
    ASSERT_NE(results, nullptr);
    // The failure in the middle decides the result, although the text after it still printed.
    EXPECT_EQ(results->m_resultCode, OPOS_E_ILLEGAL);
    // The failed bitmap leaves no bytes between the two texts, and the rotation is still switched
    // off at the end. No closing attributes appear here, unlike after the PrintNormal method.
    ExpectData(Concat({{0x1B, 0x56, 0x31}, Ascii("A\n"), Ascii("C\n"), {0x1B, 0x56, 0x30}}));
    // Only the request that failed stays for a retry of the collection.
    EXPECT_EQ(collection.GetCount(), 1);
}

}  // namespace
}  // namespace svc
