// Barcode requests without a printer: the writes of one request in both dialects and the data that a
// symbol cannot carry.
#include <gtest/gtest.h>

#include <string>

#include "service_object/base/Opos.h"
#include "service_object/translation/BarcodeBuilder.h"

namespace svc {
namespace {

using Bytes = BarcodeWrites::Bytes;

// Joins the six writes of a request in the order the expected bytes are written in: settings
// first, then the symbol, then the alignment reset. A part that Build leaves empty adds nothing.
Bytes All(const BarcodeWrites& w) {
    Bytes out;
    for (const Bytes* part :
         {&w.height, &w.moduleWidth, &w.textPosition, &w.alignment, &w.symbol, &w.alignmentReset})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

TEST(BarcodeBuilder, Code128InBothDialects) {
    // Function B form of the symbol: 1D 6B, the type 49, a count of 0x0A for the ten digits, then
    // the digits with no ending byte. Both dialects share it.
    const Bytes symbol = {0x1D, 0x6B, 0x49, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    BarcodeWrites w;
    ASSERT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(1), 437), PTR_BCS_Code128,
                                     u"0123456789", 80, PTR_BC_CENTER, PTR_BC_TEXT_BELOW, w),
              OPOS_SUCCESS);
    // The settings in order: height 80 is 0x50, module width 2, text below is 2, centred is 1. The
    // 1B 61 00 added after the symbol puts the alignment back to left, so that later printing is
    // not centred.
    Bytes expected = {0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x02, 0x1B, 0x61, 0x01};
    expected.insert(expected.end(), symbol.begin(), symbol.end());
    expected.insert(expected.end(), {0x1B, 0x61, 0x00});
    EXPECT_EQ(All(w), expected);

    // The KT5500 has no barcode alignment; a height of 300 dots goes as its low byte.
    ASSERT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(0), 437), PTR_BCS_Code128,
                                     u"0123456789", 300, PTR_BC_CENTER, PTR_BC_TEXT_NONE, w),
              OPOS_SUCCESS);
    // 300 is 0x012C, so the height byte is 0x2C. The writes object still held the first request's
    // alignment bytes; they are absent here, so Build must empty what it does not fill.
    expected = {0x1D, 0x68, 0x2C, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x00};
    expected.insert(expected.end(), symbol.begin(), symbol.end());
    EXPECT_EQ(All(w), expected);
}

TEST(BarcodeBuilder, QrCodeUsesTheTwoDimensionalCommandWhereTheModelHasIt) {
    // "Caf\u00e9": sent as UTF-8; a 21-module symbol (29 with its quiet zone) in 120 dots: 4 dots a module.
    BarcodeWrites w;
    // The last argument is the width to fill: 120 dots over 29 modules gives 4 whole dots a
    // module. The height of 300 and the text position have no write in the expected bytes.
    ASSERT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(1), 437), PTR_BCS_QRCODE, u"Caf\u00e9",
                                     300, PTR_BC_RIGHT, PTR_BC_TEXT_BELOW, w, 120),
              OPOS_SUCCESS);
    // Each 1D 28 6B command carries a two-byte length, low byte first, that counts what follows
    // it. The data command has 08 00: the three bytes 31 50 30 plus the five UTF-8 bytes of the
    // text, in which the accented letter takes two.
    const Bytes expected = {0x1B, 0x61, 0x02,                                            // alignment
                            0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00,        // model 2
                            0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,              // module size
                            0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31,              // level M
                            0x1D, 0x28, 0x6B, 0x08, 0x00, 0x31, 0x50, 0x30, 'C', 'a', 'f', 0xC3, 0xA9,
                            0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30,              // print
                            0x1B, 0x61, 0x00};
    EXPECT_EQ(All(w), expected);
    EXPECT_FALSE(CBarcodeBuilder::IsDrawn(PrinterModelInfo(1), PTR_BCS_QRCODE));
    // The KT5500 and an unknown model have no such command: the symbol is drawn.
    EXPECT_TRUE(CBarcodeBuilder::IsDrawn(PrinterModelInfo(0), PTR_BCS_QRCODE));
    EXPECT_TRUE(CBarcodeBuilder::IsDrawn(PrinterModelInfo(7), PTR_BCS_QRCODE));
    // Drawing depends on the symbology as well as on the model: Aztec is drawn even where QR has a
    // command, and PDF417 is not drawn even on model 0.
    EXPECT_TRUE(CBarcodeBuilder::IsDrawn(PrinterModelInfo(1), PTR_BCS_AZTEC));
    EXPECT_FALSE(CBarcodeBuilder::IsDrawn(PrinterModelInfo(0), PTR_BCS_PDF417));
}

