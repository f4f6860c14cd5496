// What the printer model sends, drawn by the simulated printer's paper: the raster stripes of a prepared
// image print, dot for dot, the image the driver dithered; every symbology printed through the service object
// reads back, with zxing-cpp, as its data.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "PaperDecode.h"
#include "PictureFiles.h"
#include "platform/Picture.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/RasterImage.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace svc {
namespace {

using namespace std::chrono_literals;

/// A picture with a black frame (so its place on the paper shows), a grey ramp and a dark disc.
platform::Picture TestPicture(int width, int height) {
    return testing::MakePicture(width, height, [&](int x, int y) -> std::uint32_t {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
            return 0;
        }
        const int dx = x - width / 2, dy = y - height / 2;
        if (dx * dx + dy * dy < height * height / 9) {
            return 0x00303030;
        }
        const std::uint32_t grey = static_cast<std::uint32_t>(255 * x / width);
        return grey | grey << 8 | grey << 16;
    });
}

/// Counts the dots where the paper differs from the image at (x0, y0), sliced: slice j of width `slice`
/// lies below slice j - 1, `sliceHeight` dots further down.
int Differences(const sim::PaperPicture& paper, const CRasterImage& image, int x0, int y0, int slice,
                int sliceHeight) {
    int wrong = 0;
    for (int y = 0; y < paper.height; ++y) {
        for (int x = 0; x < paper.width; ++x) {
            bool black = false;
            const int yy = y - y0;
            if (yy >= 0 && x >= x0) {
                const int j = yy / sliceHeight;
                const int ix = j * slice + (x - x0), iy = yy % sliceHeight;
                black = x - x0 < slice && ix < image.Width() && iy < image.Height() && image.IsBlack(ix, iy);
            }
            wrong += (paper.At(x, y) == 0) != black;
        }
    }
    return wrong;
}

