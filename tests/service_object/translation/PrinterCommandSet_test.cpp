// Byte examples of the printer command set in both dialects, and the font state rules.
#include "service_object/translation/PrinterCommandSet.h"

#include "service_object/translation/BarcodeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace svc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Builder = std::function<int(const CPrinterCommandSet&, Bytes&)>;

// Dialect-0 framing around a body, with the code page 437 trailer.
Bytes Framed0(const Bytes& body) {
    // The frame adds 11 bytes, 4 in front and 7 behind, so a two-byte body such as 1B 46 becomes
    // 13 bytes and an empty body still gives 11. Dialect 0 does not frame every command: AlignLeft
    // is framed while AlignCenter goes out bare, so each expectation has to say which form it
    // means.
    Bytes b = {0x1D, 0xF9, 0x20, 0x30};
    b.insert(b.end(), body.begin(), body.end());
    // The last three bytes depend on the code page of the command set. In dialect 0 code page 437
    // is 1B 74 33 and 862 is 1B 74 15, so this helper fits only expectations for a set built with
    // 437.
    b.insert(b.end(), {0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33});
    return b;
}

// Joins the parts in the order given, and an empty part adds nothing. It lets an expectation mix
// bare and framed pieces: FeedAndCut in dialect 0 with one line is the single byte 0A followed by
// a framed 1B 77, 14 bytes in all.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// One row of the table: a command set is built from the dialect and code page, one builder call is
// run on it, and the bytes it appends are compared with the expected ones. The name only labels a
// failure.
struct Case {
    const char* name;
    int dialect;
    int codePage;
    // The builder receives the command set as const, so a row can call only const methods, and it
    // must pass on the method's return value because the loop checks that too.
    Builder build;
    // Holds only what the builder appends, without the marker byte that the loop puts in the
    // buffer first. An empty list means that the command sends nothing in that dialect and returns
    // 0.
    Bytes expected;
};

