// Barcode data per symbology through PrintBarCode, the barcode escape sequence and ValidateData: what is
// accepted prints the code it names (read back from the simulated printer's paper); what is refused
// answers OPOS_E_ILLEGAL and reaches no printer.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "PaperDecode.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace svc {
namespace {

using namespace std::chrono_literals;

struct Case {
    long symbology;
    std::u16string data;
    std::string decoded;  // empty: refused
};

const std::vector<Case> kCases = {
    {PTR_BCS_UPCA, u"01234567890", "012345678905"},
    {PTR_BCS_UPCA, u"012345678905", "012345678905"},
    {PTR_BCS_UPCA, u"012345678901", ""},     // wrong check digit: another code would print
    {PTR_BCS_UPCA, u"0123456789012", ""},    // 13 digits were cut to 11
    {PTR_BCS_UPCA, u"0123456789", ""},
    {PTR_BCS_UPCE, u"123456", "01234565"},
    {PTR_BCS_UPCE, u"0123456", "01234565"},
    {PTR_BCS_UPCE, u"01234565", "01234565"},
    {PTR_BCS_UPCE, u"11234565", ""},         // number system 1
    {PTR_BCS_UPCE, u"01234560", ""},
    {PTR_BCS_UPCE, u"12345", ""},
    {PTR_BCS_EAN8, u"1234567", "12345670"},
    {PTR_BCS_EAN8, u"12345670", "12345670"},
    {PTR_BCS_EAN8, u"12345678", ""},
    {PTR_BCS_EAN13, u"400638133393", "4006381333931"},
    {PTR_BCS_EAN13, u"4006381333931", "4006381333931"},
    {PTR_BCS_EAN13, u"4006381333932", ""},
    {PTR_BCS_EAN13, u"ABCDEFGHIJKLM", ""},
    {PTR_BCS_EAN13, u"123", ""},
    {PTR_BCS_EAN13, u"12345678901234567", ""},
    {PTR_BCS_ITF, u"1234567890", "1234567890"},
    {PTR_BCS_ITF, u"12345", ""},
    {PTR_BCS_ITF, u"12A4", ""},
    {PTR_BCS_Codabar, u"A40156B", "A40156B"},
    {PTR_BCS_Codabar, u"123456", ""},
    {PTR_BCS_Codabar, u"A12X4B", ""},
    {PTR_BCS_Code39, u"CODE 39", "CODE 39"},
    {PTR_BCS_Code39, u"*SKU-42*", "SKU-42"},
    {PTR_BCS_Code39, u"code39", ""},
    {PTR_BCS_Code93, u"CODE93 X", "CODE93 X"},
    {PTR_BCS_Code93, u"\u00e9t\u00e9", ""},
    {PTR_BCS_Code128, u"RCPT 4711/2", "RCPT 4711/2"},
    {PTR_BCS_Code128, u"\u20ac 5", ""},
    {PTR_BCS_Code128, std::u16string(256, u'A'), ""},
    {PTR_BCS_PDF417, u"TOTAL 26.85 EUR", "TOTAL 26.85 EUR"},
    {PTR_BCS_PDF417, u"", ""},
};

/// The barcode escape sequence of PrintNormal data for a case (height 80 dots, centred, text below).
std::u16string Sequence(const Case& c, long height = 80) {
    const std::u16string parameters = u"s" + platform::Utf8ToUtf16(std::to_string(c.symbology)) + u"h" +
                                      platform::Utf8ToUtf16(std::to_string(height)) + u"w2a-2t-13d" + c.data + u"e";
    return u"\x1b|" + platform::Utf8ToUtf16(std::to_string(parameters.size())) + u"R" + parameters;
}

class BarcodeDataTest : public testing::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        WritePrinterEntry({}, 0);
        m_service = OpenPrinter();
        ASSERT_EQ(m_service->Claim(1000), OPOS_SUCCESS);
        m_service->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        m_service->SetPropertyNumber(PIDXPtr_MapMode, PTR_MM_DOTS);
    }
    void TearDown() override {
        m_service->SetPropertyNumber(PIDX_DeviceEnabled, 0);
        m_service->Release();
        m_service->Close();
        m_service.reset();  // before the link it uses
        ModelTest::TearDown();
    }

    /// Waits until the printer received something and then nothing more for a while.
    void SettleReceived() {
        const auto until = std::chrono::steady_clock::now() + 10s;
        std::size_t seen = m_printer->DataBytes().size();
        while (std::chrono::steady_clock::now() < until) {
            const bool grew = m_printer->WaitForData(seen + 1, seen == 0 ? 1000ms : 300ms);
            const std::size_t now = m_printer->DataBytes().size();
            if (!grew && now == seen && now > 0) break;
            seen = now;
        }
    }

    /// The text of the one symbol printed since the last ClearReceived.
    std::string Decoded() {
        SettleReceived();
        std::size_t unknown = 99;
        const auto paper = sim::RenderBytes(m_printer->DataBytes(), sim::GeometryForEntry(0, 5), &unknown);
        EXPECT_EQ(unknown, 0u);
        return paper.size() == 1 ? testing_paper::DecodeSymbol(paper[0]) : std::string();
    }

    void ExpectNothingSent() {
        m_printer->WaitForData(1, 50ms);  // the call answered before queueing: a moment for stray bytes
        EXPECT_TRUE(m_printer->DataBytes().empty());
    }

    std::unique_ptr<CCorvellePOSPrinter> m_service;
};

