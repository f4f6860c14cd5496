// Picture loading: our BMP reader over every layout and a table of damaged files, the other formats through
// the image library, and the file steps (missing, folder, device, pipe).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "platform/Picture.h"

namespace {

using platform::Picture;
using platform::PictureStatus;
using svc::testing::BmpLayout;
using svc::testing::Bytes;
using svc::testing::MakeBmp;
using svc::testing::MakePicture;
using svc::testing::PutLe16;
using svc::testing::PutLe32;

// Colours keep red in the lowest byte and blue in the third, so kRed is 0x0000FF and kBlue is
// 0xFF0000. Comparing whole pixels therefore also catches swapped channels.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0xFF0000;

// 5 x 3 (odd width, so every depth has row padding), four colours, no row or column alike.
Picture Sample() {
    // The product term keeps the rows from being shifted copies of each other: the indices are 0 1
    // 2 3 0 in the first row and 2 0 2 1 3 in the second. A flipped or slipped row then shows up
    // in the comparison.
    const std::uint32_t colours[] = {kBlack, kWhite, kRed, kBlue};
    return MakePicture(5, 3, [&](int x, int y) { return colours[(x + 2 * y + (x * y) % 3) % 4]; });
}

// Writes one picture in each layout and expects the same pixels back, whatever the depth, header
// size or row order in the file.
TEST(BmpReader, ReadsEveryDepthAndRowOrder) {
    const Picture picture = Sample();
    // Holds exactly the four colours of the sample, so an indexed layout can store it without
    // loss.
    const std::vector<std::uint32_t> palette = {kBlack, kWhite, kRed, kBlue};
    struct Case {
        const char* name;
        BmpLayout layout;
    };
    // The layout values are bit depth, header size, top-down rows, bit fields, palette and the
    // used-colour count. The sizes 12, 40, 108 and 124 select the core, the usual, the V4 and the
    // V5 header.
    const Case cases[] = {
        {"24 bottom-up", {24, 40, false, false, {}, 0}},
        {"24 top-down", {24, 40, true, false, {}, 0}},
        {"32", {32, 40, false, false, {}, 0}},
        {"32 bit fields, V4 header", {32, 108, false, true, {}, 0}},
        {"32 bit fields, V5 header, top-down", {32, 124, true, true, {}, 0}},
        {"16 bit fields after the header", {16, 40, false, true, {}, 0}},
        {"8 indexed, full table", {8, 40, false, false, palette, 0}},
        {"8 indexed, biClrUsed 4", {8, 40, true, false, palette, 4}},
        {"4 indexed, biClrUsed 4", {4, 40, false, false, palette, 4}},
        {"24 core header", {24, 12, false, false, {}, 0}},
        {"8 core header (3-byte table)", {8, 12, false, false, palette, 0}},
    };
    for (const Case& c : cases) {
        BmpLayout layout = c.layout;
        // A used-colour count of 0 stands for a full table, so the palette is filled up with black
        // to 256 entries at 8 bits. Layouts that state a count of 4 keep their four entries.
        if (layout.bitCount <= 8 && layout.clrUsed == 0) layout.palette.resize(1u << layout.bitCount, kBlack);
        Picture out;
        ASSERT_EQ(platform::DecodeBmp(MakeBmp(picture, layout), out), PictureStatus::Ok) << c.name;
        EXPECT_EQ(out.width, 5) << c.name;
        EXPECT_EQ(out.height, 3) << c.name;
        EXPECT_EQ(out.pixels, picture.pixels) << c.name;
    }
}

TEST(BmpReader, OneBitAndFiveBitColours) {
    // 1 bit: 9 pixels a row, so a row spills into a second byte.
    const Picture stripes = MakePicture(9, 2, [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
    Picture out;
    // Nine pixels take two bytes, and each row is then padded to four, so the second row only
    // comes out right if the padding is skipped.
    ASSERT_EQ(platform::DecodeBmp(MakeBmp(stripes, {1, 40, false, false, {kBlack, kWhite}, 0}), out),
              PictureStatus::Ok);
    EXPECT_EQ(out.pixels, stripes.pixels);

    // 16 bits without masks: 5 bits a channel, brought back to 0..255 (31 is 255, 16 is 132).
    const Picture grey = MakePicture(2, 1, [](int x, int) { return x ? 0x848484u : kWhite; });
    ASSERT_EQ(platform::DecodeBmp(MakeBmp(grey, {16, 40, false, false, {}, 0}), out), PictureStatus::Ok);
    // 0x84 survives the trip through five bits: 132 / 8 is 16, and 16 * 255 / 31 rounds to 132.
    // Widening by a plain shift would give 128, and 248 for white.
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{kWhite, 0x848484}));
}

TEST(BmpReader, IndexPastTheColourTableIsBlack) {
    // A 4-bit file whose table holds two colours (biClrUsed 2) but whose pixels use index 3.
    Bytes file =
        MakeBmp(MakePicture(2, 1, [](int, int) { return kWhite; }), {4, 40, false, false, {kWhite, kRed}, 2});
    // The pixels start after the 14-byte file header, the 40-byte info header and two table
    // entries of 4 bytes, at offset 62. Four bits can name sixteen colours, so index 3 fits the
    // depth but not this table.
    file[14 + 40 + 8] = 0x30;  // first pixel index 3 (high nibble), second 0
    Picture out;
    ASSERT_EQ(platform::DecodeBmp(file, out), PictureStatus::Ok);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{kBlack, kWhite}));
}

