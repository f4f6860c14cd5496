// Image preparation without a printer: the dither worked out by hand, quarter turns, the area-averaging
// scale and the size limits.
#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "service_object/model/RasterImage.h"

namespace svc {
namespace {

using platform::Picture;
using testing::MakePicture;

std::uint32_t Grey(int g) {
    return static_cast<std::uint32_t>(g) * 0x010101u;
}

Picture Greys(int width, int height, std::vector<int> greys) {
    return MakePicture(width, height,
                       [&](int x, int y) { return Grey(greys[static_cast<std::size_t>(y * width + x)]); });
}

TEST(RasterImageDither, MatchesTheStepsWorkedOutByHand) {
    struct Case {
        const char* name;
        Picture picture;
        std::vector<std::uint8_t> dots;  // 1 black
    };
    const Case cases[] = {
        // Even grey 100: 100 black (err 100, carry 43, next gets 7); 100+7+43=150 white (err -105, carry -47,
        // next -6); 100-6-47=47 black (carry 20, next 3); 100+3+20=123 black. The second row starts with the
        // error left at column 0 (31-19 = 12); the other columns' errors from above are overwritten by the
        // carry to the right before they are read, so the row repeats.
        {"even grey", Greys(4, 2, {100, 100, 100, 100, 100, 100, 100, 100}), {1, 0, 1, 1, 1, 0, 1, 1}},
        // 100 black; 250+7+43 = 300 is cut to 255: white with no error, so 120 stays black (without the cut
        // it would get 22 and turn white). Row two: 100 + 31 (column 0's error) = 131 is white.
        {"cut at 255 and column 0 carried down",
         Greys(3, 2, {100, 250, 120, 100, 255, 255}),
         {1, 0, 1, 0, 0, 0}},
        // Weights of the grey: (B + 4G + 2R) / 7: red 72 and blue 36 are black, green 145 white.
        {"red", MakePicture(1, 1, [](int, int) { return 0x0000FFu; }), {1}},
        {"green", MakePicture(1, 1, [](int, int) { return 0x00FF00u; }), {0}},
        {"blue", MakePicture(1, 1, [](int, int) { return 0xFF0000u; }), {1}},
        {"threshold 128 white, 127 black", Greys(1, 2, {128, 127}), {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRasterImage::DitherErrorDiffusion(c.picture), c.dots) << c.name;
    }
}

/// The error diffusion step by step with its error row, as the printer's dithering is defined: the oracle
/// for the loop in CRasterImage, which leaves the row out.
std::vector<std::uint8_t> DitherByTheSteps(const Picture& p) {
    std::vector<std::uint8_t> dots;
    std::vector<int> e(static_cast<std::size_t>(p.width), 0);
    for (int y = 0; y < p.height; ++y) {
        int carry = 0;
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.At(x, y);
            const int grey = (static_cast<int>((c >> 16) & 0xFF) + 4 * static_cast<int>((c >> 8) & 0xFF) +
                              2 * static_cast<int>(c & 0xFF)) /
                             7;
            int v = grey + e[static_cast<std::size_t>(x)] + carry;
            bool white;
            if (v < 0)
                v = 0, white = false;
            else if (v > 255)
                v = 255, white = true;
            else
                white = v >= 128;
            dots.push_back(white ? 0 : 1);
            const int err = v - (white ? 255 : 0);
            const int h1 = err >> 1;
            const int h2 = err - h1;
            carry = (7 * h1) >> 3;
            if (x < p.width - 1) e[static_cast<std::size_t>(x) + 1] = h1 - carry;
            const int d = (5 * h2) >> 3;
            if (x == 0) {
                e[0] = d;
            } else {
                e[static_cast<std::size_t>(x)] += d;
                e[static_cast<std::size_t>(x) - 1] += h2 - d;
            }
        }
    }
    return dots;
}

TEST(RasterImageDither, EqualsTheStepsOnAnyPicture) {
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1, 9}, {2, 5}, {3, 3}, {37, 23}, {576, 40}}) {
        const Picture noise = MakePicture(width, height, [&](int, int) { return next() >> 8; });
        const Picture smooth =
            MakePicture(width, height, [&](int x, int y) { return Grey((x * 7 + y * 3) % 256); });
        const Picture extremes =
            MakePicture(width, height, [&](int, int) { return (next() >> 20) % 2 ? 0xFFFFFFu : 0u; });
        for (const Picture* p : {&noise, &smooth, &extremes}) {
            EXPECT_EQ(CRasterImage::DitherErrorDiffusion(*p), DitherByTheSteps(*p))
                << width << " x " << height;
        }
    }
}

