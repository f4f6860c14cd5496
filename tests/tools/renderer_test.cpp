// Tests of the simulated printer's paper: what the renderer draws from printer bytes of either dialect.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PaperDecode.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The left side is taken by value and the right side is appended to that copy, so chains such as
// select + Text("H\n") leave the operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each character becomes one byte and no terminator is added; callers must supply the "\n" that
// prints a line or the 00 that ends barcode data.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// Dialect-0 framing around a command.
Bytes Framed(const Bytes& command) {
    return Bytes{0x1D, 0xF9, 0x20, 0x30} + command + Bytes{0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};
}

const PaperGeometry kModel1 = GeometryForEntry(1, 5);  // 584 dots, cells 13 x 24 and 10 x 17
constexpr int kCell = 13;                                // the normal cell's width on Model 1
const PaperGeometry kModel0 = GeometryForEntry(0, 5);  // 608 dots, cells 12 x 24 and 9 x 17

/// The bounding box and amount of printed ink (black, not the grey of markers) in a region of a picture.
struct Ink {
    // The corners start outside any picture, so the first ink dot sets all four. With no ink they
    // keep these values and Width() and Height() come out hugely negative, which would satisfy a
    // "less than" check; look at count first where that matters.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // right and bottom inclusive
    int count = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The region runs from x0, y0 up to but not including x1, y1, and a negative end means the
// picture's edge. The ends are clipped to the picture, the starts are not and must not be
// negative. The result is in picture coordinates, not relative to the region: Measure(p, 0,
// 108).top can be 238.
Ink Measure(const PaperPicture& p, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    Ink ink;
    x1 = x1 < 0 ? p.width : std::min(x1, p.width);
    y1 = y1 < 0 ? p.height : std::min(y1, p.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // The comparison is strict, so a dot of exactly the marker's grey is not ink.
            if (p.At(x, y) < kMarkerGrey) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
        }
    }
    return ink;
}

// For inputs that must give exactly one picture. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value; after a failure the caller gets the first picture, or
// an empty one of width 0.
PaperPicture RenderOne(const Bytes& bytes, const PaperGeometry& geometry, std::size_t* unknown = nullptr) {
    std::vector<PaperPicture> pictures = RenderBytes(bytes, geometry, unknown);
    EXPECT_EQ(pictures.size(), 1u);
    return pictures.empty() ? PaperPicture{} : pictures.front();
}