TEST_F(BarcodeDataTest, AcceptedDataPrintsItsCodeAndRefusedDataNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("symbology " + std::to_string(c.symbology) + ", data \"" + platform::Utf16ToUtf8(c.data) + "\"");
        const long expected = c.decoded.empty() ? OPOS_E_ILLEGAL : OPOS_SUCCESS;
        m_printer->ClearReceived();
        EXPECT_EQ(m_service->PrintBarCode(PTR_S_RECEIPT, c.data, c.symbology, 80, 2, PTR_BC_CENTER, PTR_BC_TEXT_BELOW),
                  expected);
        if (expected == OPOS_SUCCESS) EXPECT_EQ(Decoded(), c.decoded);
        else ExpectNothingSent();

        // The escape sequence cannot carry an 'e' (it ends the data).
        if (c.data.find(u'e') != std::u16string::npos) continue;
        m_printer->ClearReceived();
        EXPECT_EQ(m_service->ValidateData(PTR_S_RECEIPT, Sequence(c)), expected);
        EXPECT_EQ(m_service->PrintNormal(PTR_S_RECEIPT, Sequence(c)), expected);
        if (expected == OPOS_SUCCESS) EXPECT_EQ(Decoded(), c.decoded);
        else ExpectNothingSent();
    }
}

TEST_F(BarcodeDataTest, HeightBeyondOneByteIsHeldAt255Dots) {
    const Case ean{PTR_BCS_EAN13, u"400638133393", "4006381333931"};
    const std::vector<std::uint8_t> held = {0x1D, 0x68, 0xFF};
    const auto sentHeld = [&] {
        SettleReceived();
        const auto& bytes = m_printer->DataBytes();
        return std::search(bytes.begin(), bytes.end(), held.begin(), held.end()) != bytes.end();
    };
    m_printer->ClearReceived();
    ASSERT_EQ(m_service->PrintBarCode(PTR_S_RECEIPT, ean.data, ean.symbology, 300, 2, PTR_BC_CENTER, PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    EXPECT_TRUE(sentHeld());
    m_printer->ClearReceived();
    ASSERT_EQ(m_service->PrintNormal(PTR_S_RECEIPT, Sequence(ean, 1000)), OPOS_SUCCESS);
    EXPECT_TRUE(sentHeld());
    // 40 mm in MapMode metric (1/100 mm) is 320 dots.
    m_service->SetPropertyNumber(PIDXPtr_MapMode, PTR_MM_METRIC);
    m_printer->ClearReceived();
    ASSERT_EQ(m_service->PrintBarCode(PTR_S_RECEIPT, ean.data, ean.symbology, 4000, 2, PTR_BC_CENTER, PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    EXPECT_TRUE(sentHeld());
}

}  // namespace
}  // namespace svc
