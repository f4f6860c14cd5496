// What the printer model sends, drawn by the simulated printer's paper: the raster stripes of a prepared
// image print, dot for dot, the image the driver dithered.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "service_object/base/Opos.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/RasterImage.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace svc {
namespace {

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
        settings.model = c.model;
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

}  // namespace
}  // namespace svc