TEST(BarcodeBuilder, EverySymbologyHasItsCommand) {
    struct Case {
        long symbology;
        // Just the leading bytes are compared. Types 0x46, 0x48 and 0x49 are followed by a count,
        // here 4 for "1234"; types 0 to 6 have none. PDF417 counts its three parameter bytes too:
        // 4 + 3 = 7.
        Bytes start;  // the symbol's first bytes in dialect 1
    };
    const Case cases[] = {
        {PTR_BCS_UPCA, {0x1D, 0x6B, 0x00}},
        {PTR_BCS_UPCE, {0x1D, 0x6B, 0x01}},
        {PTR_BCS_EAN13, {0x1D, 0x6B, 0x02}},
        {PTR_BCS_EAN8, {0x1D, 0x6B, 0x03}},
        {PTR_BCS_Code39, {0x1D, 0x6B, 0x04}},
        {PTR_BCS_Codabar, {0x1D, 0x6B, 0x06}},
        {PTR_BCS_ITF, {0x1D, 0x6B, 0x46, 4}},
        {PTR_BCS_Code93, {0x1D, 0x6B, 0x48, 4}},
        {PTR_BCS_Code128, {0x1D, 0x6B, 0x49, 4}},
        {PTR_BCS_PDF417, {0x1D, 0x28, 0x6B, 7, 0, 0x30, 0x50, 0x30}},
    };
    for (const Case& c : cases) {
        BarcodeWrites w;
        // The same four characters serve each symbology, so Build also accepts data shorter than a
        // full UPC-A or EAN-13 number.
        ASSERT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(1), 437), c.symbology, u"1234",
                                         50, PTR_BC_LEFT, PTR_BC_TEXT_NONE, w),
                  OPOS_SUCCESS)
            << c.symbology;
        EXPECT_EQ(Bytes(w.symbol.begin(), w.symbol.begin() + static_cast<long>(c.start.size())), c.start)
            << c.symbology;
    }
    // A symbology without a command (TF) sends the alignment and its reset only.
    BarcodeWrites w;
    // The result is still success, so a caller cannot learn from it that no symbol was made.
    EXPECT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(1), 437), PTR_BCS_TF, u"1234", 50,
                                     PTR_BC_LEFT, PTR_BC_TEXT_NONE, w),
              OPOS_SUCCESS);
    EXPECT_EQ(All(w), (Bytes{0x1B, 0x61, 0x00, 0x1B, 0x61, 0x00}));
}