TEST(RenderedOutputTest, RasterStripesPrintTheDitheredImageDotForDot) {
    struct Case {
        const char* name;
        int model;
        int width;  // of the picture
        long alignment;
    };
    const std::vector<Case> cases = {
        {"Model 1, left", 1, 301, PTR_BM_LEFT},
        {"Model 1, centred with spaces", 1, 200, PTR_BM_CENTER},
        {"Model 1, wider than the paper: two slices", 1, 1000, PTR_BM_LEFT},
        {"Model 0, direct mode, compressed", 0, 301, PTR_BM_LEFT},
        {"Model 0, right with spaces", 0, 200, PTR_BM_RIGHT},
        {"Model 0, wider than the paper: two slices", 0, 1000, PTR_BM_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRasterImage image;
        ASSERT_EQ(image.Prepare(TestPicture(c.width, 70), 100, 100, 0), CRasterImage::kPrepared);
        const sim::PaperGeometry geometry = sim::GeometryForEntry(c.model, 5);
        CCorvPrinterBitmap::Settings settings;
        settings.model = &PrinterModelInfo(c.model);
        settings.lineWidthDots = geometry.width;
        settings.charWidthDots = geometry.fontAWidth;
        settings.alignment = c.alignment;
        std::vector<std::uint8_t> bytes;
        for (const auto& write : CCorvPrinterBitmap(settings).PrintImage(image)) {
            bytes.insert(bytes.end(), write.begin(), write.end());
        }
        std::size_t unknown = 99;
        const auto paper = sim::RenderBytes(bytes, geometry, &unknown);
        EXPECT_EQ(unknown, 0u);
        ASSERT_EQ(paper.size(), 1u);
        EXPECT_EQ(paper[0].width, geometry.width);

        const int stripesHeight = (image.Height() + 23) / 24 * 24;
        const bool narrow = image.Width() <= geometry.width;
        const long offset = narrow ? CCorvPrinterBitmap::OffsetDots(c.alignment, geometry.width - image.Width()) : 0;
        const int x0 = static_cast<int>(offset / geometry.fontAWidth * geometry.fontAWidth);
        const int y0 = c.model == 0 && offset > 0 ? geometry.lineSpacing : 0;  // a line feed goes first
        EXPECT_EQ(Differences(paper[0], image, x0, y0, geometry.width, stripesHeight), 0);
        const int slices = (image.Width() + geometry.width - 1) / geometry.width;
        EXPECT_EQ(paper[0].height, y0 + slices * stripesHeight);
    }
}

/// The service object on the simulated printer; the paper is drawn from what the printer received.
class RenderedPrintingTest : public testing::ModelTest {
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
        // A synchronous call returns once its bytes are written; the printer may still be reading them. Wait
        // until something arrived and nothing more came for a while.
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

TEST_F(RenderedPrintingTest, EverySymbologyReadsBackAsItsData) {
    struct Case {
        long symbology;
        std::u16string data;
        std::string decoded;  // the data, with the check digit the printer adds to fixed-length symbols
    };
    const std::vector<Case> cases = {
        {PTR_BCS_UPCA, u"01234567890", "012345678905"},
        {PTR_BCS_UPCE, u"123456", "01234565"},
        {PTR_BCS_EAN8, u"1234567", "12345670"},
        {PTR_BCS_EAN13, u"401234567890", "4012345678901"},
        {PTR_BCS_ITF, u"1234567890", "1234567890"},
        {PTR_BCS_Codabar, u"A40156B", "A40156B"},
        {PTR_BCS_Code39, u"CODE 39", "CODE 39"},
        {PTR_BCS_Code93, u"CODE93 X", "CODE93 X"},
        {PTR_BCS_Code128, u"0123456789", "0123456789"},
        {PTR_BCS_PDF417, u"Receipt 4711, total 26.85 EUR", "Receipt 4711, total 26.85 EUR"},
    };
    for (const int model : {0, 1}) {
        auto printer = ReadyPrinter(model);
        for (const Case& c : cases) {
            SCOPED_TRACE("model " + std::to_string(model) + ", symbology " + std::to_string(c.symbology));
            m_printer->ClearReceived();
            ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, c.data, c.symbology, 80, 2, PTR_BC_CENTER,
                                            PTR_BC_TEXT_BELOW),
                      OPOS_SUCCESS);
            std::size_t unknown = 99;
            const auto paper = Paper(model, &unknown);
            EXPECT_EQ(unknown, 0u);
            ASSERT_EQ(paper.size(), 1u);
            EXPECT_EQ(testing_paper::DecodeSymbol(paper[0]), c.decoded);
        }
        Shut(*printer);
    }
}

TEST_F(RenderedPrintingTest, PrintBitmapPrintsTheImageTheDriverDithered) {
    const platform::Picture picture = TestPicture(301, 70);
    const std::string path = (m_dir / "picture.bmp").string();
    testing::WriteFileBytes(path, testing::MakeBmp(picture));
    CRasterImage dithered;
    ASSERT_EQ(dithered.Prepare(picture, 100, 100, 0), CRasterImage::kPrepared);
    for (const int model : {0, 1}) {
        SCOPED_TRACE("model " + std::to_string(model));
        auto printer = ReadyPrinter(model);
        m_printer->ClearReceived();
        ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, std::u16string(path.begin(), path.end()), PTR_BM_ASIS,
                                       PTR_BM_LEFT),
                  OPOS_SUCCESS);
        std::size_t unknown = 99;
        const auto paper = Paper(model, &unknown);
        EXPECT_EQ(unknown, 0u);
        ASSERT_EQ(paper.size(), 1u);
        // The frame's corner is where the image lies; nothing else is on the paper.
        int top = -1, left = paper[0].width;
        for (int y = 0; y < paper[0].height && top < 0; ++y) {
            for (int x = 0; x < paper[0].width; ++x) {
                if (paper[0].At(x, y) == 0) {
                    top = y;
                    left = x;
                    break;
                }
            }
        }
        ASSERT_GE(top, 0);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(Differences(paper[0], dithered, left, top, paper[0].width, (dithered.Height() + 23) / 24 * 24), 0);
        Shut(*printer);
    }
}

}  // namespace
}  // namespace svc