// Each row spoils a good file in one way. Contradictory or missing data has to give BadFormat,
// while dimensions over the limits give TooLarge, even though those files lack the pixels as well.
TEST(BmpReader, RefusesDamagedAndLyingFiles) {
    const Picture picture = Sample();
    const Bytes good24 = MakeBmp(picture);
    const Bytes good8 = MakeBmp(picture, {8, 40, false, false, {kBlack, kWhite, kRed, kBlue}, 4});
    struct Case {
        const char* name;
        Bytes file;
        PictureStatus expected;
    };
    // Takes the file by value, so good24 and good8 stay intact and calls can be nested to change
    // two fields. The two-byte fields (signature, planes, depth) need size 2, or the write would
    // spill into the next field.
    auto patched = [](Bytes b, std::size_t at, std::uint32_t value, int size = 4) {
        if (size == 2)
            PutLe16(b, at, value);
        else
            PutLe32(b, at, value);
        return b;
    };
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    // Offsets are those of the file: 10 pixel offset, 14 header size, 18 width, 22 height, 28
    // depth, 30 compression, 46 used colours. In good8 the table spans bytes 54 to 69, so a pixel
    // offset of 58 falls inside it. A negative height means top-down rows and is judged by its
    // magnitude, 65536 for 0xFFFF0000; 0x80000000 has no positive counterpart in an int. The area
    // case, 8192 * 4097, has both sides within the limit.
    const Case cases[] = {
        {"empty", {}, PictureStatus::BadFormat},
        {"file header only", cut(good24, 14), PictureStatus::BadFormat},
        {"not BM", patched(good24, 0, 'B' | ('A' << 8), 2), PictureStatus::BadFormat},
        {"header size 20", patched(good24, 14, 20), PictureStatus::BadFormat},
        {"header size past the end", patched(good24, 14, 1000), PictureStatus::BadFormat},
        {"header cut short", cut(good24, 30), PictureStatus::BadFormat},
        {"pixels cut short", cut(good24, good24.size() - 8), PictureStatus::BadFormat},
        {"pixel offset past the end", patched(good24, 10, 0x7FFFFFF0), PictureStatus::BadFormat},
        {"pixel offset inside the colour table", patched(good8, 10, 14 + 40 + 4), PictureStatus::BadFormat},
        {"colour table cut short", cut(good8, 14 + 40 + 6), PictureStatus::BadFormat},
        {"colour count above the depth's", patched(good8, 46, 257), PictureStatus::BadFormat},
        {"colour count huge", patched(good8, 46, 0xFFFFFFFF), PictureStatus::BadFormat},
        {"colour count needs more table than the file", patched(good8, 46, 200), PictureStatus::BadFormat},
        {"depth 7", patched(good24, 28, 7, 2), PictureStatus::BadFormat},
        {"depth 0", patched(good24, 28, 0, 2), PictureStatus::BadFormat},
        {"depth 64", patched(good24, 28, 64, 2), PictureStatus::BadFormat},
        {"planes 0", patched(good24, 26, 0, 2), PictureStatus::BadFormat},
        {"run-length compression", patched(good8, 30, 1), PictureStatus::BadFormat},
        {"bit fields on 24 bits", patched(good24, 30, 3), PictureStatus::BadFormat},
        {"unknown compression", patched(good24, 30, 0x474E5089), PictureStatus::BadFormat},
        {"width 0", patched(good24, 18, 0), PictureStatus::BadFormat},
        {"width negative", patched(good24, 18, 0xFFFFFFFB), PictureStatus::BadFormat},
        {"height 0", patched(good24, 22, 0), PictureStatus::BadFormat},
        {"width beyond the side limit", patched(good24, 18, 16385), PictureStatus::TooLarge},
        {"height beyond the side limit", patched(good24, 22, 0xFFFF0000), PictureStatus::TooLarge},
        {"height of the smallest int", patched(good24, 22, 0x80000000), PictureStatus::TooLarge},
        {"sides within, area beyond", patched(patched(good24, 18, 8192), 22, 4097), PictureStatus::TooLarge},
        {"size within the limits, pixels missing", patched(patched(good24, 18, 4000), 22, 4000),
         PictureStatus::BadFormat},
    };
    for (const Case& c : cases) {
        Picture out;
        EXPECT_EQ(platform::DecodeBmp(c.file, out), c.expected) << c.name;
        // A refused file must not leave part of a picture behind for the caller.
        EXPECT_TRUE(out.pixels.empty()) << c.name;
    }
}

