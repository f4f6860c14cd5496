// The raster encoder without a printer: stripes worked out by hand, slices, offsets, both transfer modes, the
// KT5500's column compression and the framing around an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "service_object/base/Opos.h"
#include "service_object/model/CorvPrinterBitmap.h"

namespace svc {
namespace {

using Bytes = CCorvPrinterBitmap::Bytes;

/// An all-white image of width x height with the listed dots black.
CRasterImage Dots(int width, int height, std::vector<std::pair<int, int>> black) {
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width) * height, 0);
    for (auto [x, y] : black) dots[static_cast<std::size_t>(y) * width + x] = 1;
    CRasterImage image;
    image.SetDots(width, height, std::move(dots));
    return image;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

/// The stripe data of `columns` columns with the given (column, byte, value) entries set.
Bytes Columns(long columns, std::vector<std::tuple<int, int, std::uint8_t>> set) {
    Bytes data(static_cast<std::size_t>(columns) * 3, 0);
    for (auto [c, i, v] : set) data[static_cast<std::size_t>(c) * 3 + i] = v;
    return data;
}

CCorvPrinterBitmap::Settings Model(int model, long lineWidth, long charWidth, long alignment,
                                   int degrees = 0) {
    CCorvPrinterBitmap::Settings s;
    s.model = &PrinterModelInfo(model);
    s.lineWidthDots = lineWidth;
    s.charWidthDots = charWidth;
    s.alignment = alignment;
    s.degrees = degrees;
    return s;
}

TEST(CorvPrinterBitmap, BufferedStripesWithCentringSpaces) {
    // 3 x 30 on 48-dot paper (2 blocks, 48 columns), characters 12 dots wide: free 45, offset 22, 1 space.
    // Dots: (0,0) top bit of column 0; (1,9) second byte, second bit; (2,25) second stripe, first byte.
    const CRasterImage image = Dots(3, 30, {{0, 0}, {1, 9}, {2, 25}});
    const auto writes = CCorvPrinterBitmap(Model(1, 48, 12, PTR_BM_CENTER)).SendRaster(image);
    ASSERT_EQ(writes.size(), 2u);
    const Bytes head = {0x20, 0x1B, 0x2A, 0x20, 0x30, 0x00};
    const Bytes feed = {0x1B, 0x4A, 0x00};
    EXPECT_EQ(writes[0], Concat({head, Columns(48, {{0, 0, 0x80}, {1, 1, 0x40}}), feed}));
    EXPECT_EQ(writes[1], Concat({head, Columns(48, {{2, 0, 0x40}}), feed}));
}

TEST(CorvPrinterBitmap, WideImagePrintsInSlices) {
    // 1000 dots on 576-dot paper: two slices of 576 columns, the second holding columns 576 to 999; no
    // spaces whatever the alignment.
    const CRasterImage image = Dots(1000, 8, {{575, 0}, {576, 1}, {999, 7}});
    const auto writes = CCorvPrinterBitmap(Model(1, 576, 12, PTR_BM_CENTER)).SendRaster(image);
    ASSERT_EQ(writes.size(), 2u);
    const Bytes head = {0x1B, 0x2A, 0x20, 0x40, 0x02};  // 576 columns
    const Bytes feed = {0x1B, 0x4A, 0x00};
    EXPECT_EQ(writes[0], Concat({head, Columns(576, {{575, 0, 0x80}}), feed}));
    EXPECT_EQ(writes[1], Concat({head, Columns(576, {{0, 0, 0x40}, {423, 0, 0x01}}), feed}));
}

TEST(CorvPrinterBitmap, OffsetsFromTheAlignment) {
    struct Case {
        const char* name;
        CCorvPrinterBitmap::Settings settings;
        long spaces;
    };
    // A 200-dot image on 576-dot paper (free 376) with characters 12 dots wide.
    const Case cases[] = {
        {"left", Model(1, 576, 12, PTR_BM_LEFT), 0},
        {"centre: 188 dots", Model(1, 576, 12, PTR_BM_CENTER), 15},
        {"right: 376 dots", Model(1, 576, 12, PTR_BM_RIGHT), 31},
        {"a dot offset", Model(1, 576, 12, 100), 8},
        {"a dot offset past the free width", Model(1, 576, 12, 500), 31},
        {"turned on the VX6300TH: 4/7 of 15", Model(1, 576, 12, PTR_BM_CENTER, 90), 8},
        {"turned the other way", Model(1, 576, 12, PTR_BM_CENTER, 270), 8},
        {"upside down keeps the count", Model(1, 576, 12, PTR_BM_CENTER, 180), 15},
        {"turned on the KT5500 keeps the count", Model(0, 576, 12, PTR_BM_CENTER, 90), 15},
        {"at most 256 spaces", Model(1, 576, 1, PTR_BM_RIGHT), 256},
    };
    const CRasterImage image = Dots(200, 24, {});
    for (const Case& c : cases) {
        const auto writes = CCorvPrinterBitmap(c.settings).SendRaster(image);
        const Bytes& stripe = writes.back();
        const auto spaces =
            std::find_if(stripe.begin(), stripe.end(), [](std::uint8_t b) { return b != 0x20; }) -
            stripe.begin();
        EXPECT_EQ(spaces, c.spaces) << c.name;
    }
}

TEST(CorvPrinterBitmap, CompressionSkipsRunsOfThreeEmptyColumns) {
    const Bytes x = {0x80, 0x00, 0x01};
    const Bytes y = {0x00, 0xFF, 0x00};
    const Bytes e = {0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    };
    const Case cases[] = {
        {"a run of three between two columns", Concat({x, e, e, e, y}),
         Concat({{0x1B, 0x2A, 0x21, 0x01, 0x00},
                 x,
                 {0x1B, 0x24, 0x05, 0x00},
                 {0x1B, 0x2A, 0x21, 0x01, 0x00},
                 y,
                 {0x1B, 0x24, 0x06, 0x00}})},
        {"a run of two is data", Concat({x, e, e, y}),
         Concat({{0x1B, 0x2A, 0x21, 0x04, 0x00}, x, e, e, y, {0x1B, 0x24, 0x05, 0x00}})},
        {"a leading run: position only", Concat({e, e, e, x}),
         Concat({{0x1B, 0x24, 0x04, 0x00}, {0x1B, 0x2A, 0x21, 0x01, 0x00}, x, {0x1B, 0x24, 0x05, 0x00}})},
        {"trailing empty columns are dropped", Concat({x, e, e}),
         Concat({{0x1B, 0x2A, 0x21, 0x01, 0x00}, x, {0x1B, 0x24, 0x02, 0x00}})},
        {"an empty stripe", Concat({e, e, e, e}), {0x1B, 0x24, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCorvPrinterBitmap::SendCompressed(c.data, 0x21), c.expected) << c.name;
    }
    // Positions stop at column 640.
    Bytes wide(700 * 3, 0);
    wide[680 * 3] = 0x01;
    EXPECT_EQ(CCorvPrinterBitmap::SendCompressed(wide, 0x21), Concat({{0x1B, 0x24, 0x80, 0x02},
                                                                      {0x1B, 0x2A, 0x21, 0x01, 0x00},
                                                                      {0x01, 0x00, 0x00},
                                                                      {0x1B, 0x24, 0x80, 0x02}}));
}

TEST(CorvPrinterBitmap, KT5500DirectAndBufferedModes) {
    // Left: no offset, direct mode (compressed stripe, feed 22). Centred: a line feed first, then buffered
    // stripes with the KT5500's bit-image mode 21.
    const CRasterImage image = Dots(24, 24, {{0, 0}});
    const auto direct = CCorvPrinterBitmap(Model(0, 48, 12, PTR_BM_LEFT)).SendRaster(image);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0], Concat({{0x1B, 0x2A, 0x21, 0x01, 0x00, 0x80, 0x00, 0x00},
                                 {0x1B, 0x24, 0x02, 0x00},
                                 {0x1B, 0x4A, 0x16}}));

