// Two-dimensional symbols printed through the service object on the simulated printer: QR Code with the
// printer's own command where the model has it, every other one (and QR elsewhere) drawn and sent as raster
// stripes. The paper is read back with zxing-cpp where it reads the symbology, else compared with the
// drawing dot for dot.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/translation/SymbolRaster.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace svc {
namespace {

using namespace std::chrono_literals;

/// The text of the one symbol on the paper as UTF-8 (read on a white margin); empty when none was read.
std::string ReadSymbol(const sim::PaperPicture& p) {
    const int margin = 40;
    const int w = p.width + 2 * margin, h = p.height + 2 * margin;
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(w) * h, 255);
    for (int y = 0; y < p.height; ++y) {
        std::copy_n(&p.pixels[static_cast<std::size_t>(y) * p.width], p.width,
                    &lum[static_cast<std::size_t>(y + margin) * w + margin]);
    }
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return {};
    std::u16string text;
    for (const wchar_t c : result.text()) {
        if (c >= 0x10000) {
            const auto v = static_cast<char32_t>(c) - 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(c));
        }
    }
    return platform::Utf16ToUtf8(text);
}

/// The columns of the paper that carry ink: [first, last], or first > last when there is none.
std::pair<int, int> InkColumns(const sim::PaperPicture& p) {
    int first = p.width, last = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.At(x, y) < 128) first = std::min(first, x), last = std::max(last, x);
        }
    }
    return {first, last};
}

long InkDots(const sim::PaperPicture& p) {
    long n = 0;
    for (const std::uint8_t v : p.pixels) n += v < 128 ? 1 : 0;
    return n;
}

class TwoDimensionalSymbolsTest : public testing::ModelTest {
protected:
    std::unique_ptr<CCorvellePOSPrinter> ReadyPrinter(int model) {
        WritePrinterEntry({}, model);
        auto printer = OpenPrinter();
        EXPECT_EQ(printer->Claim(1000), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        printer->SetPropertyNumber(PIDXPtr_MapMode, PTR_MM_DOTS);
        return printer;
    }

    /// The paper of what was received since the last ClearReceived.
    std::vector<sim::PaperPicture> Paper(int model, std::size_t* unknown) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        std::size_t seen = m_printer->DataBytes().size();
        while (std::chrono::steady_clock::now() < until) {
            const bool grew = m_printer->WaitForData(seen + 1, seen == 0 ? 1000ms : 300ms);
            const std::size_t now = m_printer->DataBytes().size();
            if (!grew && now == seen && now > 0) break;
            seen = now;
        }
        return sim::RenderBytes(m_printer->DataBytes(), sim::GeometryForEntry(model, 5), unknown);
    }

    static void Shut(CCorvellePOSPrinter& printer) {
        printer.SetPropertyNumber(PIDX_DeviceEnabled, 0);
        EXPECT_EQ(printer.Release(), OPOS_SUCCESS);
        EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    }
};

const std::u16string kUrl = u"https://receipts.example.com/r/2026-12-18/0042?total=26.85&cur=EUR";

TEST_F(TwoDimensionalSymbolsTest, EverySymbologyPrintsOnBothModelsAndReadsBack) {
    // zxing-cpp reads QR Code, Data Matrix and Aztec; Micro QR and Micro PDF417 are compared with the drawing.
    const std::vector<std::pair<long, bool>> symbologies = {
        {PTR_BCS_QRCODE, true}, {PTR_BCS_DATAMATRIX, true}, {PTR_BCS_AZTEC, true},
        {PTR_BCS_UQRCODE, false}, {PTR_BCS_UPDF417, false}};
    for (const int model : {0, 1}) {
        auto printer = ReadyPrinter(model);
        for (const auto& [symbology, readable] : symbologies) {
            SCOPED_TRACE("model " + std::to_string(model) + ", symbology " + std::to_string(symbology));
            const std::u16string data = symbology == PTR_BCS_UQRCODE ? u"4711-26.85" : kUrl;
            m_printer->ClearReceived();
            ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, data, symbology, 300, 300, PTR_BC_CENTER,
                                            PTR_BC_TEXT_BELOW),
                      OPOS_SUCCESS);
            std::size_t unknown = 99;
            const auto paper = Paper(model, &unknown);
            EXPECT_EQ(unknown, 0u);
            ASSERT_EQ(paper.size(), 1u);
            if (readable) {
                EXPECT_EQ(ReadSymbol(paper[0]), platform::Utf16ToUtf8(data));
            } else {
                SymbolMatrix matrix;
                ASSERT_TRUE(CSymbolRaster::Encode(symbology, platform::Utf16ToUtf8(data), matrix));
                int w = 0, h = 0;
                const auto dots = CSymbolRaster::Draw(matrix, CSymbolRaster::ModuleDots(matrix, 300, 300), w, h);
                long black = 0;
                for (const std::uint8_t d : dots) black += d;
                EXPECT_EQ(InkDots(paper[0]), black);
            }
        }
        Shut(*printer);
    }
}