TEST(BmpReader, NoSingleByteDamageReadsOutsideTheFile) {
    // Every byte of the headers and the colour table set to a few telling values: each file either decodes
    // within its bounds or is refused (the sanitizer build catches a stray read).
    const Bytes good8 = MakeBmp(Sample(), {8, 40, false, false, {kBlack, kWhite, kRed, kBlue}, 4});
    // This layout adds colour masks after the header, so the same byte range damages the masks
    // here and the colour table in good8.
    const Bytes good32 = MakeBmp(Sample(), {32, 40, true, true, {}, 0});
    for (const Bytes* base : {&good8, &good32}) {
        // 14 + 40 + 16 is 70 bytes: both headers and the four table entries of good8. With five
        // values and two files that makes 700 damaged files.
        for (std::size_t at = 0; at < 14 + 40 + 16 && at < base->size(); ++at) {
            // In the top byte of a four-byte field, 0x7F makes a huge positive number and 0x80 or
            // 0xFF a negative one.
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes file = *base;
                file[at] = value;
                Picture out;
                const PictureStatus status = platform::DecodeBmp(file, out);
                // Some changes are harmless, so either status is accepted. A file that decodes
                // must still give exactly width times height pixels; the cast makes the product a
                // size_t.
                if (status == PictureStatus::Ok) {
                    EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height);
                }
            }
        }
    }
}

// Gives each loader test a fresh directory for its files, removed with all its contents
// afterwards, and a loader of its own.
class PictureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be a writable array: mkdtemp replaces the X's in place, and pattern then holds
        // the name of the directory it made.
        char pattern[] = "/tmp/trw-picture-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::unique_ptr<platform::PictureLoader> m_loader = platform::CreatePosixPictureLoader();
    std::string m_dir;
};