    const auto buffered = CCorvPrinterBitmap(Model(0, 48, 12, PTR_BM_CENTER)).SendRaster(image);
    ASSERT_EQ(buffered.size(), 2u);
    EXPECT_EQ(buffered[0], Bytes{0x0A});
    // 24 free dots, offset 12: one space; the image's first column is the stripe's first.
    EXPECT_EQ(
        buffered[1],
        Concat({{0x20, 0x1B, 0x2A, 0x21, 0x30, 0x00}, Columns(48, {{0, 0, 0x80}}), {0x1B, 0x4A, 0x00}}));
}

TEST(CorvPrinterBitmap, FramingAroundTheImage) {
    const CRasterImage image = Dots(8, 8, {});
    auto framing = [&](CCorvPrinterBitmap::Settings s) {
        const auto writes = CCorvPrinterBitmap(s).PrintImage(image);
        return std::make_pair(writes.front(), writes.back());
    };
    // KT5500: mode prefix, and the trailer with the code page selection of the dialect.
    auto kt = framing(Model(0, 48, 12, PTR_BM_LEFT));
    EXPECT_EQ(kt.first, (Bytes{0x1D, 0xF9, 0x20, 0x30}));
    EXPECT_EQ(kt.second, (Bytes{0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}));
    // VX6300TH upside down: printed the right way up between 1B 7B 00 and 1B 7B 01 (the image is turned).
    auto vx180 = framing(Model(1, 48, 12, PTR_BM_LEFT, 180));
    EXPECT_EQ(vx180.first, (Bytes{0x1B, 0x7B, 0x00}));
    EXPECT_EQ(vx180.second, (Bytes{0x1B, 0x7B, 0x01}));
    // VX6300TH otherwise: the stripes alone.
    const auto plain = CCorvPrinterBitmap(Model(1, 48, 12, PTR_BM_LEFT, 90)).PrintImage(image);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0][0], 0x1B);
}

}  // namespace
}  // namespace svc