// Both dialects are covered row by row because a command may be framed in one, bare in the other
// or missing altogether. The rows for dialects 2 and 7 show that a number without a command table
// makes the builder append nothing instead of failing.
TEST(PrinterCommandSet, SingleCommandsInBothDialects) {
    // The barcode rows capture this string by reference, so it must outlive the table. Five digits
    // are fewer than the fixed-length symbols take, which shows the zero padding: UPC-A fills up
    // to 12 bytes with 7 zeros and EAN-13 up to 13 bytes with 8. Data that is too long is cut
    // instead, as when UPC-E keeps 6 of 8 digits and adds a zero.
    const std::u16string d5 = u"12345";
    // Several rows pin down limits. Scale packs width minus one into the high four bits and height
    // minus one into the low four: 3 and 0 give 0x20, since 0 counts as 1, and 9 and 9 are held to
    // 8 and give 0x77. LineFeeds turns -5 into one feed but 0 into none. In dialect 1 a cut first
    // sends three line feeds of its own, so FeedAndCut with 2 lines sends five. The 300 in the
    // dialect 0 drawer pulse is 0x012C and goes out low byte first, as 2C 01.
    const std::vector<Case> cases = {
        {"Initialize 1", 1, 437, [](auto& c, auto& b) { return c.Initialize(b); }, {0x1B, 0x40}},
        {"AlignLeft 1", 1, 437, [](auto& c, auto& b) { return c.AlignLeft(b); }, {0x1B, 0x61, 0x30}},
        {"AlignLeft 0", 0, 437, [](auto& c, auto& b) { return c.AlignLeft(b); }, Framed0({0x1B, 0x61, 0x30})},
        {"AlignCenter 0", 0, 437, [](auto& c, auto& b) { return c.AlignCenter(b); }, {0x1B, 0x61, 0x31}},
        {"AlignRight 1", 1, 437, [](auto& c, auto& b) { return c.AlignRight(b); }, {0x1B, 0x61, 0x32}},
        {"Bold on 0",
         0,
         437,
         [](auto& c, auto& b) { return c.Bold(b, true); },
         {0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x45, 0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}},
        {"Bold off 0", 0, 437, [](auto& c, auto& b) { return c.Bold(b, false); }, Framed0({0x1B, 0x46})},
        {"Bold on 1", 1, 437, [](auto& c, auto& b) { return c.Bold(b, true); }, {0x1B, 0x45, 0x01}},
        {"Italic 1", 1, 437, [](auto& c, auto& b) { return c.Italic(b, true); }, {}},
        {"Italic on 0", 0, 437, [](auto& c, auto& b) { return c.Italic(b, true); }, Framed0({0x1B, 0x34})},
        {"Italic off 0", 0, 437, [](auto& c, auto& b) { return c.Italic(b, false); }, Framed0({0x1B, 0x35})},
        {"Underline 1", 1, 437, [](auto& c, auto& b) { return c.Underline(b, true); }, {0x1B, 0x2D, 0x01}},
        {"Underline DBCS",
         0,
         936,
         [](auto& c, auto& b) { return c.Underline(b, false); },
         {0x1C, 0x2D, 0x00}},
        {"ReverseVideo",
         0,
         437,
         [](auto& c, auto& b) { return c.ReverseVideo(b, true); },
         {0x1D, 0x42, 0x01}},
        {"Subscript on 0", 0, 437, [](auto& c, auto& b) { return c.Subscript(b, true); },
         Framed0({0x1B, 0x53, 0x31})},
        {"Superscript on 0", 0, 437, [](auto& c, auto& b) { return c.Superscript(b, true); },
         Framed0({0x1B, 0x53, 0x30})},
        {"Superscript off 0", 0, 437, [](auto& c, auto& b) { return c.Superscript(b, false); },
         Framed0({0x1B, 0x54})},
        {"Subscript 1", 1, 437, [](auto& c, auto& b) { return c.Subscript(b, true); }, {}},
        {"Size 3 1", 1, 437, [](auto& c, auto& b) { return c.Size(b, 3); }, {0x1D, 0x21, 0x01}},
        {"Size 2 1", 1, 437, [](auto& c, auto& b) { return c.Size(b, 2); }, {0x1D, 0x21, 0x10}},
        {"Size 1 0", 0, 437, [](auto& c, auto& b) { return c.Size(b, 1); },
         Framed0({0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30})},
        {"Size 4 0", 0, 437, [](auto& c, auto& b) { return c.Size(b, 4); },
         Framed0({0x1B, 0x64, 0x31, 0x1B, 0x57, 0x31})},
        {"Size 5", 1, 437, [](auto& c, auto& b) { return c.Size(b, 5); }, {}},
        {"DoubleSize 1",
         1,
         437,
         [](auto& c, auto& b) { return c.DoubleSize(b, true, true); },
         {0x1D, 0x21, 0x11}},
        {"DoubleSize 0",
         0,
         437,
         [](auto& c, auto& b) { return c.DoubleSize(b, true, false); },
         {0x1B, 0x64, 0x30, 0x1B, 0x57, 0x31}},
        {"Scale 3,0", 1, 437, [](auto& c, auto& b) { return c.Scale(b, 3, 0); }, {0x1D, 0x21, 0x20}},
        {"Scale 9,9", 1, 437, [](auto& c, auto& b) { return c.Scale(b, 9, 9); }, {0x1D, 0x21, 0x77}},
        {"Scale 0", 0, 437, [](auto& c, auto& b) { return c.Scale(b, 2, 2); }, {}},
        {"Typeface 2 1", 1, 437, [](auto& c, auto& b) { return c.SelectTypeface(b, 2); }, {0x1B, 0x4D, 0x31}},
        {"Typeface 3", 1, 437, [](auto& c, auto& b) { return c.SelectTypeface(b, 3); }, {}},
        {"Typeface 1 0",
         0,
         437,
         [](auto& c, auto& b) { return c.SelectTypeface(b, 1); },
         {0x1D, 0xF9, 0x20, 0x31, 0x1B, 0x74, 0x33, 0x1B, 0x4D, 0x30, 0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74,
          0x33}},
        {"SelectFont small 0", 0, 437, [](auto& c, auto& b) { return c.SelectFont(b, true); },
         Framed0({0x1B, 0x0F})},
        {"SelectFont normal 0", 0, 437, [](auto& c, auto& b) { return c.SelectFont(b, false); },
         Framed0({0x12})},
        {"SelectFont small 1",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectFont(b, true); },
         {0x1B, 0x4D, 0x31}},
        {"SetEscZ 0", 0, 437, [](auto& c, auto& b) { return c.SetEscZ(b, false); },
         Framed0({0x1B, 0x7A, 0x30})},
        {"SetEscZ 1", 1, 437, [](auto& c, auto& b) { return c.SetEscZ(b, true); }, {}},
        {"EscH 0", 0, 437, [](auto& c, auto& b) { return c.EscH(b); }, {0x1B, 0x48}},
        {"EscH 1", 1, 437, [](auto& c, auto& b) { return c.EscH(b); }, {}},
        {"LineFeeds 3", 1, 437, [](auto& c, auto& b) { return c.LineFeeds(b, 3); }, {0x0A, 0x0A, 0x0A}},
        {"LineFeeds -5", 0, 437, [](auto& c, auto& b) { return c.LineFeeds(b, -5); }, {0x0A}},
        {"LineFeeds 0", 0, 437, [](auto& c, auto& b) { return c.LineFeeds(b, 0); }, {}},
        {"Cut 50 1",
         1,
         437,
         [](auto& c, auto& b) { return c.Cut(b, 50); },
         {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x31}},
        {"Cut 100 1",
         1,
         437,
         [](auto& c, auto& b) { return c.Cut(b, 100); },
         {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}},
        {"Cut -1 1",
         1,
         437,
         [](auto& c, auto& b) { return c.Cut(b, -1); },
         {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}},
        {"Cut 100 0", 0, 437, [](auto& c, auto& b) { return c.Cut(b, 100); }, Framed0({0x1B, 0x77})},
        {"Cut 0 0", 0, 437, [](auto& c, auto& b) { return c.Cut(b, 0); }, Framed0({0x1B, 0x6D})},
        {"FeedAndCut 1",
         1,
         437,
         [](auto& c, auto& b) { return c.FeedAndCut(b, 2, 50); },
         {0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x31}},
        {"FeedAndCut 0", 0, 437, [](auto& c, auto& b) { return c.FeedAndCut(b, 1, -1); },
         Cat({{0x0A}, Framed0({0x1B, 0x77})})},
        {"CodePage 932 1",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectCodePage(b, 932); },
         {0x1D, 0xF9, 0x38, 0x01, 0x1C, 0x43, 0x01, 0x1B, 0x40, 0x1C, 0x26}},
        {"CodePage 50220 1",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectCodePage(b, 50220); },
         {0x1D, 0xF9, 0x38, 0x01, 0x1C, 0x43, 0x00, 0x1B, 0x40, 0x1C, 0x26}},
        {"CodePage 936 1",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectCodePage(b, 936); },
         {0x1D, 0xF9, 0x38, 0x32, 0x1B, 0x40, 0x1C, 0x26}},
        {"CodePage 864 1",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectCodePage(b, 864); },
         {0x1C, 0x2E, 0x1B, 0x74, 0x07}},
        {"CodePage 864 0", 0, 437, [](auto& c, auto& b) { return c.SelectCodePage(b, 864); }, {}},
        {"CodePage 862 0",
         0,
         437,
         [](auto& c, auto& b) { return c.SelectCodePage(b, 862); },
         {0x1B, 0x74, 0x15}},
        {"CodePage 932 0", 0, 437, [](auto& c, auto& b) { return c.SelectCodePage(b, 932); }, {}},
        {"CodePage 1252 1", 1, 437, [](auto& c, auto& b) { return c.SelectCodePage(b, 1252); }, {}},
        {"DoubleByte 65001",
         0,
         437,
         [](auto& c, auto& b) { return c.SelectDoubleByteCode(b, 65001); },
         {0x1D, 0xF9, 0x38, 0x00, 0x1B, 0x40}},
        {"KanjiMode off", 1, 437, [](auto& c, auto& b) { return c.KanjiMode(b, false); }, {0x1C, 0x2E}},
        {"KanjiCode 437", 1, 437, [](auto& c, auto& b) { return c.KanjiCode(b, 437); }, {}},
        {"SelectQuality 0",
         1,
         437,
         [](auto& c, auto& b) { return c.SelectQuality(b, 0); },
         {0x1D, 0xF9, 0x2D, 0x01}},
        {"SelectPaperWidth",
         0,
         437,
         [](auto& c, auto& b) { return c.SelectPaperWidth(b, 3); },
         {0x1D, 0xF9, 0x21, 0x03}},
        {"RequestStatus 1", 1, 437, [](auto& c, auto& b) { return c.RequestStatus(b); }, {0x1D, 0xF8, 0x31}},
        {"RequestStatus 0", 0, 437, [](auto& c, auto& b) { return c.RequestStatus(b); },
         Framed0({0x1D, 0xF8, 0x31})},
        {"DrawerPulse 1",
         1,
         437,
         [](auto& c, auto& b) { return c.DrawerPulse(b, true, 200, 250); },
         {0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x3C, 0x03, 0x03}},
        {"DrawerPulse 0", 0, 437, [](auto& c, auto& b) { return c.DrawerPulse(b, false, 300, 0); },
         Framed0({0x1B, 0x28, 0x41, 0x04, 0x00, 0x30, 0x2C, 0x01, 0x31})},
        {"DrawerOpen 1",
         1,
         866,
         [](auto& c, auto& b) { return c.DrawerOpen(b, 0); },
         {0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x76, 0x00, 0x1D, 0xF9, 0x1F, 0x31, 0x1C, 0x2E, 0x1B, 0x74, 0x06}},
        {"DefaultLineSpacing 1",
         1,
         437,
         [](auto& c, auto& b) { return c.DefaultLineSpacing(b); },
         {0x1B, 0x32}},
        {"DefaultLineSpacing 0", 0, 437, [](auto& c, auto& b) { return c.DefaultLineSpacing(b); }, {}},
        {"Rotate90 1", 1, 437, [](auto& c, auto& b) { return c.Rotate90(b, true); }, {0x1B, 0x56, 0x31}},
        {"Rotate90 0", 0, 437, [](auto& c, auto& b) { return c.Rotate90(b, true); }, {}},
        {"UpsideDown", 0, 437, [](auto& c, auto& b) { return c.UpsideDown(b, true); }, {0x1B, 0x7B, 0x01}},
        {"BarcodeHeight",
         0,
         437,
         [](auto& c, auto& b) { return c.BarcodeHeight(b, 80); },
         {0x1D, 0x68, 0x50}},
        {"BarcodeWidth", 1, 437, [](auto& c, auto& b) { return c.BarcodeWidth(b, 2); }, {0x1D, 0x77, 0x02}},
        {"TextBelow",
         1,
         437,
         [](auto& c, auto& b) { return c.BarcodeTextPosition(b, -13); },
         {0x1D, 0x48, 0x02}},
        {"TextNone",
         0,
         437,
         [](auto& c, auto& b) { return c.BarcodeTextPosition(b, -11); },
         {0x1D, 0x48, 0x00}},
        {"BcCenter 1",
         1,
         437,
         [](auto& c, auto& b) { return c.BarcodeAlignment(b, -2); },
         {0x1B, 0x61, 0x01}},
        {"BcCenter 0", 0, 437, [](auto& c, auto& b) { return c.BarcodeAlignment(b, -2); }, {}},
        {"BcOther 1", 1, 437, [](auto& c, auto& b) { return c.BarcodeAlignment(b, 5); }, {}},
        {"UpcA short",
         1,
         437,
         [&](auto& c, auto& b) { return c.BarcodeUpcA(b, d5); },
         {0x1D, 0x6B, 0x00, '1', '2', '3', '4', '5', 0, 0, 0, 0, 0, 0, 0}},
        {"UpcE long",
         1,
         437,
         [&](auto& c, auto& b) { return c.BarcodeUpcE(b, u"12345678"); },
         {0x1D, 0x6B, 0x01, '1', '2', '3', '4', '5', '6', 0}},
        {"Ean13 5 chars",
         1,
         437,
         [&](auto& c, auto& b) { return c.BarcodeEan13(b, d5); },
         {0x1D, 0x6B, 0x02, '1', '2', '3', '4', '5', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Ean8 long",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodeEan8(b, u"123456789"); },
         {0x1D, 0x6B, 0x03, '1', '2', '3', '4', '5', '6', '7', 0}},
        {"Code39",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodeCode39(b, u"A1"); },
         {0x1D, 0x6B, 0x04, 'A', '1', 0}},
        {"Codabar low byte",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodeCodabar(b, u"\u0141"); },
         {0x1D, 0x6B, 0x06, 0x41, 0}},
        {"Itf",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodeItf(b, u"12"); },
         {0x1D, 0x6B, 0x46, 2, '1', '2'}},
        {"Code93",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodeCode93(b, u"1"); },
         {0x1D, 0x6B, 0x48, 1, '1'}},
        {"Code128",
         1,
         437,
         [&](auto& c, auto& b) { return c.BarcodeCode128(b, u"0123456789"); },
         {0x1D, 0x6B, 0x49, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"Pdf417 1",
         1,
         437,
         [&](auto& c, auto& b) { return c.BarcodePdf417(b, u"AB"); },
         {0x1D, 0x28, 0x6B, 0x05, 0x00, 0x30, 0x50, 0x30, 'A', 'B', 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51,
          0x30}},
        {"Pdf417 0",
         0,
         437,
         [&](auto& c, auto& b) { return c.BarcodePdf417(b, u"AB"); },
         {0x1D, 0x6B, 0x80, 0x04, 0x03, 0x02, 0x00, 0x02, 0x00, 'A', 'B', 0x00}},
        {"Pdf417 other dialect", 2, 437, [&](auto& c, auto& b) { return c.BarcodePdf417(b, u"AB"); }, {}},
        {"Bold other dialect", 7, 437, [](auto& c, auto& b) { return c.Bold(b, true); }, {}},
    };
    for (const Case& c : cases) {
        // A new command set for each row keeps the rows independent of their order.
        CPrinterCommandSet set(PrinterModelInfo(c.dialect), c.codePage);
        // The buffer starts with one foreign byte because callers chain several commands into the
        // same buffer. A builder that cleared or overwrote it would lose this byte.
        Bytes out = {0xEE};  // builders append
        const int n = c.build(set, out);
        // The return value is the number of bytes appended, not the size of the buffer. For
        // AlignLeft in dialect 1 it is 3 although the buffer then holds 4 bytes.
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
        // This has to be a fatal check: the next lines read the first byte and form an iterator
        // one past it, which is undefined on an empty buffer.
        ASSERT_FALSE(out.empty()) << c.name;
        EXPECT_EQ(out[0], 0xEE) << c.name;
        // Skips the marker, so only the bytes written by the builder are compared.
        EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.expected) << c.name;
    }
}