TEST(BarcodeBuilder, RefusesDataTheSymbolCannotCarry) {
    struct Case {
        const char* name;
        // Used as the model number: models 0 and 1 stand for the two dialects.
        int dialect;
        long symbology;
        std::u16string data;
        long expected;
    };
    const std::u16string digits = u"0123456789";
    auto repeat = [](std::size_t n) { return std::u16string(n, u'7'); };
    // The limits come in pairs, the largest size that fits and one more. Counted symbols stop at
    // 255, the most one length byte holds. For Code 39, 1020 data bytes with three command bytes
    // and the ending zero make 1024. PDF417 takes 1008 in dialect 1 but 1014 in dialect 0, which
    // spends six bytes fewer around the data. Strings with a zero give their length, as the
    // constructor would otherwise stop at it, and are split after \0 so that the digits are not
    // read into the escape.
    const Case cases[] = {
        {"Code 128 of 255", 1, PTR_BCS_Code128, repeat(255), OPOS_SUCCESS},
        {"Code 128 of 256 (one-byte length)", 1, PTR_BCS_Code128, repeat(256), OPOS_E_ILLEGAL},
        {"Code 93 of 256", 0, PTR_BCS_Code93, repeat(256), OPOS_E_ILLEGAL},
        {"ITF of 256", 1, PTR_BCS_ITF, repeat(256), OPOS_E_ILLEGAL},
        {"Code 39 filling the buffer", 1, PTR_BCS_Code39, repeat(1020), OPOS_SUCCESS},
        {"Code 39 past the buffer", 1, PTR_BCS_Code39, repeat(1021), OPOS_E_ILLEGAL},
        {"Codabar past the buffer", 0, PTR_BCS_Codabar, repeat(1021), OPOS_E_ILLEGAL},
        {"PDF417 filling the buffer (dialect 1)", 1, PTR_BCS_PDF417, repeat(1008), OPOS_SUCCESS},
        {"PDF417 past the buffer (dialect 1)", 1, PTR_BCS_PDF417, repeat(1009), OPOS_E_ILLEGAL},
        {"PDF417 filling the buffer (dialect 0)", 0, PTR_BCS_PDF417, repeat(1014), OPOS_SUCCESS},
        {"PDF417 past the buffer (dialect 0)", 0, PTR_BCS_PDF417, repeat(1015), OPOS_E_ILLEGAL},
        {"a character past the byte range", 1, PTR_BCS_Code128, u"12\u20AC4", OPOS_E_ILLEGAL},
        {"a Latin-1 character is one byte", 1, PTR_BCS_Code128, u"12\u00E94", OPOS_SUCCESS},
        {"a zero in a zero-ended symbol", 1, PTR_BCS_Code39,
         std::u16string(u"12\0"
                        u"34",
                        5),
         OPOS_E_ILLEGAL},
        {"a zero in a counted symbol", 1, PTR_BCS_Code128,
         std::u16string(u"12\0"
                        u"34",
                        5),
         OPOS_SUCCESS},
        {"a zero in PDF417 data", 0, PTR_BCS_PDF417,
         std::u16string(u"12\0"
                        u"34",
                        5),
         OPOS_SUCCESS},
        {"UPC-A: a zero among the 11 sent", 1, PTR_BCS_UPCA,
         std::u16string(u"0123\0"
                        u"56789",
                        10),
         OPOS_E_ILLEGAL},
        {"UPC-A: a zero past them", 1, PTR_BCS_UPCA, digits + u"9" + std::u16string(1, u'\0'), OPOS_SUCCESS},
        {"EAN-13 longer than 12 keeps its length", 1, PTR_BCS_EAN13, repeat(2000), OPOS_SUCCESS},
    };
    for (const Case& c : cases) {
        // New for each row, so that the emptiness check after a refusal cannot be upset by bytes
        // of the row before.
        BarcodeWrites w;
        EXPECT_EQ(CBarcodeBuilder::Build(CPrinterCommandSet(PrinterModelInfo(c.dialect), 437), c.symbology,
                                         c.data, 80, PTR_BC_LEFT, PTR_BC_TEXT_NONE, w),
                  c.expected)
            << c.name;
        if (c.expected != OPOS_SUCCESS) {
            // A refusal leaves even the height and alignment parts empty, so a request is never
            // half sent.
            EXPECT_TRUE(All(w).empty()) << c.name;  // nothing to send
        } else {
            // Matters most for the 2000 characters of EAN-13: they are accepted, yet the symbol
            // must still fit the buffer that 1021 characters of Code 39 overrun.
            EXPECT_LE(w.symbol.size(), CBarcodeBuilder::kSymbolBufferBytes) << c.name;
        }
    }
}

}  // namespace
}  // namespace svc