TEST(RasterImageRotate, QuarterTurnsMoveEveryPixel) {
    // 3 x 2:  a b c
    //         d e f
    const Picture p = Greys(3, 2, {1, 2, 3, 4, 5, 6});
    struct Case {
        int degrees;
        int width;
        std::vector<int> greys;
    };
    const Case cases[] = {
        {90, 2, {3, 6, 2, 5, 1, 4}},   // to the left: c f / b e / a d
        {270, 2, {4, 1, 5, 2, 6, 3}},  // to the right: d a / e b / f c
        {180, 3, {6, 5, 4, 3, 2, 1}},
        {0, 3, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        const Picture turned = CRasterImage::Rotate(p, c.degrees);
        EXPECT_EQ(turned.width, c.width) << c.degrees;
        EXPECT_EQ(turned.pixels, Greys(c.width, 6 / c.width, c.greys).pixels) << c.degrees;
    }
}

TEST(RasterImageRotate, OtherAnglesFillWithWhite) {
    const Picture black = MakePicture(10, 10, [](int, int) { return 0u; });
    const Picture turned = CRasterImage::Rotate(black, 45);
    EXPECT_EQ(turned.width, 14);
    EXPECT_EQ(turned.At(0, 0), 0xFFFFFFu);  // a corner no source pixel reaches
    EXPECT_EQ(turned.At(7, 7), 0u);         // the centre
}

TEST(RasterImageScale, AveragesTheCoveredArea) {
    // Halving: each new pixel is the mean of a 2 x 2 block.
    const Picture p = Greys(4, 2, {0, 255, 100, 100, 255, 0, 200, 0});
    EXPECT_EQ(CRasterImage::Scale(p, 2, 1).pixels, Greys(2, 1, {128, 100}).pixels);  // 510/4 rounds up
    // Three to two: the middle source pixel is shared half and half.
    const Picture row = Greys(3, 1, {0, 90, 255});
    EXPECT_EQ(CRasterImage::Scale(row, 2, 1).pixels,
              Greys(2, 1, {30, 200}).pixels);  // (0+45)/1.5, (45+255)/1.5
    // Doubling repeats each pixel; colour channels are averaged apart.
    const Picture colour = MakePicture(1, 1, [](int, int) { return 0x00FF0000u | 0x40u; });
    EXPECT_EQ(CRasterImage::Scale(colour, 2, 2).pixels, std::vector<std::uint32_t>(4, 0x00FF0040u));
    // The same size is the picture itself.
    EXPECT_EQ(CRasterImage::Scale(p, 4, 2).pixels, p.pixels);
}

TEST(RasterImagePrepare, SizesFromThePercentagesAndTheLimits) {
    const Picture p = Greys(200, 10, std::vector<int>(2000, 0));
    CRasterImage image;
    ASSERT_EQ(image.Prepare(p, 288, 288, 0), CRasterImage::kPrepared);
    EXPECT_EQ(image.Width(), 576);  // 200 x 2.88
    EXPECT_EQ(image.Height(), 28);
    EXPECT_TRUE(image.IsBlack(575, 27));

    ASSERT_EQ(image.Prepare(p, 100, 100, 270), CRasterImage::kPrepared);
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 200);

    EXPECT_EQ(image.Prepare(p, 0, 100, 0), CRasterImage::kPrepareEmpty);
    EXPECT_EQ(image.Prepare(p, 100, 9, 0), CRasterImage::kPrepareEmpty);          // 10 x 0.09 leaves no row
    EXPECT_EQ(image.Prepare(p, 100000, 100, 0), CRasterImage::kPrepareTooLarge);  // 200000 dots wide
    EXPECT_EQ(image.Prepare(p, 8000, 11000, 0), CRasterImage::kPrepareTooLarge);  // 16000 x 1100 dots
    EXPECT_EQ(image.Width(), 0);
    EXPECT_TRUE(image.Dots().empty());
}

}  // namespace
}  // namespace svc
