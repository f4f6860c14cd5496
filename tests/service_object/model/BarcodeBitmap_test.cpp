// Barcodes, bitmaps and logos end to end on the printer simulator: the exact bytes of PrintBarCode and its
// escape sequence in both dialects, bitmaps centred and in slices, stored bitmaps and logos, pictures that
// are not BMP files, and the refusals.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "PictureFiles.h"
#include "common/config/DeviceEntry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Joins byte runs in the order given, so an expected stream can be written as its commands, the
// symbol and the settings that follow it.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes Repeat(std::size_t times, Bytes unit) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}
// The size test has to come first: std::equal takes its length from the prefix and would read past
// the end of shorter data. Tests use this instead of equality where more bytes may follow the part
// they pin down.
bool StartsWith(const Bytes& data, const Bytes& prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The symbol command with its data: 0x0A is the number of data bytes that follow, here the ten
// digits. That count is a single byte, so a symbol can carry at most 255.
const Bytes kCode128Symbol = {0x1D, 0x6B, 0x49, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

class BarcodeBitmapTest : public testing::ModelTest {
protected:
    /// A printer for an entry of the model and paper setting, claimed and enabled; the record starts empty.
    std::unique_ptr<CCorvellePOSPrinter> ReadyPrinter(int model, int paperSetting = 5) {
        // The entry must be saved before OpenPrinter, as model and paper setting reach the printer
        // object through it. The checks here are EXPECT because the fatal ASSERT macros cannot be
        // used in a function that returns a value.
        common::PrinterEntry entry;
        entry.name = u"Printer";
        entry.model = model;
        entry.paperPrinterWidth = paperSetting;
        entry.flowCtrl = 0;
        entry.baudRate = 115200;
        entry.interfaceName = PrinterPath();
        EXPECT_TRUE(common::SavePrinterEntry(entry));
        auto printer = OpenPrinter();
        EXPECT_EQ(printer->Claim(1000), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // Whatever claiming and enabling sent is dropped here, so the exact comparisons in the
        // tests start at the first byte of the output under test.
        m_printer->ClearReceived();
        return printer;
    }

    /// Waits until the printer has had nothing new for a moment and answers what it received.
    Bytes Received() {
        // The first wait allows two seconds for output to begin. After that the loop keeps asking
        // for one byte more than it has seen, and 200 ms without growth ends it. If nothing
        // arrives the answer is empty, so a caller that relies on output has to check for it.
        std::size_t count = 0;
        m_printer->WaitForData(1, 2000ms);
        while (m_printer->WaitForData(count + 1, 200ms)) count = m_printer->DataBytes().size();
        return m_printer->DataBytes();
    }

    std::string File(const char* name) const { return (std::filesystem::path(m_dir) / name).string(); }
    std::u16string File16(const char* name) const { return platform::Utf8ToUtf16(File(name)); }

    static long Result(CCorvellePOSPrinter& printer) { return printer.GetPropertyNumber(PIDX_ResultCode); }
    static long Extended(CCorvellePOSPrinter& printer) {
        return printer.GetPropertyNumber(PIDX_ResultCodeExtended);
    }
};

TEST_F(BarcodeBitmapTest, BarcodeBytesOnBothModels) {
    struct Case {
        const char* name;
        int model;
        long height;
        long width;
        Bytes expected;
    };
    // The bytes follow the arguments: height 80 is 0x50, then the module width 2, text below as
    // 0x02, and centring as 1B 61 01. Where alignment was set, 1B 61 00 puts it back to left after
    // the symbol, so later output is not centred.
    const Case cases[] = {
        {"Model 1", 1, 80, 2,
         Concat({{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01},
                 kCode128Symbol,
                 {0x1B, 0x61, 0x00}})},
        {"Model 0: no alignment", 0, 80, 2,
         Concat({{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02}, kCode128Symbol})},
        // A height beyond the one-byte height is held at 255 dots (its low byte would print 44 dots).
        {"height 300 held at 255, width 7 as module width 2", 1, 300, 7,
         Concat({{0x1D, 0x68, 0xFF, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01},
                 kCode128Symbol,
                 {0x1B, 0x61, 0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = ReadyPrinter(c.model);
        ASSERT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, u"0123456789", PTR_BCS_Code128, c.height, c.width,
                                        PTR_BC_CENTER, PTR_BC_TEXT_BELOW),
                  OPOS_SUCCESS);
        // Full equality, not a prefix: a stray byte before or after the symbol fails the case too.
        EXPECT_EQ(Received(), c.expected);
        // The next pass saves an entry under the same name with another model and claims again, so
        // this printer is closed first.
        printer->Close();
    }
}

TEST_F(BarcodeBitmapTest, BarcodeSequenceGivesTheSameBytes) {
    auto printer = ReadyPrinter(1);
    Bytes attributes;
    printer->BuildInitSequence(attributes);
    // The 28 counts the characters after the R, from s to the closing e: s110 (4), h80 (3), w2
    // (2), a-2 (3), t-13 (4), d with ten digits (11) and e (1). The negative values are the
    // centring and text-below constants that PrintBarCode takes. Changing a parameter's length
    // means changing the count.
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"\x1b|28Rs110h80w2a-2t-13d0123456789e"), OPOS_SUCCESS);
    // The symbol's bytes match the Model 1 case of PrintBarCode; PrintNormal differs in ending
    // with the attribute bytes that BuildInitSequence gives.
    EXPECT_EQ(Received(), Concat({{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01},
                                  kCode128Symbol,
                                  {0x1B, 0x61, 0x00},
                                  attributes}));
}

TEST_F(BarcodeBitmapTest, BarcodeDataTheSymbolCannotCarryIsRefusedWithNothingSent) {
    auto printer = ReadyPrinter(1);
    // 256 characters are one more than the one-byte length can state, and the euro sign is not a
    // character Code 128 can encode.
    const std::u16string cases[] = {std::u16string(256, u'7'), u"12\u20AC4"};
    for (const std::u16string& data : cases) {
        EXPECT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, data, PTR_BCS_Code128, 80, 2, PTR_BC_CENTER,
                                        PTR_BC_TEXT_BELOW),
                  OPOS_E_ILLEGAL);
        EXPECT_EQ(Result(*printer), OPOS_E_ILLEGAL);
    }
    // In asynchronous mode too: refused before it is queued.
    printer->SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    EXPECT_EQ(printer->PrintBarCode(PTR_S_RECEIPT, std::u16string(1021, u'7'), PTR_BCS_Code39, 80, 2,
                                    PTR_BC_LEFT, PTR_BC_TEXT_NONE),
              OPOS_E_ILLEGAL);
    // The record has not been cleared since ReadyPrinter, so this one wait covers the synchronous
    // refusals above as well as the asynchronous one.
    EXPECT_FALSE(m_printer->WaitForData(1, 300ms));
}

TEST_F(BarcodeBitmapTest, NarrowBitmapIsCentredWithSpaces) {
    // Model 1 paper: 584 dots, 42 characters of 14 dots. A 200-dot black image: (584 - 200) / 2 = 192 dots,
    // 13 spaces; 25 blocks, 600 columns a stripe.
    auto printer = ReadyPrinter(1);
    const platform::Picture black = testing::MakePicture(200, 24, [](int, int) { return 0u; });
    testing::WriteFileBytes(File("black.bmp"), testing::MakeBmp(black));
    ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, File16("black.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    // A column is three bytes for 24 dots, and 0x58 0x02 is 600 columns, low byte first: 200 black
    // and 400 blank. The 24-row image fills exactly one stripe. Bytes(13, 0x20) needs its
    // parentheses, since braces would make a vector of two bytes.
    const Bytes stripe = Concat({Bytes(13, 0x20),
                                 {0x1B, 0x2A, 0x20, 0x58, 0x02},
                                 Repeat(200, {0xFF, 0xFF, 0xFF}),
                                 Bytes(400 * 3, 0x00),
                                 {0x1B, 0x4A, 0x00}});
    const Bytes data = Received();
    EXPECT_TRUE(StartsWith(data, stripe));
    // A second stripe would add more than 1800 bytes, so this bound shows that one stripe was
    // printed.
    EXPECT_LT(data.size(), stripe.size() + 32);  // then only the station's size settings
}

TEST_F(BarcodeBitmapTest, WideBitmapPrintsInTwoSlices) {
    // Model 0, paper setting 1: 576 dots. 1000 dots wide, black from column 576 on: the first slice is
    // empty, the second holds columns 576 to 999 (424 black). No offset: direct mode with compression,
    // inside the dialect's mode framing.
    auto printer = ReadyPrinter(0, 1);
    const platform::Picture picture =
        testing::MakePicture(1000, 24, [](int x, int) { return x >= 576 ? 0u : 0xFFFFFFu; });
    testing::WriteFileBytes(File("wide.bmp"), testing::MakeBmp(picture));
    ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, File16("wide.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    Bytes trailer;
    // The trailer depends on the character set, so it is built from the printer's current property
    // rather than written out here.
    CPrinterCommandSet(0, static_cast<int>(printer->GetPropertyNumber(PIDXPtr_CharacterSet)))
        .ModeTrailer(trailer);
    // The empty slice shrinks to a move to position 1 and a feed of 22 dots (0x16). The second
    // sends 424 columns (0xA8 0x01), drops its blank rest and moves to position 425 (0xA9 0x01)
    // before its feed.
    const Bytes expected = Concat({{0x1D, 0xF9, 0x20, 0x30},
                                   {0x1B, 0x24, 0x01, 0x00, 0x1B, 0x4A, 0x16},
                                   {0x1B, 0x2A, 0x21, 0xA8, 0x01},
                                   Repeat(424, {0xFF, 0xFF, 0xFF}),
                                   {0x1B, 0x24, 0xA9, 0x01, 0x1B, 0x4A, 0x16},
                                   trailer});
    EXPECT_TRUE(StartsWith(Received(), expected));
}

TEST_F(BarcodeBitmapTest, StoredBitmapsAndLogosPrintTheFile) {
    auto printer = ReadyPrinter(1);
    // A checkerboard of 8-dot squares; with 30 rows it needs a second 24-dot stripe, so the stored
    // prints are compared over more than one.
    const platform::Picture logo =
        testing::MakePicture(64, 30, [](int x, int y) { return (x / 8 + y / 8) % 2 ? 0u : 0xFFFFFFu; });
    testing::WriteFileBytes(File("logo.bmp"), testing::MakeBmp(logo));
    ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, File16("logo.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    const Bytes direct = Received();
    // This direct print is the reference for the stored ones. Were it empty, the comparisons below
    // would pass with no bitmap printed at all.
    ASSERT_FALSE(direct.empty());
    Bytes attributes;
    printer->BuildInitSequence(attributes);

    // ESC|3B after SetBitmap(3, ...): the file at 100 percent, centred.
    ASSERT_EQ(printer->SetBitmap(3, PTR_S_RECEIPT, File16("logo.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    m_printer->ClearReceived();
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"\x1b|3B"), OPOS_SUCCESS);
    EXPECT_EQ(Received(), Concat({direct, attributes}));

    // A top logo that holds a bitmap sequence prints that bitmap.
    ASSERT_EQ(printer->SetBitmap(1, PTR_S_RECEIPT, File16("logo.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    // The logo holds the sequence, not the picture, so printing it goes through two steps: tL
    // gives the logo text, whose 1B then names stored bitmap 1.
    ASSERT_EQ(printer->SetLogo(PTR_L_TOP, u"\x1b|1B"), OPOS_SUCCESS);
    m_printer->ClearReceived();
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"\x1b|tL"), OPOS_SUCCESS);
    EXPECT_EQ(Received(), Concat({direct, attributes}));

    // A bottom logo of text is sent as text, its escape characters included.
    ASSERT_EQ(printer->SetLogo(PTR_L_BOTTOM, u"\x1b|cAShop\n"), OPOS_SUCCESS);
    m_printer->ClearReceived();
    ASSERT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"\x1b|bL"), OPOS_SUCCESS);
    const Bytes text = {0x1B, '|', 'c', 'A', 'S', 'h', 'o', 'p', '\n'};
    EXPECT_TRUE(StartsWith(Received(), text));

    // A number never stored makes the whole output fail.
    m_printer->ClearReceived();
    EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, u"Text\x1b|4B"), OPOS_E_ILLEGAL);
    // Not even the word before the bad sequence may reach the printer.
    EXPECT_FALSE(m_printer->WaitForData(1, 200ms));
}

TEST_F(BarcodeBitmapTest, SetBitmapRefusals) {
    auto printer = ReadyPrinter(1);
    struct Case {
        const char* name;
        long number;
        long station;
        std::u16string file;
        long expected;
    };
    // 0 and 21 lie just outside the numbers 1 to 20. This test writes no logo.bmp, yet a bad
    // number or station answers OPOS_E_ILLEGAL, not OPOS_E_NOEXIST.
    const Case cases[] = {
        {"number 21", 21, PTR_S_RECEIPT, u"logo.bmp", OPOS_E_ILLEGAL},
        {"number 0", 0, PTR_S_RECEIPT, u"logo.bmp", OPOS_E_ILLEGAL},
        {"journal", 1, PTR_S_JOURNAL, u"logo.bmp", OPOS_E_ILLEGAL},
        {"empty name", 1, PTR_S_RECEIPT, u"", OPOS_E_NOEXIST},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printer->SetBitmap(c.number, c.station, c.file, PTR_BM_ASIS, PTR_BM_CENTER), c.expected)
            << c.name;
        EXPECT_EQ(Result(*printer), c.expected) << c.name;
    }
}

TEST_F(BarcodeBitmapTest, JpegAndPngPrintAndLeaveNoFileBehind) {
    auto printer = ReadyPrinter(1);
    const platform::Picture picture =
        testing::MakePicture(48, 48, [](int x, int y) { return (x < 24) == (y < 24) ? 0u : 0xFFFFFFu; });
    testing::WriteFileBytes(File("photo.jpg"), testing::MakeJpeg(picture));
    testing::WriteFileBytes(File("logo.png"), testing::MakePng(picture));
    // Counted after the pictures are written and before printing, so an extra file left in this
    // directory shows up in the last check.
    const auto before = std::distance(std::filesystem::directory_iterator(m_dir), {});
    for (const char* name : {"photo.jpg", "logo.png"}) {
        m_printer->ClearReceived();
        ASSERT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, File16(name), PTR_BM_ASIS, PTR_BM_LEFT), OPOS_SUCCESS)
            << name;
        const Bytes data = Received();
        // Two stripes of 600 columns with a black square in the top-left quarter.
        ASSERT_TRUE(StartsWith(data, {0x1B, 0x2A, 0x20, 0x58, 0x02})) << name;
        // Index 5 is the first data byte after the five-byte header: the top eight dots of column
        // 0, all black. Left alignment puts no spaces before the header.
        EXPECT_EQ(data[5], 0xFF) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), before);
}