// The length of a counted symbol travels in a single byte, so the text must be shortened to match
// what that byte can hold.
TEST(PrinterCommandSet, CountedSymbolsStopAt255Characters) {
    CPrinterCommandSet set(PrinterModelInfo(1), 437);
    Bytes out;
    // The sum is the four header bytes 1D 6B 49 and the count, then 255 characters, 259 bytes in
    // all. The other 45 characters are dropped.
    EXPECT_EQ(set.BarcodeCode128(out, std::u16string(300, u'7')), 4 + 255);
    // The count byte must agree with the data that follows. If 300 were merely reduced to its low
    // byte it would read 0x2C, or 44, and the printer would take the remaining characters as
    // further commands.
    EXPECT_EQ(out[3], 0xFF);
}

// Checks how a number of characters per line is turned into a font and a character size. The
// answer depends on the paper letter as well: in dialect 1, 42 characters are known for P and L
// but give nothing for X.
TEST(PrinterCommandSet, SelectLineChars) {
    struct LineCase {
        int dialect;
        int lineChars;
        char paper;
        // Asks for double height. In dialect 1 it sets the low four bits of the size byte, so 21
        // characters on P give 0x11 with it, and in dialect 0 it turns 1B 64 30 into 1B 64 31.
        bool high;
        Bytes expected;
    };
    // These two are complete framed commands of their own. In dialect 0 the line selection wraps
    // them in a second frame, so the trailer appears twice in the expected bytes: 32 characters on
    // ':' give 4 + 12 + 8 + 7 = 31 bytes.
    const Bytes small0 = Framed0({0x1B, 0x0F});
    const Bytes normal0 = Framed0({0x12});
    // The order of font and size is part of the expectation and changes with the paper letter: in
    // dialect 1 the ':' rows send the typeface first, the P, R and L rows the size first. A width
    // that is not known sends nothing in dialect 1, but in dialect 0 it still sends the frame with
    // nothing inside, 11 bytes.
    const std::vector<LineCase> cases = {
        {1, 32, ':', false, {0x1B, 0x4D, 0x30, 0x1D, 0x21, 0x00}},
        {1, 42, ':', true, {0x1B, 0x4D, 0x31, 0x1D, 0x21, 0x01}},
        {1, 16, ':', false, {0x1B, 0x4D, 0x30, 0x1D, 0x21, 0x10}},
        {1, 21, ':', false, {0x1B, 0x4D, 0x31, 0x1D, 0x21, 0x10}},
        {1, 56, 'P', false, {0x1D, 0x21, 0x00, 0x1B, 0x4D, 0x31}},
        {1, 21, 'P', true, {0x1D, 0x21, 0x11, 0x1B, 0x4D, 0x30}},
        {1, 28, 'R', false, {0x1D, 0x21, 0x10, 0x1B, 0x4D, 0x31}},
        {1, 42, 'L', false, {0x1D, 0x21, 0x00, 0x1B, 0x4D, 0x30}},
        {1, 48, 'L', false, {}},
        {1, 32, 'L', false, {}},
        {1, 42, 'X', false, {}},
        {0, 32, ':', false,
         Cat({{0x1D, 0xF9, 0x20, 0x30},
              normal0,
              {0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30, 0x1B, 0x48},
              {0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}})},
        {0, 50, 'L', true,
         Cat({{0x1D, 0xF9, 0x20, 0x30},
              {0x1B, 0x64, 0x31, 0x1B, 0x57, 0x30, 0x1B, 0x48},
              normal0,
              {0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}})},
        {0, 29, 'R', false,
         Cat({{0x1D, 0xF9, 0x20, 0x30},
              {0x1B, 0x64, 0x30, 0x1B, 0x57, 0x31},
              small0,
              {0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}})},
        {0, 48, 'L', false, {0x1D, 0xF9, 0x20, 0x30, 0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}},
    };
    for (const LineCase& c : cases) {
        CPrinterCommandSet set(PrinterModelInfo(c.dialect), 437);
        Bytes out;
        // The buffer starts empty here, so the returned count and the whole buffer describe the
        // same bytes.
        EXPECT_EQ(set.SelectLineChars(out, c.lineChars, c.paper, c.high), static_cast<int>(c.expected.size()))
            << c.dialect << " " << c.lineChars << c.paper;
        EXPECT_EQ(out, c.expected) << c.dialect << " " << c.lineChars << c.paper;
    }
}