TEST_F(TwoDimensionalSymbolsTest, QrCarriesAnyTextAtEachAlignment) {
    std::u16string kilobyte;
    while (kilobyte.size() < 1024) kilobyte += u"0123456789abcdefghijklmnopqrstuvwxyz-";
    kilobyte.resize(1024);
    struct Row {
        std::u16string data;
        long alignment;
    };
    const std::vector<Row> rows = {
        {kUrl, PTR_BC_LEFT},
        {u"Caf\u00e9 cr\u00e8me \u00e0 emporter: 4,50 \u20ac", PTR_BC_CENTER},
        {u"\u9818\u53ce\u66f8 \u5408\u8a08 \uffe51,200 \u3042\u308a\u304c\u3068\u3046", PTR_BC_RIGHT},
        {kilobyte, PTR_BC_CENTER},
    };
    for (const int model : {0, 1}) {
        auto printer = ReadyPrinter(model);
        const long paperDots = printer->GetPropertyNumber(PIDXPtr_RecLineWidth);
        for (const Row& row : rows) {
            SCOPED_TRACE("model " + std::to_string(model) + ", " + std::to_string(row.data.size()) +
                         " characters, alignment " + std::to_string(row.alignment));
            m_printer->ClearReceived();
            ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, row.data, PTR_BCS_QRCODE, 400, 400, row.alignment,
                                            PTR_BC_TEXT_NONE),
                      OPOS_SUCCESS);
            std::size_t unknown = 99;
            const auto paper = Paper(model, &unknown);
            EXPECT_EQ(unknown, 0u);
            ASSERT_EQ(paper.size(), 1u);
            EXPECT_EQ(ReadSymbol(paper[0]), platform::Utf16ToUtf8(row.data));
            const auto [first, last] = InkColumns(paper[0]);
            ASSERT_LE(first, last);
            const int width = static_cast<int>(std::min<long>(paperDots, paper[0].width));
            const int left = first, right = width - 1 - last;
            // The quiet zone is white; a raster image moves in steps of one character's width at most.
            SymbolMatrix matrix;
            ASSERT_TRUE(CSymbolRaster::Encode(PTR_BCS_QRCODE, platform::Utf16ToUtf8(row.data), matrix));
            const int quiet = matrix.quiet * CSymbolRaster::ModuleDots(matrix, 400, 400);
            const int step = 32;
            switch (row.alignment) {
                case PTR_BC_LEFT:
                    EXPECT_LE(left, quiet + step);
                    break;
                case PTR_BC_RIGHT:
                    EXPECT_LE(right, quiet + step);
                    break;
                default:
                    EXPECT_LE(std::abs(left - right), 2 * step);
                    break;
            }
            if (const char* dir = std::getenv("TRW_PAPER_DIR")) {
                static int number = 0;
                sim::WriteNumberedPng(paper[0], dir, "qr-model" + std::to_string(model), ++number);
            }
        }
        Shut(*printer);
    }
}

TEST_F(TwoDimensionalSymbolsTest, DataTheSymbolCannotHoldIsRefusedAndNothingIsSent) {
    for (const int model : {0, 1}) {
        auto printer = ReadyPrinter(model);
        for (const auto& [symbology, data] : std::vector<std::pair<long, std::u16string>>{
                 {PTR_BCS_QRCODE, std::u16string(7100, u'7')},
                 {PTR_BCS_UQRCODE, std::u16string(40, u'A')},
                 {PTR_BCS_DATAMATRIX, std::u16string(3200, u'x')},
                 {PTR_BCS_QRCODE, u""}}) {
            SCOPED_TRACE("model " + std::to_string(model) + ", symbology " + std::to_string(symbology));
            m_printer->ClearReceived();
            EXPECT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, data, symbology, 300, 300, PTR_BC_CENTER,
                                            PTR_BC_TEXT_NONE),
                      OPOS_E_ILLEGAL);
            std::this_thread::sleep_for(100ms);
            EXPECT_TRUE(m_printer->DataBytes().empty());
        }
        Shut(*printer);
    }
}

}  // namespace
}  // namespace svc