TEST(RendererTest, TextAttributesDrawnInTheirCells) {
    // The unstyled H is the yardstick for the Model 1 cases below. The assertions after it make
    // sure that it has ink and stays inside one 13 x 24 cell, without which the comparisons would
    // mean nothing.
    const Ink plain = Measure(RenderOne(Text("H\n"), kModel1));
    ASSERT_GT(plain.count, 0);
    ASSERT_EQ(kModel1.fontAWidth, kCell);
    ASSERT_LT(plain.right, kCell);
    ASSERT_LE(plain.bottom, 23);
    // For the 13-dot cell on 584 dots, right alignment shifts the glyph by 584 - 13 = 571 dots and
    // centring by 571 / 2 = 285, rounded down.
    const int W = kModel1.width;
    const Ink plain0 = Measure(RenderOne(Text("H\n"), kModel0));

    struct Case {
        const char* name;
        const PaperGeometry& geometry;
        Bytes select;  // sent before "H\n"
        // The checks capture this test's locals by reference, so the table must not outlive the
        // test body.
        std::function<void(const Ink&, const PaperPicture&)> check;
    };
    const std::vector<Case> cases = {
        {"double wide", kModel1, {0x1D, 0x21, 0x10},
         [&](const Ink& i, const PaperPicture&) {
             // The ink has to reach the second cell, columns 13 to 25, without passing it.
             EXPECT_GE(i.right, kCell);
             EXPECT_LT(i.right, 2 * kCell);
             EXPECT_EQ(i.Height(), plain.Height());
         }},
        {"double high", kModel1, {0x1D, 0x21, 0x01},
         [&](const Ink& i, const PaperPicture&) {
             EXPECT_EQ(i.Width(), plain.Width());
             EXPECT_GT(i.bottom, 24);
             // A double-high line is 48 dots high, so 47 is its last row.
             EXPECT_LE(i.bottom, 47);
         }},
        {"scale 3 x 4", kModel1, {0x1D, 0x21, 0x23},
         [&](const Ink& i, const PaperPicture&) {
             // The size byte holds the width factor less one in its high half and the height
             // factor less one in its low half: 0x23 gives 2 + 1 = 3 wide and 3 + 1 = 4 high.
             // Whole-number scaling repeats dots, so the ink box grows by exactly these factors.
             EXPECT_EQ(i.Width(), 3 * plain.Width());
             EXPECT_EQ(i.Height(), 4 * plain.Height());
         }},
        {"small font", kModel1, {0x1B, 0x4D, 0x01},
         [&](const Ink& i, const PaperPicture&) {
             EXPECT_LT(i.right, kModel1.fontBWidth);
             EXPECT_LT(i.Height(), plain.Height());
         }},
        {"bold", kModel1, {0x1B, 0x45, 0x01},
         [&](const Ink& i, const PaperPicture&) { EXPECT_GT(i.count, plain.count + plain.count / 10); }},
        {"underline", kModel1, {0x1B, 0x2D, 0x01},
         [&](const Ink& i, const PaperPicture& p) {
             // Row 23 is the last of the 24. A count of 13 over 13 columns means that the line has
             // no gaps, even where the glyph has no ink.
             EXPECT_EQ(Measure(p, 0, 23, kCell, 24).count, kCell);  // the cell's whole bottom row
             EXPECT_EQ(i.right, kCell - 1);
         }},
        {"reverse", kModel1, {0x1D, 0x42, 0x01},
         [&](const Ink& i, const PaperPicture&) {
             EXPECT_EQ(i.left, 0);
             EXPECT_EQ(i.right, kCell - 1);
             // Reverse printing swaps ink and ground over the full cell: of its 13 * 24 = 312
             // dots, the ones the plain glyph inks are left white.
             EXPECT_EQ(i.count, kCell * 24 - plain.count);
         }},
        {"centred", kModel1, {0x1B, 0x61, 0x31},
         [&](const Ink& i, const PaperPicture&) { EXPECT_EQ(i.left - plain.left, (W - kCell) / 2); }},
        {"right", kModel1, {0x1B, 0x61, 0x32},
         [&](const Ink& i, const PaperPicture&) { EXPECT_EQ(i.left - plain.left, W - kCell); }},
        {"upside down", kModel1, {0x1B, 0x7B, 0x01},
         [&](const Ink& i, const PaperPicture&) {
             // Turned round on the line: at the right end, the same size.
             EXPECT_EQ(i.right, W - 1 - plain.left);
             // A half turn sends column x to W - 1 - x, which makes the plain glyph's left edge
             // the right edge here; the number of rows it covers stays the same.
             EXPECT_EQ(i.Height(), plain.Height());
         }},
        {"rotated", kModel1, {0x1B, 0x56, 0x31},
         [&](const Ink& i, const PaperPicture&) {
             // A quarter turn exchanges the glyph's width and height.
             EXPECT_EQ(i.Width(), plain.Height());
             EXPECT_EQ(i.Height(), plain.Width());
         }},
        {"dialect 0 framed double wide", kModel0, Framed({0x1B, 0x57, 0x31}),
         [&](const Ink& i, const PaperPicture&) {
             // On Model 0 the cell is 12 dots wide, so the second cell covers columns 12 to 23.
             EXPECT_GT(i.right, 12);
             EXPECT_LE(i.right, 23);
         }},
        {"dialect 0 double high, not framed", kModel0, {0x1B, 0x64, 0x31, 0x1B, 0x57, 0x30},
         [&](const Ink& i, const PaperPicture&) { EXPECT_GT(i.bottom, 24); }},
        {"dialect 0 small font", kModel0, Framed({0x1B, 0x0F}),
         [&](const Ink& i, const PaperPicture&) { EXPECT_LE(i.right, 8); }},
        {"dialect 0 bold", kModel0, Framed({0x1B, 0x45}),
         [&](const Ink& i, const PaperPicture&) { EXPECT_GT(i.count, plain0.count + plain0.count / 10); }},
        {"dialect 0 superscript", kModel0, Framed({0x1B, 0x53, 0x30}),
         [&](const Ink& i, const PaperPicture&) { EXPECT_LT(i.bottom, 16); }},
        {"dialect 0 subscript", kModel0, Framed({0x1B, 0x53, 0x31}),
         [&](const Ink& i, const PaperPicture&) { EXPECT_GT(i.top, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start value is one that no case expects, so a count that is never written fails the
        // check.
        std::size_t unknown = 99;
        const PaperPicture picture = RenderOne(c.select + Text("H\n"), c.geometry, &unknown);
        EXPECT_EQ(unknown, 0u);
        // With no picture RenderOne has already reported the failure; measuring an empty one would
        // only add misleading errors.
        if (picture.width > 0) {
            c.check(Measure(picture), picture);
        }
    }
}

TEST(RendererTest, ItalicAndSecondTypefaceDrawOtherGlyphs) {
    const PaperPicture plain = RenderOne(Text("H\n"), kModel0);
    // The second sequence is spelled out because its opening ends in 31, where Framed() sends 30;
    // the closing bytes are the same.
    for (const Bytes& select : {Framed({0x1B, 0x34}), Bytes{0x1D, 0xF9, 0x20, 0x31, 0x1B, 0x4D, 0x31, 0x1D, 0xF9,
                                                            0x1F, 0x31, 0x1B, 0x74, 0x33}}) {
        const PaperPicture other = RenderOne(select + Text("H\n"), kModel0);
        EXPECT_NE(other.pixels, plain.pixels);
    }
}

TEST(RendererTest, LineFeedsAndDotFeedsMoveThePaper) {
    // A line feed moves by the line spacing (30 dots) or by the line's height when it is higher; ESC J by its
    // dots. Reverse printing fills the cells, so each line shows where it lies.
    const PaperPicture p = RenderOne(Bytes{0x1D, 0x42, 0x01} + Text("A\nB\n") + Bytes{0x1D, 0x21, 0x01} +
                                         Text("C\n") + Bytes{0x1D, 0x21, 0x00, 0x0A, 0x1B, 0x4A, 100} + Text("D\n"),
                                     kModel1);
    // Line A advances the paper by 30 dots, but its filled cell covers only 24 of them, which
    // leaves 6 white rows before line B at 30.
    EXPECT_EQ(Measure(p, 0, 0, -1, 30).Height(), 24);
    EXPECT_EQ(Measure(p, 0, 30, -1, 60).top, 30);
    const Ink c = Measure(p, 0, 60, -1, 108);
    EXPECT_EQ(c.top, 60);
    EXPECT_EQ(c.Height(), 48);  // a double-high line is 48 dots high and moves the paper by that
    // After the double-high line ends at 108, the size goes back to normal, an empty line feeds 30
    // and ESC J feeds 100, so D starts at row 238.
    EXPECT_EQ(Measure(p, 0, 108).top, 108 + 30 + 100);
    // The paper ends after D's own line feed: 238 + 30 = 268, not at the last row of ink.
    EXPECT_EQ(p.height, 108 + 30 + 100 + 30);
}

TEST(RendererTest, LongLineWrapsAtThePaperWidth) {
    // 45 characters of 13 dots on 584 dots: 44 fit, the last one starts the next line.
    const PaperPicture p = RenderOne(Text(std::string(45, 'X') + "\n"), kModel1);
    // Dividing by the cell width turns a column into a cell index. 44 * 13 = 572 fits, while a
    // 45th cell would end at 585, one dot too far; the last cell used is therefore index 43.
    EXPECT_EQ(Measure(p, 0, 0, -1, 30).right / kCell, 43);
    EXPECT_EQ(Measure(p, 0, 30).right / kCell, 0);
}

TEST(RendererTest, EachCutEndsAPicture) {
    struct Case {
        const char* name;
        const PaperGeometry& geometry;
        // The dialect-1 entries carry their own three line feeds before the cut command; the
        // framed dialect-0 entries send the cut alone.
        Bytes cut;
        bool partial;
    };
    const std::vector<Case> cases = {
        {"dialect 1 full", kModel1, {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}, false},
        {"dialect 1 partial", kModel1, {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x31}, true},
        {"dialect 0 full", kModel0, Framed({0x1B, 0x77}), false},
        {"dialect 0 partial", kModel0, Framed({0x1B, 0x6D}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t unknown = 99;
        // Two cuts give three pictures. The text after the last cut still comes out as a picture,
        // but without the cut flag and without a mark.
        const auto pictures = RenderBytes(Text("one\n") + c.cut + Text("two\n") + c.cut + Text("three\n"),
                                          c.geometry, &unknown);
        EXPECT_EQ(unknown, 0u);
        // This has to be an ASSERT, since the lines below index the pictures.
        ASSERT_EQ(pictures.size(), 3u);
        EXPECT_TRUE(pictures[0].cut);
        EXPECT_TRUE(pictures[1].cut);
        EXPECT_FALSE(pictures[2].cut);
        EXPECT_EQ(pictures[0].width, c.geometry.width);
        // The cut mark: a dashed line in the last row; a partial cut leaves the middle whole.
        const PaperPicture& p = pictures[0];
        const Ink mark = Measure(p, 0, p.height - 1);
        EXPECT_EQ(mark.left, 0);
        // The right end has a tolerance of a few dots because a dashed line may finish in a gap.
        EXPECT_GT(mark.right, p.width - 12);
        // The eight columns around the middle must be blank exactly when the cut is partial; for a
        // full cut at least one dash must show there.
        EXPECT_EQ(Measure(p, p.width / 2 - 4, p.height - 1, p.width / 2 + 4).count == 0, c.partial);
        EXPECT_EQ(Measure(pictures[2], 0, pictures[2].height - 1).count, 0);
    }
}

TEST(RendererTest, BytesSplitAnywhereDrawTheSamePaper) {
    // The stream mixes text, a size change, a framed command, a barcode with a length byte and a
    // two-column image with 2 * 3 = 6 data bytes. Fed byte by byte, it is therefore broken inside
    // command headers as well as inside payloads.
    const Bytes bytes = Text("ab") + Bytes{0x1D, 0x21, 0x11} + Text("cd\n") + Framed({0x1B, 0x45}) +
                        Bytes{0x1D, 0x6B, 0x49, 0x04, '1', '2', '3', '4', 0x1B, 0x2A, 0x20, 0x02, 0x00,
                              0xFF, 0x00, 0xFF, 0x81, 0x81, 0x81, 0x1B, 0x4A, 0x00};
    const auto whole = RenderBytes(bytes, kModel1);
    CReceiptRenderer renderer(kModel1);
    for (const std::uint8_t b : bytes) {
        // The renderer has to keep an incomplete command from one Feed() to the next, as no call
        // here delivers more than one byte.
        renderer.Feed(std::span<const std::uint8_t>(&b, 1));
    }
    // The input must be closed before the pictures are taken, so that what is still on the open
    // paper is included.
    renderer.Finish();
    const auto split = renderer.TakePictures();
    ASSERT_EQ(split.size(), whole.size());
    EXPECT_EQ(split[0].pixels, whole[0].pixels);
}

TEST(RendererTest, UnknownBytesAreDrawnAndCounted) {
    struct Case {
        const char* name;
        const PaperGeometry& geometry;
        Bytes bytes;
        // An unrecognised command counts with all its bytes: the out-of-range alignment 1B 61 07
        // gives 3. The barcode cut short counts 1D 6B 04 '1' '2' as 5, because its closing 00 has
        // not come when the input ends.
        std::size_t unknown;
    };
    const std::vector<Case> cases = {
        {"control byte", kModel1, {'a', 0x07, 'b', 0x0A}, 1},
        {"dialect-0 code table on a dialect-1 printer", kModel1, {0x1B, 0x74, 0x33, 'a', 0x0A}, 3},
        {"dialect-1 size on a dialect-0 printer", kModel0, {0x1D, 0x21, 0x11, 'a', 0x0A}, 3},
        {"unknown escape", kModel0, {0x1B, 0x99, 'a', 0x0A}, 2},
        {"command cut short at the end", kModel1, {'a', 0x0A, 0x1D, 0x6B, 0x04, '1', '2'}, 5},
        {"alignment out of range", kModel1, {0x1B, 0x61, 0x07, 'a', 0x0A}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReceiptRenderer renderer(c.geometry);
        renderer.Feed(c.bytes);
        renderer.Finish();
        EXPECT_EQ(renderer.UnknownByteCount(), c.unknown);
        // Faults are counted per incident and not per byte: five unknown bytes of one command
        // still make one fault.
        EXPECT_EQ(renderer.Faults().size(), 1u);
        const auto pictures = renderer.TakePictures();
        ASSERT_EQ(pictures.size(), 1u);
        // The marker is grey, not ink.
        EXPECT_GT(std::count(pictures[0].pixels.begin(), pictures[0].pixels.end(), kMarkerGrey), 50);
    }
}

TEST(RendererTest, CharactersComeFromTheSelectedCodePage) {
    // 0x82 is e acute in 437 and 850, a Cyrillic letter in 866; 0xD5 is the euro sign in 858, a dotless i
    // in 850.
    const auto draw = [](std::uint8_t table, std::uint8_t byte) {
        // 1C 2E leaves kanji mode first, so that the byte under test is read as a single-byte
        // character of the table chosen by 1B 74.
        return RenderOne(Bytes{0x1C, 0x2E, 0x1B, 0x74, table, byte, 0x0A}, kModel1).pixels;
    };
    // Table 03 is 437, 02 is 850, 05 is 858 and 06 is 866. Comparing whole pictures avoids any
    // need to know the glyphs' shapes.
    EXPECT_EQ(draw(0x03, 0x82), draw(0x02, 0x82));
    EXPECT_NE(draw(0x03, 0x82), draw(0x06, 0x82));
    EXPECT_NE(draw(0x05, 0xD5), draw(0x02, 0xD5));
    // A double-byte character in kanji mode takes two cells' width.
    const PaperPicture utf8 = RenderOne(Bytes{0x1D, 0xF9, 0x38, 0x00, 0x1B, 0x40, 0x1C, 0x26, 0xE2, 0x82, 0xAC,
                                              0xC3, 0xA9, 'x', 0x0A},
                                        kModel1);
    // With a two-cell euro, x falls in the fourth cell, from column 39 on. Were the euro one cell
    // wide, x would end before 39 and the check would fail.
    EXPECT_GT(Measure(utf8).right, 2 * kCell + kCell);  // euro (two cells), e acute, x
}

// ---- raster stripes ----

/// A test image: W x H, true for black, with runs of empty columns of several lengths.
std::vector<std::vector<bool>> TestImage(int w, int h) {
    // The seed is fixed and the standard defines this generator's output, so each run draws the
    // same image.
    std::mt19937 random(7);
    std::vector<std::vector<bool>> image(static_cast<std::size_t>(h), std::vector<bool>(static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The gaps are 2, 3, 30 and 1 columns wide. That puts one just below and one exactly
            // at the three-column limit of CompressedStripe(), and the last one at the image's
            // right edge, where it joins the blank columns beyond.
            const bool gap = (x >= 10 && x < 12) || (x >= 30 && x < 33) || (x >= 50 && x < 80) || x == 99;
            image[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = !gap && random() % 3 == 0;
        }
    }
    return image;
}

/// The three bytes of column x of stripe k.
std::array<std::uint8_t, 3> Column(const std::vector<std::vector<bool>>& image, int k, int x) {
    // Dots outside the image stay 0, so a stripe may be wider or lower than the image. The image
    // needs at least one row, as its width is read from row 0.
    std::array<std::uint8_t, 3> column{};
    for (int i = 0; i < 24; ++i) {
        const int y = 24 * k + i;
        if (y < static_cast<int>(image.size()) && x < static_cast<int>(image[0].size()) &&
            image[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
            // The top dot is the highest bit of the first byte. Dot i = 9, for example, goes to
            // byte 9 / 8 = 1 as 0x80 >> 1 = 0x40.
            column[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        }
    }
    return column;
}

/// A stripe of n columns in buffered mode: ESC * m nL nH, the data, ESC J 00.
Bytes BufferedStripe(const std::vector<std::vector<bool>>& image, int k, int columns, std::uint8_t m) {
    // The column count goes out low byte first: 600 is 0x0258 and is sent as 58 02. It counts
    // columns, each of which takes three data bytes.
    Bytes out = {0x1B, 0x2A, m, static_cast<std::uint8_t>(columns & 0xFF), static_cast<std::uint8_t>(columns >> 8)};
    for (int x = 0; x < columns; ++x) {
        const auto c = Column(image, k, x);
        out.insert(out.end(), c.begin(), c.end());
    }
    // The feed of 0 prints the buffered stripe without extra paper, so that the next one joins it
    // with no white row between.
    return out + Bytes{0x1B, 0x4A, 0x00};
}

/// A stripe in direct mode with runs of three or more empty columns skipped: the columns before a run as
/// ESC * 21, then ESC $ with the number (from 1) of the next column sent.
Bytes CompressedStripe(const std::vector<std::vector<bool>>& image, int k, int columns) {
    Bytes out;
    // Columns not yet sent, including the empty run at the end; emptyRun says how many of the last
    // ones are empty.
    std::vector<std::array<std::uint8_t, 3>> pending;
    int emptyRun = 0;
    // Sends the first count columns and then clears them all, which drops the empty run behind
    // them. The count may be 0 when a stripe begins with a long run.
    const auto send = [&](std::size_t count) {
        out.insert(out.end(), {0x1B, 0x2A, 0x21, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
        for (std::size_t i = 0; i < count; ++i) {
            out.insert(out.end(), pending[i].begin(), pending[i].end());
        }
        pending.clear();
    };
    const auto position = [&](int p) {
        // Positions are capped at 640; the widest stripe built here, 624 columns, ends with
        // position 625.
        p = std::min(p, 640);
        out.insert(out.end(), {0x1B, 0x24, static_cast<std::uint8_t>(p & 0xFF), static_cast<std::uint8_t>(p >> 8)});
    };
    for (int x = 0; x < columns; ++x) {
        const auto c = Column(image, k, x);
        const bool empty = c[0] == 0 && c[1] == 0 && c[2] == 0;
        if (empty) {
            ++emptyRun;
            pending.push_back(c);
            continue;
        }
        // Only a run that is followed by ink is judged here. For empty columns 30 to 32, at x = 33
        // there are 33 columns pending and a run of 3: 30 are sent and the position becomes 34,
        // which counts from 1. A run of one or two stays pending and is sent as blank columns.
        if (emptyRun >= 3) {
            send(pending.size() - static_cast<std::size_t>(emptyRun));
            position(x + 1);
        }
        emptyRun = 0;
        pending.push_back(c);
    }
    // At the end of the stripe the trailing run is dropped whatever its length, since no ink
    // follows it.
    send(pending.size() - static_cast<std::size_t>(emptyRun));
    position(columns + 1);
    return out + Bytes{0x1B, 0x4A, 0x16};
}

/// Whether the picture shows the image at (x0, y0) and nothing else.
void ExpectImageAt(const PaperPicture& p, const std::vector<std::vector<bool>>& image, int x0, int y0) {
    // Mismatches are summed and checked once, so a shifted image gives one failure instead of
    // thousands.
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int ix = x - x0, iy = y - y0;
            const bool inside = ix >= 0 && iy >= 0 && iy < static_cast<int>(image.size()) &&
                                ix < static_cast<int>(image[0].size());
            const bool want = inside && image[static_cast<std::size_t>(iy)][static_cast<std::size_t>(ix)];
            // A dot is wrong when it is missing and also when it is ink outside the image; only
            // the value 0 counts as black here.
            wrong += (p.At(x, y) == 0) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RendererTest, RasterStripesDrawTheImageDotForDot) {
    const int w = 100, h = 60;  // three stripes, the last one partly below the image
    const auto image = TestImage(w, h);
    // Image data beyond the right edge must be cut off and not wrap: 600 columns on 584 dots here,
    // and 26 * 24 = 624 on the 608 dots of Model 0.
    const int columns = 25 * 24;  // whole blocks, wider than the 584 dots of the paper

    Bytes model1 = {0x1B, 0x7B, 0x00};
    Bytes model0 = {0x1D, 0xF9, 0x20, 0x30};
    // The added line feed moves the first stripe down to row 30, which the last check of this test
    // relies on.
    Bytes model0Offset = {0x1D, 0xF9, 0x20, 0x30, 0x0A};
    for (int k = 0; k < 3; ++k) {
        model1 = model1 + BufferedStripe(image, k, columns, 0x20);
        model0 = model0 + CompressedStripe(image, k, 26 * 24);
        // The spaces are repeated for each stripe because every stripe is a printed line of its
        // own and starts again at the left edge.
        model0Offset = model0Offset + Text("     ") + BufferedStripe(image, k, 26 * 24, 0x21);
    }
    // Upside-down printing is switched on only after the last stripe is out, so the stripes
    // already printed must stay as they are.
    model1 = model1 + Bytes{0x1B, 0x7B, 0x01};
    model0 = model0 + Bytes{0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};
    model0Offset = model0Offset + Bytes{0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};
    {
        SCOPED_TRACE("model 1 buffered");
        std::size_t unknown = 99;
        const PaperPicture p = RenderOne(model1, kModel1, &unknown);
        EXPECT_EQ(unknown, 0u);
        // Three stripes of 24 rows make 72, although the image has only 60 rows; the last 12 are
        // blank.
        EXPECT_EQ(p.height, 72);
        ExpectImageAt(p, image, 0, 0);
    }
    {
        SCOPED_TRACE("model 0 direct, compressed");
        std::size_t unknown = 99;
        const PaperPicture p = RenderOne(model0, kModel0, &unknown);
        EXPECT_EQ(unknown, 0u);
        EXPECT_EQ(p.height, 72);
        ExpectImageAt(p, image, 0, 0);
    }
    {
        SCOPED_TRACE("model 0 buffered after five spaces");
        const PaperPicture p = RenderOne(model0Offset, kModel0);
        // Five spaces of 12 dots put the image at column 60, and the leading line feed puts it at
        // row 30.
        ExpectImageAt(p, image, 5 * 12, 30);
    }
}

// ---- barcodes ----

TEST(RendererTest, EverySymbolDecodesToItsData) {
    struct Case {
        const char* name;
        const PaperGeometry& geometry;
        Bytes symbol;
        // What the symbol must read as, with the digits the printer adds. UPC-A 01234567890 gets
        // check digit 5: 3 * 20 + 25 = 85, and 5 more reach 90. UPC-E 123456 gets a leading 0 as
        // well as its check digit 5.
        std::string decoded;
    };
    // A 00 byte ends the data in this form, so the data itself cannot contain one.
    const auto zeroEnded = [](std::uint8_t m, const std::string& data) {
        return Bytes{0x1D, 0x6B, m} + Text(data) + Bytes{0x00};
    };
    // The length goes in one byte, which limits the data to 255 characters.
    const auto counted = [](std::uint8_t m, const std::string& data) {
        return Bytes{0x1D, 0x6B, m, static_cast<std::uint8_t>(data.size())} + Text(data);
    };
    const std::string pdf = "PDF417 on paper 0123456789";
    // The length covers the three bytes 30 50 30 as well as the data: 26 + 3 = 29. This first
    // command only stores the data; the one after it, with 30 51 30, prints the symbol.
    const std::uint8_t pl = static_cast<std::uint8_t>(pdf.size() + 3);
    const std::vector<Case> cases = {
        {"UPC-A", kModel1, zeroEnded(0x00, "01234567890"), "012345678905"},
        {"UPC-E", kModel1, zeroEnded(0x01, "123456"), "01234565"},
        {"EAN-13", kModel0, zeroEnded(0x02, "401234567890"), "4012345678901"},
        {"EAN-8", kModel0, zeroEnded(0x03, "1234567"), "12345670"},
        {"Code 39", kModel1, zeroEnded(0x04, "CODE 39"), "CODE 39"},
        {"Codabar", kModel1, zeroEnded(0x06, "A40156B"), "A40156B"},
        {"ITF", kModel0, counted(0x46, "1234567890"), "1234567890"},
        {"Code 93", kModel1, counted(0x48, "CODE93 X"), "CODE93 X"},
        {"Code 128", kModel1, counted(0x49, "0123456789"), "0123456789"},
        {"PDF417 dialect 1", kModel1,
         Bytes{0x1D, 0x28, 0x6B, pl, 0x00, 0x30, 0x50, 0x30} + Text(pdf) +
             Bytes{0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30},
         pdf},
        {"PDF417 dialect 0", kModel0,
         Bytes{0x1D, 0x6B, 0x80, 0x04, 0x03, 0x02, 0x00, static_cast<std::uint8_t>(pdf.size()), 0x00} + Text(pdf) +
             Bytes{0x00},
         pdf},
    };
    // Height 80, module width 2, text below the bars, centred. The alignment command must stay
    // last, as the dialect-0 branch cuts off the final three bytes.
    const Bytes settings = {0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.symbol;
        if (c.geometry.dialect == 1) {
            bytes = settings + bytes + Bytes{0x1B, 0x61, 0x00};
        } else {
            // Dialect 0 is sent the same settings without the alignment command 1B 61 01.
            bytes = Bytes(settings.begin(), settings.end() - 3) + bytes;
        }
        std::size_t unknown = 99;
        const PaperPicture p = RenderOne(bytes, c.geometry, &unknown);
        EXPECT_EQ(unknown, 0u);
        EXPECT_EQ(testing_paper::DecodeSymbol(p), c.decoded);
    }
}

TEST(RendererTest, SymbolHeightModuleAndTextPosition) {
    const auto draw = [](std::uint8_t height, std::uint8_t module, std::uint8_t text) {
        // No line feed follows the data: the barcode command prints the symbol by itself.
        return RenderOne(Bytes{0x1D, 0x68, height, 0x1D, 0x77, module, 0x1D, 0x48, text, 0x1D, 0x6B, 0x49, 0x04,
                               'A', 'B', 'C', 'D'},
                         kModel1);
    };
    const PaperPicture bare = draw(80, 2, 0);
    const Ink bars = Measure(bare);
    EXPECT_EQ(bars.top, 0);
    EXPECT_EQ(bars.Height(), 80);
    const Ink wider = Measure(draw(80, 3, 0));
    // The bars scale with the module, so the widths are as 2 to 3; multiplying crosswise avoids
    // rounding.
    EXPECT_EQ(wider.Width() * 2, bars.Width() * 3);

    const PaperPicture below = draw(80, 2, 2);
    EXPECT_GT(Measure(below, 0, 80).count, 0);  // text under the bars
    // The text must leave the bars alone: the first 80 rows hold exactly the ink of the symbol
    // without text.
    EXPECT_EQ(Measure(below, 0, 0, -1, 80).count, bars.count);
    const PaperPicture above = draw(80, 2, 1);
    EXPECT_GT(Measure(above, 0, 0, -1, 24).count, 0);
    // Text above takes the first 24 rows and pushes the bars down, so all their ink lies from row
    // 24 on.
    EXPECT_EQ(Measure(above, 0, 24).count, bars.count);
    EXPECT_EQ(Measure(draw(300 & 0xFF, 2, 0)).Height(), 44);  // the low byte of 300
}

TEST(RendererTest, SymbolTheDataCannotMakeIsAFault) {
    // EAN-13 with five digits padded with 00 bytes: the printer cannot make it and says so on the paper.
    CReceiptRenderer renderer(kModel1);
    // The digits are followed by eight 00 bytes. The first ends the data, and the ones after it
    // must not add faults of their own, as exactly one is expected below.
    renderer.Feed(Bytes{0x1D, 0x6B, 0x02, '1', '2', '3', '4', '5', 0, 0, 0, 0, 0, 0, 0, 0});
    renderer.Finish();
    ASSERT_EQ(renderer.Faults().size(), 1u);
    // The fault names the symbol type by its command byte, here 02.
    EXPECT_NE(renderer.Faults()[0].find("barcode 02"), std::string::npos);
    const auto pictures = renderer.TakePictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_GT(std::count(pictures[0].pixels.begin(), pictures[0].pixels.end(), kMarkerGrey), 50);
}

}  // namespace
}  // namespace sim