// Checks the commands that are made up of several others. Their parts must come in this order,
// because a later size or font command replaces an earlier one.
TEST(PrinterCommandSet, CompositeCommands) {
    CPrinterFontState station;
    station.SetNormal();
    // Set after SetNormal, which gives nearly every field a definite value and would otherwise
    // replace it. The double width shows up below as 1D 21 10 in dialect 1 and as 1B 57 31 in
    // dialect 0.
    station.SetDoubleWide(1);
    {
        CPrinterCommandSet set(PrinterModelInfo(1), 437);
        Bytes out;
        // The sequence first turns attributes off, then applies the station's size, then selects
        // the line width. With 42 characters on P that last step sends size 0x00, so the double
        // width sent just before does not last.
        const int n = set.NormalAttributes(out, station, 42, 'P');
        // Eight commands of three bytes, 24 in all. Italic and subscript leave no trace because
        // dialect 1 has no bytes for them.
        EXPECT_EQ(out, Bytes({0x1B, 0x61, 0x30, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x42, 0x00,
                              0x1B, 0x2D, 0x00, 0x1D, 0x21, 0x10, 0x1D, 0x21, 0x00, 0x1B, 0x4D, 0x30}));
        EXPECT_EQ(n, static_cast<int>(out.size()));
        // The builders append, so without this the 24 bytes above would stand in front of the
        // initial commands.
        out.clear();
        set.InitialCommands(out);
        // The 1C 2E 1B 74 03 in the middle is the code page 437 selection of dialect 1, followed
        // by left alignment and the normal typeface. A set made for another code page would differ
        // there.
        EXPECT_EQ(out, Bytes({0x1D, 0xF9, 0x20, 0x31, 0x1C, 0x2E, 0x1B, 0x74, 0x03, 0x1B, 0x61, 0x30, 0x1B,
                              0x4D, 0x30}));
    }
    {
        CPrinterCommandSet set(PrinterModelInfo(0), 437);
        Bytes out;
        // 48 characters on L are not a known width, so the sequence ends with an empty frame and
        // the station's double width stays in force, unlike the dialect 1 case above.
        set.NormalAttributes(out, station, 48, 'L');
        // The framed 1B 54 occurs twice because subscript and superscript are each switched off
        // and share the same off command here. Reverse video, underline and the double size go out
        // without a frame.
        const Bytes expected = Cat({Framed0({0x1B, 0x61, 0x30}),
                                    Framed0({0x1B, 0x46}),
                                    Framed0({0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30}),
                                    Framed0({0x1B, 0x35}),
                                    {0x1D, 0x42, 0x00},
                                    Framed0({0x1B, 0x54}),
                                    Framed0({0x1B, 0x54}),
                                    {0x1B, 0x2D, 0x00},
                                    {0x1B, 0x64, 0x30, 0x1B, 0x57, 0x31},
                                    Framed0({})});
        EXPECT_EQ(out, expected);
        out.clear();
        set.InitialCommands(out);
        // The first piece opens a frame and resets the printer but carries no trailer of its own.
        // The last two pieces together are the bytes that SelectTypeface sends for typeface 1.
        const Bytes init = Cat({{0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x40},
                                Framed0({0x1B, 0x61, 0x30}),
                                Framed0({0x1B, 0x7A, 0x30}),
                                {0x1D, 0xF9, 0x20, 0x31, 0x1B, 0x74, 0x33, 0x1B, 0x4D, 0x30},
                                {0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33}});
        EXPECT_EQ(out, init);
    }
    // The constructor with a single number takes it as the code page, not as the model, and the
    // model is then 0.
    CPrinterCommandSet drawer(437);
    EXPECT_EQ(drawer.GetModel().model, 0);
}

