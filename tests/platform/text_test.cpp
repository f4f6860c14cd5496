// UTF conversion, case-insensitive comparison and decimal number helpers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Text.h"

namespace {

using platform::LONG;

// Runs the text helpers over small tables of inputs, with the row's name or text in the failure
// message where a plain value would not tell the rows apart. The strict converters answer broken
// input with U+FFFD, while the WTF-8 pair carries lone surrogates through and reports malformed
// bytes as an empty optional. Comparison is checked both directly and through folded strings,
// which have to agree. The tests share no state and can run in any order.
TEST(TextTest, Utf8RoundTripKeepsEveryPlane) {
    const std::u16string samples[] = {u"",         u"COM1",        u"caf\u00e9",
                                      u"\u20ac 5", u"\U0001F600x", u"\u00df\u4e2d"};
    for (const std::u16string& s : samples) {
        EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(s)), s);
    }
    EXPECT_EQ(platform::Utf16ToUtf8(u"\u20ac"), "\xE2\x82\xAC");
    EXPECT_EQ(platform::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    };
    // One U+FFFD stands for one broken sequence, not for one byte: E2 82 before z gives a single
    // U+FFFD and z survives. C0 AF gives two, as C0 cannot start a sequence and AF is then a stray
    // continuation. The row with the zero passes its length, because construction from a plain
    // literal would stop at the zero.
    const Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xC3", u"a\uFFFD"},
        {"truncated before ASCII", "a\xE2\x82z", u"a\uFFFDz"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
        {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(TextTest, LoneSurrogatesBecomeReplacementInUtf8) {
    EXPECT_EQ(platform::Utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
    // The expected literal is split because b is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, u'\xDC00') + u"b"),
              "\xEF\xBF\xBD"
              "b");
    // Only the first D800 is alone; the second pairs with DC00 to form U+10000, which is F0 90 80
    // 80.
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string{u'\xD800', u'\xD800', u'\xDC00'}),
              "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

TEST(TextTest, Wtf8KeepsLoneSurrogatesAndRoundTrips) {
    // DC00 before D800 is the wrong order for a pair, so both must survive as separate units.
    const std::u16string texts[] = {
        u"plain",
        u"\u00e9\u20ac",
        u"\U0001F600",
        std::u16string{u'a', u'\xD800', u'b'},
        std::u16string{u'\xDC00', u'\xD800'},
        std::u16string{u'\xD800', u'\xD800', u'\xDC00'},
        std::u16string(u"a\0b", 3),
    };
    for (const std::u16string& text : texts) {
        const std::optional<std::u16string> back = platform::Wtf8ToUtf16(platform::Utf16ToWtf8(text));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, text);
    }
    // D800 takes the ordinary three-byte form: its top four bits give ED, the next six A0, the
    // last six 80.
    EXPECT_EQ(platform::Utf16ToWtf8(std::u16string{u'a', u'\xD800'}), "a\xED\xA0\x80");
}

TEST(TextTest, Wtf8DecodingRefusesMalformedBytes) {
    struct Case {
        const char* name;
        std::string in;
    };
    const Case cases[] = {
        {"stray continuation", "a\x80z"},        {"truncated at end", "a\xC3"},
        {"truncated before ASCII", "\xE2\x82z"}, {"overlong two-byte", "\xC0\xAF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"}, {"invalid lead byte", "\xFF"},
    };
    for (const Case& c : cases) EXPECT_FALSE(platform::Wtf8ToUtf16(c.in).has_value()) << c.name;
}

TEST(TextTest, CaseInsensitiveComparison) {
    struct Case {
        std::u16string a, b;
        bool equal;
    };
    // U+10400 and U+10428 differ only in their second surrogate, so folding unit by unit would
    // miss that pair.
    const Case cases[] = {
        {u"PrintNormal", u"printnormal", true},
        {u"SOSTATUSUPDATE", u"SOStatusUpdate", true},
        {u"\u00c4\u00d6\u00dc\u00c9", u"\u00e4\u00f6\u00fc\u00e9", true},  // Latin-1
        {u"\u03a3\u0391", u"\u03c3\u03b1", true},                          // Greek
        {u"\u041f\u0420\u0418", u"\u043f\u0440\u0438", true},              // Cyrillic
        {u"\U00010400", u"\U00010428", true},                              // Deseret, outside the BMP
        {u"abc", u"abd", false},
        {u"abc", u"abcd", false},
        {u"", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), c.equal) << platform::Utf16ToUtf8(c.a);
        EXPECT_EQ(platform::FoldCase(c.a) == platform::FoldCase(c.b), c.equal) << platform::Utf16ToUtf8(c.a);
    }
    EXPECT_EQ(platform::FoldCase(u"COM1:\u00c0"), u"com1:\u00e0");
    // Unfolded, 'a' (0x61) sorts after 'A' (0x41), so the negative result depends on folding.
    EXPECT_LT(platform::CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(platform::CompareNoCase(u"b", u"A"), 0);
    // A text that is a prefix of the other sorts first.
    EXPECT_LT(platform::CompareNoCase(u"ab", u"ABC"), 0);
}

TEST(TextTest, TextToLongReadsLeadingDigits) {
    struct Case {
        const char* in;
        LONG out;
    };
    // Leading white space and one sign are taken, then digits up to the first other character, so
    // "0x1F" stops after the 0. A sign without a digit right behind it gives 0. Values outside the
    // range clamp to the nearest limit instead of wrapping. The lowest value is written as
    // -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {"123", 123},
        {"  -45x", -45},
        {"+7", 7},
        {"\t\n 12 34", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"0x1F", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // The narrow and the UTF-16 overload must agree on each row.
        EXPECT_EQ(platform::TextToLong(std::string_view(c.in)), c.out) << c.in;
        EXPECT_EQ(platform::TextToLong(platform::Utf8ToUtf16(c.in)), c.out) << c.in;
    }
}

TEST(TextTest, LongToText) {
    EXPECT_EQ(platform::LongToText(0), u"0");
    EXPECT_EQ(platform::LongToText(-12), u"-12");
    EXPECT_EQ(platform::LongToText(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(platform::LongToText8(2147483647), "2147483647");
}

}  // namespace
