// Conversion examples of the text output's code page selection.
#include "service_object/translation/UnicodeConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drives UTF-16 text through the converter and compares the exact bytes for the printer. A table
// runs ConvertText with a character set and a printer model; the other tests cover inputs that
// give no result and the conversions called directly. Two outcomes must stay apart: a character
// that the code page lacks still yields output, with 0x3F in its place, while an unsupported code
// page or empty text yields no value.
TEST(UnicodeConverter, ConvertTextExamples) {
    struct Case {
        const char* name;
        std::u16string text;
        int characterSet;
        int model;
        Bytes expected;
    };
    // Blanking of mode bytes applies to the text, not to the output: on model 0 the characters
    // 0x0E, 0x0F, 0x12 and 0x14 become 0x20, yet the 50220 rows still contain the 0x0E and 0x0F
    // that the conversion puts around katakana. Kanji there stand between 1B 24 42 and 1B 28 42.
    const std::vector<Case> cases = {
        {"ascii 437", u"AB", 437, 0, {0x41, 0x42}},
        {"mode byte on model 0", u"\u0012", 437, 0, {0x20}},
        {"mode byte on model 1", u"\u0012", 437, 1, {0x12}},
        {"all mode bytes", u"\u000E\u000F\u0014\u001A", 850, 0, {0x20, 0x20, 0x20, 0x1A}},
        {"unmapped is ?", u"a\u4E00b", 437, 0, {0x61, 0x3F, 0x62}},
        {"micro sign 437", u"\u00B5\u03BC", 437, 0, {0xE6, 0x3F}},
        {"controls keep their codes", u"\u001A\u001C\u007F", 866, 1, {0x1A, 0x1C, 0x7F}},
        {"euro 858", u"\u20AC", 858, 0, {0xD5}},
        {"shift-jis", u"\u65E5\uFF71", 932, 0, {0x93, 0xFA, 0xB1}},
        {"shift-jis IBM row", u"\u2170", 932, 0, {0xFA, 0x40}},
        {"gbk euro", u"\u20AC\u4E2D", 936, 0, {0x80, 0xD6, 0xD0}},
        {"big5", u"\u4E2D", 950, 0, {0xA4, 0xA4}},
        {"jis with SO/SI katakana",
         u"\u65E5\uFF71A",
         50220,
         0,
         {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x1B, 0x28, 0x42, 0x0E, 0x31, 0x0F, 0x41}},
        {"jis: katakana run between kanji",
         u"\uFF71\uFF9E\u65E5",
         50220,
         0,
         {0x0E, 0x31, 0x5E, 0x0F, 0x1B, 0x24, 0x42, 0x46, 0x7C, 0x1B, 0x28, 0x42}},
        {"jis: no JIS X 0212 or Latin-1 forms", u"\u4E02\u00A6", 50220, 0, {0x3F, 0x3F}},
        {"utf-8", u"\u00E9\u20AC", 65001, 0, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {"utf-8 lone surrogate", u"a\xD800", 65001, 0, {0x61, 0xEF, 0xBF, 0xBD}},
        {"lone surrogate in 437", u"\xDC00z", 437, 0, {0x3F, 0x7A}},
        {"surrogate pair is one character", u"\xD83D\xDE00", 936, 0, {0x3F}},
        {"embedded zero kept", std::u16string(u"A\0B", 3), 437, 0, {0x41, 0x00, 0x42}},
    };
    for (const Case& c : cases) {
        const auto got = CUnicodeConverter::ConvertText(c.text, c.characterSet, PrinterModelInfo(c.model));
        // Stops before the next line dereferences an optional without a value.
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

TEST(UnicodeConverter, FailuresGiveNone) {
    EXPECT_FALSE(CUnicodeConverter::ToCodePage(u"A", 1252).has_value());
    EXPECT_FALSE(CUnicodeConverter::ConvertText(u"A", 0, PrinterModelInfo(0)).has_value());
    EXPECT_FALSE(CUnicodeConverter::ConvertText(u"A", -5, PrinterModelInfo(1)).has_value());
    // Empty text counts as a failure, so callers get no value rather than an empty byte list.
    EXPECT_FALSE(CUnicodeConverter::ToCodePage(u"", 437).has_value());
    EXPECT_FALSE(CUnicodeConverter::ToUtf8(u"").has_value());
}

TEST(UnicodeConverter, NamedConversions) {
    EXPECT_EQ(*CUnicodeConverter::ToUtf8(u"A"), Bytes{0x41});
    EXPECT_EQ(*CUnicodeConverter::ToGbk(u"A"), Bytes{0x41});
    EXPECT_EQ(*CUnicodeConverter::ToBig5(u"A"), Bytes{0x41});
    // The yen sign becomes a question mark, not the backslash code 0x5C.
    EXPECT_EQ(*CUnicodeConverter::ToShiftJis(u"\u00A5"), Bytes{0x3F});
    const auto iso = CUnicodeConverter::ToCodePage(u"\u65E5a", 50220);
    ASSERT_TRUE(iso.has_value());
    EXPECT_EQ(*iso, Bytes({0x1B, 0x24, 0x42, 0x46, 0x7C, 0x1B, 0x28, 0x42, 0x61}));
}

}  // namespace
}  // namespace svc