TEST(PrinterCommandSet, ServicesAndUnits) {
    for (int cp : {932, 936, 950, 50220, 65001})
        EXPECT_TRUE(CPrinterCommandSet::IsDoubleByteCodePage(cp)) << cp;
    // 50222 is refused although 50220 is accepted, so the test goes by listed numbers and not by a
    // range.
    for (int cp : {437, 864, 50222, 0}) EXPECT_FALSE(CPrinterCommandSet::IsDoubleByteCodePage(cp)) << cp;
    // Bits are counted from 0 at the low end, so bit 7 is the value 0x80.
    EXPECT_TRUE(CPrinterCommandSet::IsBitSet(0x80, 7));
    EXPECT_FALSE(CPrinterCommandSet::IsBitSet(0x7F, 7));
    EXPECT_TRUE(CPrinterCommandSet::IsBitSet(0x01, 0));
    // Positions outside the byte, 8 and -1, answer false. A shift by a negative count would be
    // undefined, so the position must be checked before it is used.
    EXPECT_FALSE(CPrinterCommandSet::IsBitSet(0xFF, 8));
    EXPECT_FALSE(CPrinterCommandSet::IsBitSet(0xFF, -1));

    // One conversion to dots: the value is in the unit chosen by the mode. Mode 1 is dots already,
    // and an unknown mode such as 9 gives 0.
    struct UnitCase {
        double value;
        long mode;
        long dots;
    };
    // Results are rounded to the nearest dot: 0.5 in mode 1 becomes 1, while -3 in mode 4 is -0.24
    // dots and becomes 0. The mode 4 factor is 0.08, so 7200 gives 576.
    const UnitCase toDots[] = {{576, 1, 576}, {7200, 4, 576}, {1440, 2, 203}, {100, 3, 20},
                               {1000, 9, 0},  {0.5, 1, 1},    {-3, 4, 0}};
    for (const UnitCase& c : toDots)
        EXPECT_EQ(CPrinterCommandSet::ToDots(c.value, c.mode), c.dots) << c.value;
    EXPECT_EQ(CPrinterCommandSet::FromDots(576, 4), 7200);
    EXPECT_EQ(CPrinterCommandSet::FromDots(576, 1), 576);
    // At 203 dots to 1440 units, 24 dots are 24 * 1440 / 203 = 170.2, rounded to 170.
    EXPECT_EQ(CPrinterCommandSet::FromDots(24, 2), 170);
    EXPECT_EQ(CPrinterCommandSet::FromDots(24, 0), 0);
    // Eight dots to the millimetre, 72 * 8 = 576.
    EXPECT_EQ(CPrinterCommandSet::MillimetresToDots(72), 576);

    // Values beyond the range of long clamp to its ends; NaN gives 0.
    constexpr long kMax = std::numeric_limits<long>::max();
    constexpr long kMin = std::numeric_limits<long>::min();
    constexpr double kHuge = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Mode 1 is included although it does not scale, since its value must still be brought into
    // the range of long.
    for (long mode : {1, 2, 3, 4}) {
        // Where long has 64 bits, its maximum has no exact double and rounds up to 2^63, one more
        // than long can hold. Converting that back without a limit would be undefined, so even
        // this value has to be clamped.
        EXPECT_EQ(CPrinterCommandSet::FromDots(static_cast<double>(kMax), mode), kMax) << mode;
        EXPECT_EQ(CPrinterCommandSet::FromDots(kHuge, mode), kMax) << mode;
        EXPECT_EQ(CPrinterCommandSet::FromDots(-kInf, mode), kMin) << mode;
        EXPECT_EQ(CPrinterCommandSet::ToDots(kInf, mode), kMax) << mode;
        EXPECT_EQ(CPrinterCommandSet::ToDots(-kHuge, mode), kMin) << mode;
        // NaN compares false with both ends of the range, so clamping by comparison does not catch
        // it and it needs a case of its own.
        EXPECT_EQ(CPrinterCommandSet::ToDots(std::nan(""), mode), 0) << mode;
    }
    // At eight dots to the millimetre the product exceeds the range of double and becomes
    // infinity, so the limit must hold for that as well.
    EXPECT_EQ(CPrinterCommandSet::MillimetresToDots(kHuge), kMax);
}