TEST_F(BarcodeBitmapTest, PicturesThatCannotPrintAreRefusedWithNothingSent) {
    auto printer = ReadyPrinter(1);
    Bytes huge = testing::MakeBmp(testing::MakePicture(4, 4, [](int, int) { return 0u; }));
    // Offset 18 of a BMP file is the width field. Only the header claims 20000 dots; the pixel
    // data is still that of the 4 x 4 image.
    testing::PutLe32(huge, 18, 20000);  // a width beyond the limit
    testing::WriteFileBytes(File("huge.bmp"), huge);
    testing::WriteFileBytes(File("text.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    std::filesystem::create_directory(File("folder.bmp"));
    struct Case {
        const char* name;
        std::u16string file;
        long width;
        long expected;
        long extended;
    };
    // The names end in .bmp for the text and the folder too, so the ending alone must not decide.
    // /dev/zero never reaches an end, so it has to be refused without reading it through.
    const Case cases[] = {
        {"missing", File16("missing.bmp"), PTR_BM_ASIS, OPOS_E_NOEXIST, 0},
        {"not a picture", File16("text.bmp"), PTR_BM_ASIS, OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT},
        {"a folder", File16("folder.bmp"), PTR_BM_ASIS, OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT},
        {"a device", u"/dev/zero", PTR_BM_ASIS, OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT},
        {"beyond the size limit", File16("huge.bmp"), PTR_BM_ASIS, OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printer->PrintBitmap(PTR_S_RECEIPT, c.file, c.width, PTR_BM_LEFT), c.expected) << c.name;
        EXPECT_EQ(Extended(*printer), c.extended) << c.name;
    }
    // Nothing is cleared between the cases, so this single check holds for all of them.
    EXPECT_FALSE(m_printer->WaitForData(1, 200ms));
}

}  // namespace
}  // namespace svc