TEST_F(PictureLoaderTest, DecodesByContentWhateverTheName) {
    const Picture picture = Sample();
    svc::testing::WriteFileBytes(Path("logo.png"), svc::testing::MakePng(picture));
    svc::testing::WriteFileBytes(Path("logo.bmp.png"), MakeBmp(picture));  // a BMP under another name
    Picture out;
    // Both names end in .png but only one file is a PNG, so a loader that went by the extension
    // would fail on the second.
    for (const char* name : {"logo.png", "logo.bmp.png"}) {
        const platform::PictureLoadResult result = m_loader->Load(Path(name), out);
        ASSERT_EQ(result.status, PictureStatus::Ok) << name;
        EXPECT_EQ(result.systemError, 0) << name;
        EXPECT_GT(result.fileLength, 0) << name;
        EXPECT_EQ(out.pixels, picture.pixels) << name;
    }
}

TEST_F(PictureLoaderTest, PngTransparencyIsWhiteAndJpegAndGifDecode) {
    Picture out;
    // Half transparent black over white is mid grey; fully transparent is white.
    const Bytes png = svc::testing::MakePng(MakePicture(2, 1, [](int, int) { return kBlack; }), {128, 0});
    ASSERT_EQ(m_loader->Decode(png, out), PictureStatus::Ok);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0x7F7F7F, kWhite}));
    // An empty data chunk before the data holds nothing of the image.
    Bytes emptyChunkFirst = png;
    const std::string idat = "IDAT";
    // Finds the chunk's type name. The chunk itself begins four bytes earlier with its length,
    // hence the insertion at data - 4.
    const auto data = std::search(emptyChunkFirst.begin(), emptyChunkFirst.end(), idat.begin(), idat.end());
    ASSERT_NE(data, emptyChunkFirst.end());
    // A whole chunk: length 0, the type, no data, then the four check bytes.
    const Bytes emptyChunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    emptyChunkFirst.insert(data - 4, emptyChunk.begin(), emptyChunk.end());
    ASSERT_EQ(m_loader->Decode(emptyChunkFirst, out), PictureStatus::Ok);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0x7F7F7F, kWhite}));

    // The edge at x = 8 falls on a border between 8 x 8 blocks, and the columns read below, 2 and
    // 13, keep clear of it.
    ASSERT_EQ(m_loader->Decode(svc::testing::MakeJpeg(
                                   MakePicture(16, 16, [](int x, int) { return x < 8 ? kBlack : kWhite; })),
                               out),
              PictureStatus::Ok);
    ASSERT_EQ(out.width, 16);
    // The picture is grey, so the lowest channel stands for all three. Both limits allow a
    // deviation of 31, from 0 here and from 255 in the next check.
    EXPECT_LT(out.At(2, 5) & 0xFF, 32u);    // lossy, but black stays dark
    EXPECT_GT(out.At(13, 5) & 0xFF, 223u);  // and white light

    // Out is reused from the 16 x 16 picture, so decoding has to replace the old pixels and not
    // add to them.
    ASSERT_EQ(m_loader->Decode(svc::testing::MakeBlackPixelGif(), out), PictureStatus::Ok);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{kBlack}));
}