// Checks the rule behind the font state: -1 means that a field was never set, and the readers turn
// that into a usable value.
TEST(PrinterFontState, FieldsNormalMergeAndReaders) {
    CPrinterFontState fresh;
    for (int f = 0; f < CPrinterFontState::kFieldCount; ++f)
        EXPECT_EQ(fresh.Get(static_cast<CPrinterFontState::Field>(f)), -1);
    // Get reports the raw -1 while the scale readers answer 1, so callers can compute with the
    // result without testing for unset fields.
    EXPECT_EQ(fresh.GetHorizontalScale(), 1);
    EXPECT_EQ(fresh.GetVerticalScale(), 1);
    EXPECT_FALSE(fresh.IsSmallFont());
    EXPECT_FALSE(fresh.IsDoubleHigh());

    CPrinterFontState normal;
    // Raised first so that the check shows SetNormal replacing a value already there and not just
    // filling in unset fields.
    normal.SetSmallFont(1);
    normal.SetNormal();
    // Indexed by the numeric value of Field, so the order must follow the enumeration and a new
    // field needs an entry here. Field 9 stays at -1: SetNormal does not give every field a value.
    const int expected[] = {0, 0, 1, 0, 0, 0, 0, 0, 0, -1, 1, 1};
    for (int f = 0; f < CPrinterFontState::kFieldCount; ++f)
        EXPECT_EQ(normal.Get(static_cast<CPrinterFontState::Field>(f)), expected[f]) << f;

    // Only bold and the horizontal scale are set, the other fields stay at -1. This is the form of
    // a partial change that Merge lays over a complete state.
    CPrinterFontState change;
    change.SetBold(1);
    change.SetHorizontalScale(4);
    CPrinterFontState station = normal;
    station.Merge(change);
    EXPECT_EQ(station.GetBold(), 1);
    EXPECT_EQ(station.GetHorizontalScale(), 4);
    EXPECT_EQ(station.GetTypeface(), 1);  // -1 in change keeps the station value

    CPrinterFontState copy;
    // Unlike Merge, the copy has to match in every field, including one that is still -1 in the
    // source.
    copy.CopyFrom(station);
    EXPECT_EQ(copy, station);

    CPrinterFontState script;
    // A script setting alone makes the font count as small, although SetSmallFont was not called
    // on this state.
    script.SetScript(1);
    EXPECT_TRUE(script.IsSmallFont());
    // With the script back at 0, this flag is the only remaining reason for a small font, which
    // shows that IsSmallFont looks at several fields and needs just one of them.
    script.Set(CPrinterFontState::kFurtherFlag, 1);
    script.SetScript(0);
    EXPECT_TRUE(script.IsSmallFont());
    script.SetDoubleHigh(2);
    EXPECT_FALSE(script.IsDoubleHigh());  // only exactly 1 counts
    script.SetDoubleWide(1);
    script.SetSmallFont(1);
    // The three size fields become 0 and not -1. The difference matters to Merge, which passes
    // over -1 but carries a 0 into the station and so really ends the size there.
    script.ClearSize();
    EXPECT_EQ(script.GetSmallFont(), 0);
    EXPECT_EQ(script.GetDoubleWide(), 0);
    EXPECT_EQ(script.GetDoubleHigh(), 0);
    // A stored 0 is read as 1, the same answer as for an unset field, so a scale can never wipe
    // out the character.
    script.SetVerticalScale(0);
    EXPECT_EQ(script.GetVerticalScale(), 1);
}

// Every field of a dialect table is what the command set sends: a dialect differing in one field sends
// something else from the builders that use it.
TEST(PrinterCommandSet, EveryFieldOfADialectIsRead) {
    // Replaces the whole list with one entry for 437 whose bytes differ from the real ones, so the
    // selection of 437 changes.
    static constexpr std::array<CCodePageCommand, 1> kOtherCodePages = {{{437, {0x1B, 0x52, 0x00}}}};
    // This pair occurs in none of the expected sequences above, so putting it in place of a
    // command must alter the output.
    const CDialectCommand marker{0xEE, 0xEF};
    // Runs the builders one after the other into one buffer, which serves as a fingerprint of the
    // dialect. A field that no call here reads cannot change the buffer, so a new field needs a
    // call that uses it as well as a row below.
    auto all = [](const CPrinterCommandSet& c, Bytes& b) {
        c.AlignLeft(b), c.Bold(b, true), c.Bold(b, false), c.Italic(b, true), c.Italic(b, false);
        c.Subscript(b, true), c.Subscript(b, false), c.Superscript(b, true), c.Superscript(b, false);
        for (int n = 1; n <= 4; ++n) c.Size(b, n);
        // The two bits of n go through the four combinations of the two flags, so each entry of
        // the doubleSize table is sent once.
        for (int n = 0; n < 4; ++n) c.DoubleSize(b, n & 2, n & 1);
        c.Scale(b, 2, 3), c.SelectTypeface(b, 1), c.SelectTypeface(b, 2), c.SelectFont(b, false);
        c.SelectFont(b, true), c.SetEscZ(b, true), c.SetEscZ(b, false), c.EscH(b), c.Cut(b, 100),
            c.Cut(b, 50);
        // Two code pages are needed: 437 is looked up in the dialect's list, while 932 depends on
        // whether the dialect selects double-byte code pages at all.
        c.SelectCodePage(b, 437), c.SelectCodePage(b, 932), c.RequestStatus(b),
            c.DrawerPulse(b, true, 300, 500);
        c.DrawerOpen(b, 3), c.DefaultLineSpacing(b), c.BarcodePdf417(b, u"AB");
        c.SelectLineChars(b, 42, 'P', false), c.InitialCommands(b);
        // The PDF417 overhead sends no bytes and only affects the length check, so the result of
        // that check is appended as a byte. The 1012 characters are chosen so that an overhead of
        // 10 gives a different result from that of dialect 1.
        b.push_back(static_cast<std::uint8_t>(
            CBarcodeBuilder::CheckData(c.GetModel(), PTR_BCS_PDF417, std::u16string(1012, u'7'))));
        return 0;
    };
    struct FieldCase {
        const char* field;
        int base;  // the dialect of this Model's row is changed
        std::function<void(CCommandDialect&)> change;
    };
    // Each row alters a single field. Base 0 is used for italic, subscript, superscript, escZ and
    // escH, whose commands send bytes in that dialect but not in dialect 1.
    const FieldCase cases[] = {
        {"alignLeft", 1, [&](CCommandDialect& d) { d.alignLeft = marker; }},
        {"boldOn", 1, [&](CCommandDialect& d) { d.boldOn = marker; }},
        {"boldOff", 1, [&](CCommandDialect& d) { d.boldOff = marker; }},
        {"italicOn", 0, [&](CCommandDialect& d) { d.italicOn = marker; }},
        {"italicOff", 0, [&](CCommandDialect& d) { d.italicOff = marker; }},
        {"subscriptOn", 0, [&](CCommandDialect& d) { d.subscriptOn = marker; }},
        {"subscriptOff", 0, [&](CCommandDialect& d) { d.subscriptOff = marker; }},
        {"superscriptOn", 0, [&](CCommandDialect& d) { d.superscriptOn = marker; }},
        {"superscriptOff", 0, [&](CCommandDialect& d) { d.superscriptOff = marker; }},
        {"size", 1, [&](CCommandDialect& d) { d.size[3] = marker; }},
        {"doubleSize", 1, [&](CCommandDialect& d) { d.doubleSize[2] = marker; }},
        {"scale", 1, [&](CCommandDialect& d) { d.scale = marker; }},
        {"typeface", 0, [&](CCommandDialect& d) { d.typeface[1] = marker; }},
        {"fontNormal", 1, [&](CCommandDialect& d) { d.fontNormal = marker; }},
        {"fontSmall", 1, [&](CCommandDialect& d) { d.fontSmall = marker; }},
        {"escZOn", 0, [&](CCommandDialect& d) { d.escZOn = marker; }},
        {"escZOff", 0, [&](CCommandDialect& d) { d.escZOff = marker; }},
        {"escH", 0, [&](CCommandDialect& d) { d.escH = marker; }},
        {"cutFull", 1, [&](CCommandDialect& d) { d.cutFull = marker; }},
        {"cutPartial", 1, [&](CCommandDialect& d) { d.cutPartial = marker; }},
        {"codePages", 1, [&](CCommandDialect& d) { d.codePages = kOtherCodePages; }},
        {"selectsDoubleByteCodePages", 1, [&](CCommandDialect& d) { d.selectsDoubleByteCodePages = false; }},
        {"requestStatus", 1, [&](CCommandDialect& d) { d.requestStatus = marker; }},
        {"drawerPulse", 1, [&](CCommandDialect& d) { d.drawerPulse = marker; }},
        {"drawerPulseTiming", 1,
         [&](CCommandDialect& d) { d.drawerPulseTiming = CCommandDialect::PulseTiming::kMilliseconds; }},
        {"drawerOpen", 1, [&](CCommandDialect& d) { d.drawerOpen = marker; }},
        {"defaultLineSpacing", 1, [&](CCommandDialect& d) { d.defaultLineSpacing = marker; }},
        {"pdf417", 1, [&](CCommandDialect& d) { d.pdf417 = CCommandDialect::Pdf417Form::kSymbolCommand; }},
        {"pdf417Overhead", 1, [&](CCommandDialect& d) { d.pdf417Overhead = 10; }},
        {"framesLineChars", 1, [&](CCommandDialect& d) { d.framesLineChars = true; }},
        {"initialMode", 1, [&](CCommandDialect& d) { d.initialMode = marker; }},
        // framesRaster: read by the raster encoder (the model tests change it).
    };
    for (const FieldCase& c : cases) {
        // A copy of the model row, so that exchanging its dialect below does not reach the next
        // case.
        CPrinterModelInfo row = PrinterModelInfo(c.base);
        // The dialect is copied as well, because the row only points to it and an edit through the
        // pointer would change the table behind it.
        CCommandDialect changed = *row.dialect;
        c.change(changed);
        Bytes before;
        all(CPrinterCommandSet(row, 437), before);
        // From here the row points to the local copy, which lives until the end of this pass,
        // longer than the command set made from it.
        row.dialect = &changed;
        Bytes after;
        all(CPrinterCommandSet(row, 437), after);
        // Shows only that the field has some effect on the output. Whether the bytes are the right
        // ones is settled by the tests above.
        EXPECT_NE(before, after) << c.field;
    }
}

}  // namespace
}  // namespace svc