TEST_F(PictureLoaderTest, RefusesWhatIsNotAPictureWeRead) {
    const Bytes png = svc::testing::MakePng(Sample());
    Bytes hugePng = png;  // the header's width (bytes 16..19, big-endian) set beyond the side limit
    // The bytes read 0x00010000, a width of 65536. The header's check value is not updated, so
    // TooLarge requires the size to be judged without relying on that check.
    hugePng[16] = 0x00, hugePng[17] = 0x01, hugePng[18] = 0x00, hugePng[19] = 0x00;
    Bytes zeroPng = png;
    zeroPng[16] = zeroPng[17] = zeroPng[18] = zeroPng[19] = 0;
    Bytes cutPng = png;
    // The signature takes 8 bytes and the header chunk 25, so the cut at 40 falls seven bytes into
    // the next chunk.
    cutPng.resize(40);
    // The header, then an empty data chunk whose check value is cut off: nothing of the image.
    const Bytes emptyDataCut = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0, 5, 0, 0, 0, 3, 8, 6, 0, 0, 0, 0x67, 0, 0, 0, 0, 0, 0, 0,
                                'I', 'D', 'A', 'T', 0x7C, 0x82};
    const Bytes tga = {0, 0, 2, 0, 0, 0,  0, 0, 0, 0, 0,
                       0, 1, 0, 1, 0, 24, 0, 0, 0, 0};  // a format we do not take
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    // A Huffman table segment declaring 16 x 17 = 272 codes, more than a table holds: once before the frame
    // (where the header walk meets it) and once between the scan and the end of the image.
    Bytes tooManyCodes = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    // Each of the 16 code lengths claims 0x11 = 17 codes. The segment length 0x13 = 19 covers only
    // itself, the table id and these counts, so no code values follow.
    tooManyCodes.insert(tooManyCodes.end(), 16, 0x11);
    const Bytes jpeg = svc::testing::MakeJpeg(Sample());
    Bytes earlyTable = jpeg;
    // The first two bytes are the start-of-image marker, which has to stay in front.
    earlyTable.insert(earlyTable.begin() + 2, tooManyCodes.begin(), tooManyCodes.end());
    Bytes lateTable = jpeg;
    // The last two bytes are the end-of-image marker, so the segment lands just before it.
    lateTable.insert(lateTable.end() - 2, tooManyCodes.begin(), tooManyCodes.end());
    struct Case {
        const char* name;
        // Refers to the local byte vectors above, which outlive the table, so none of them is
        // copied.
        const Bytes& bytes;
        PictureStatus expected;
    };
    const Case cases[] = {
        {"PNG beyond the side limit", hugePng, PictureStatus::TooLarge},
        {"PNG of width 0", zeroPng, PictureStatus::BadFormat},
        {"PNG cut short", cutPng, PictureStatus::BadFormat},
        {"PNG ending in an empty data chunk cut short", emptyDataCut, PictureStatus::BadFormat},
        {"TGA", tga, PictureStatus::BadFormat},
        {"text", text, PictureStatus::BadFormat},
        {"JPEG with an oversized Huffman table before the frame", earlyTable, PictureStatus::BadFormat},
        {"JPEG with an oversized Huffman table after the scan", lateTable, PictureStatus::BadFormat},
    };
    for (const Case& c : cases) {
        Picture out;
        EXPECT_EQ(m_loader->Decode(c.bytes, out), c.expected) << c.name;
        EXPECT_TRUE(out.pixels.empty()) << c.name;
    }
}

// Covers the steps before decoding: each path has to give both the picture status and the Windows
// error code that goes with it.
TEST_F(PictureLoaderTest, FileStepsAnswerWithoutHanging) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);  // nobody writes: a blocking open would hang
    svc::testing::WriteFileBytes(Path("empty.bmp"), {});
    svc::testing::WriteFileBytes(Path("plain"), {1, 2, 3});
    struct Case {
        std::string path;
        PictureStatus status;
        long systemError;
    };
    // A missing file and a missing folder give the same error, but a path that runs through a
    // plain file gives ERROR_PATH_NOT_FOUND. Whatever is not a regular file (folder, device, pipe)
    // is Unreadable with ERROR_ACCESS_DENIED. The last two files can be read and fail on their
    // content alone, so their system error is 0.
    const Case cases[] = {
        {Path("missing.bmp"), PictureStatus::NotFound, platform::ERROR_FILE_NOT_FOUND},
        {Path("missing/in/a/folder.bmp"), PictureStatus::NotFound, platform::ERROR_FILE_NOT_FOUND},
        {Path("plain") + "/below.bmp", PictureStatus::NotFound, platform::ERROR_PATH_NOT_FOUND},
        {m_dir, PictureStatus::Unreadable, platform::ERROR_ACCESS_DENIED},
        {"/dev/null", PictureStatus::Unreadable, platform::ERROR_ACCESS_DENIED},
        {Path("pipe"), PictureStatus::Unreadable, platform::ERROR_ACCESS_DENIED},
        {Path("empty.bmp"), PictureStatus::BadFormat, 0},
        {Path("plain"), PictureStatus::BadFormat, 0},
    };
    for (const Case& c : cases) {
        Picture out;
        const platform::PictureLoadResult result = m_loader->Load(c.path, out);
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.systemError, c.systemError) << c.path;
    }
}

}  // namespace
