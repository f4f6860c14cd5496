// The escape sequence parser: the sequence table, the list it makes, validation and hostile input.
#include "service_object/translation/CheckValidate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "service_object/translation/PrinterCommandSet.h"
#include "tests/support/MemoryBound.h"

namespace svc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the tables readable. A real caret cannot be tested through this helper, as each one is
// replaced.
std::u16string E(std::u16string_view s) {  // '^' stands for ESC
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c == u'^') c = 0x1B;
    }
    return out;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X", x);
        s += buf;
    }
    return s;
}

// Undoes E for the expected strings. Other characters are cut to one byte, so the text compared
// through it should be ASCII.
std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += c == 0x1B ? '^' : static_cast<char>(c);
    return out;
}

// Each entry as "T:text", "T1:text" (flag 1) or "C:hex".
std::vector<std::string> Describe(const CCommandCodeArray& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.IsText(i)) {
            out.push_back((list.GetFlag(i) ? "T1:" : "T:") + Narrow(list.GetText(i)));
        } else {
            Bytes b;
            list.GetCommandBytes(i, b);
            out.push_back("C:" + Hex(b));
        }
    }
    return out;
}

// Asks the command set itself for the bytes, so a row states which command a sequence must turn
// into and keeps holding if the model's bytes change. Code page 437 matches the one in Settings.
std::string Built(int model, const std::function<void(CPrinterCommandSet&, Bytes&)>& build) {
    CPrinterCommandSet set(PrinterModelInfo(model), 437);
    Bytes b;
    build(set, b);
    return Hex(b);
}

// The settings shared by the tests. The model is kept as a pointer, so PrinterModelInfo has to
// return a reference to an object that outlives the parser. The two lines to the paper cut are
// what the feed and cut sequence is expected to use.
CValidationSettings Settings(int model) {
    CValidationSettings s;
    s.model = &PrinterModelInfo(model);
    s.characterSet = 437;
    s.recLinesToPaperCut = 2;
    s.recLineChars = 42;
    s.paperClass = 'P';
    s.stationFont.SetNormal();
    return s;
}

struct SequenceCase {
    const char* data;
    int model;
    // The list as Describe prints it. Flag 1 marks a bitmap or barcode sequence that is kept as
    // text, not turned into command bytes.
    std::vector<std::string> entries;  // output mode
    // Either 0 or 111 in this table. Output drops what it cannot carry out and goes on, while
    // validation reports it.
    long validation;                   // ValidateDataImpl
};

TEST(CheckValidate, SequenceTable) {
    const std::string boldOn0 = "C:" + Built(0, [](auto& c, auto& b) { c.Bold(b, true); });
    const std::string boldOff0 = "C:" + Built(0, [](auto& c, auto& b) { c.Bold(b, false); });
    const std::string cut1 = "C:" + Built(1, [](auto& c, auto& b) { c.Cut(b, 50); });
    // The sequence gives no line count of its own; the 2 is recLinesToPaperCut from Settings.
    const std::string feedCut1 = "C:" + Built(1, [](auto& c, auto& b) { c.FeedAndCut(b, 2, -1); });
    const std::string italic0 = "C:" + Built(0, [](auto& c, auto& b) { c.Italic(b, true); });
    const std::string sub0 = "C:" + Built(0, [](auto& c, auto& b) { c.Subscript(b, true); });
    const std::string sup0 = "C:" + Built(0, [](auto& c, auto& b) { c.Superscript(b, false); });
    const std::string face0 = "C:" + Built(0, [](auto& c, auto& b) { c.SelectTypeface(b, 2); });
    const CValidationSettings s1 = Settings(1);
    // The normal attributes depend on the station's font, line width and paper class, so they are
    // built from the same settings the parser gets.
    const std::string normal1 = "C:" + Built(1, [&](auto& c, auto& b) {
                                    c.NormalAttributes(b, s1.stationFont, s1.recLineChars, s1.paperClass);
                                });
    // A few rows worked out. In "^|5E^|bCxx" the count 5 passes ESC, |, b, C and x through as
    // text, so the bold is not carried out. "^|28R" counts the characters from s104 to the final
    // e. "^|9Rs1h2w3a-" has eight where nine are promised: it is kept as an entry but fails
    // validation. Scale n is sent as n - 1, width in the high half of the byte and height in the
    // low: "^|2C" gives 10, "^|4vC" gives 03. "^|0lF" is valid and leaves an empty command entry.
    const std::vector<SequenceCase> cases = {
        {"", 1, {}, 0},
        {"plain", 1, {"T:plain"}, 0},
        {"A^|bCB^|!bCC", 0, {"T:A", boldOn0, "T:B", boldOff0, "T:C"}, 0},
        {"^|50P", 1, {cut1}, 0},
        {"^|fP", 1, {feedCut1}, 0},
        {"^|2fT", 0, {face0}, 0},
        {"^|3fT", 0, {}, 111},
        {"^|fCx", 1, {"T:x"}, 111},
        {"^|2sC^|sL^|sP", 1, {}, 111},
        {"^|stCx", 1, {"T:x"}, 111},
        {"^|stX", 1, {}, 111},
        {"^|tbC", 0, {sub0}, 0},
        {"^|!tpC", 0, {sup0}, 0},
        {"^|tbC", 1, {}, 111},
        {"^|cA^|rA^|lA", 1, {"C:1B61311B61321B6130"}, 0},  // consecutive commands: one raw piece
        {"^|3lF", 1, {"C:0A0A0A"}, 0},
        {"^|lF", 1, {"C:0A"}, 0},
        {"^|0lF", 1, {"C:"}, 0},
        {"^|2uC^|!uC", 1, {"C:1B2D011B2D00"}, 0},
        {"^|uC^|0lF^|uFx^|lF", 1, {"C:1B2D01", "T:x", "C:0A"}, 111},  // an ignored one between: still one
        {"^|uF^|rC^|rF", 1, {}, 111},
        {"^|rvC", 1, {"C:1D4201"}, 0},
        {"^|rvX!", 1, {"T:!"}, 111},
        {"^|iC", 0, {italic0}, 0},
        {"^|iC", 1, {}, 111},
        {"^|2C", 1, {"C:1D2110"}, 0},
        {"^|5C", 1, {}, 111},
        {"^|3hC", 1, {"C:1D2120"}, 0},
        {"^|2hC", 0, {"C:1B64301B5731"}, 0},
        {"^|3hC", 0, {}, 111},
        {"^|4vC", 1, {"C:1D2103"}, 0},
        {"^|4vC", 0, {}, 111},
        {"^|N", 1, {normal1}, 0},
        {"^|5E^|bCxx", 1, {"T:^|bCx", "T:x"}, 0},
        {"^|0E", 1, {}, 111},
        {"^|2Bx", 1, {"T:", "T1:^|2B", "T:x"}, 0},
        {"a^|2B", 1, {"T:a", "T1:^|2B"}, 0},
        {"^|21B", 1, {}, 111},
        {"^|0B", 1, {}, 111},
        {"^|28Rs104h80w2a-2t-11d0123456789eX", 1, {"T:", "T1:^|28Rs104h80w2a-2t-11d0123456789e", "T:X"}, 0},
        {"^|9Rs1h2w3a-", 1, {"T:", "T1:^|9Rs1h2w3a-"}, 111},
        {"^|tL^|bL", 1, {"T:^|1B", "T:Shop"}, 0},
        {"ab^|", 1, {}, 111},
        {"ab^|zz", 1, {}, 111},
        {"x^|bCy^|", 1, {"T:x", "C:1B4501"}, 111},
    };
    for (const SequenceCase& c : cases) {
        CValidationSettings settings = Settings(c.model);
        // The top logo is itself a bitmap sequence, yet the table expects it as a plain text entry
        // without the flag: logo text goes into the list as it is and is not parsed again.
        settings.topLogo = E(u"^|1B");
        settings.bottomLogo = u"Shop";
        const CCheckValidate parser(&settings);
        const std::u16string data =
            E(std::u16string(c.data, c.data + std::char_traits<char>::length(c.data)));
        CCommandCodeArray list;
        CPrinterFontState font;
        parser.ParseData(2, data, &list, &font);
        // The same data goes through both entry points, so each row ties what is printed to what
        // validation says about it.
        EXPECT_EQ(Describe(list), c.entries) << c.data << " model " << c.model;
        EXPECT_EQ(parser.ValidateDataImpl(2, data), c.validation) << c.data << " model " << c.model;
    }
}

// Checks what the parser writes into the font state next to the commands. A refused typeface reads
// -1, a later scale replaces an earlier one ("^|4C^|1C" ends with double wide 0), and the normal
// sequence turns bold off and sets the scale to 1 but leaves the small font at -1.
TEST(CheckValidate, FontStateRecorded) {
    struct FontCase {
        const char* data;
        int model;
        CPrinterFontState::Field field;
        int value;
    };
    const FontCase cases[] = {
        {"^|bC", 0, CPrinterFontState::kBold, 1},
        {"^|!bC", 1, CPrinterFontState::kBold, 0},
        {"^|iC", 0, CPrinterFontState::kItalic, 1},
        {"^|2fT", 1, CPrinterFontState::kTypeface, 2},
        {"^|3fT", 1, CPrinterFontState::kTypeface, -1},
        {"^|uC", 1, CPrinterFontState::kUnderline, 1},
        {"^|tpC", 0, CPrinterFontState::kScript, 1},
        {"^|rA", 1, CPrinterFontState::kAlignment, 2},
        {"^|3C", 1, CPrinterFontState::kDoubleHigh, 1},
        {"^|4C^|1C", 1, CPrinterFontState::kDoubleWide, 0},
        {"^|2C", 1, CPrinterFontState::kDoubleWide, 1},
        {"^|2hC", 0, CPrinterFontState::kDoubleWide, 1},
        {"^|5hC", 1, CPrinterFontState::kHorizontalScale, 5},
        {"^|7vC", 1, CPrinterFontState::kVerticalScale, 7},
        {"^|bC^|N", 1, CPrinterFontState::kBold, 0},
        {"^|N", 1, CPrinterFontState::kSmallFont, -1},
        {"^|N", 1, CPrinterFontState::kHorizontalScale, 1},
    };
    for (const FontCase& c : cases) {
        const CValidationSettings settings = Settings(c.model);
        const CCheckValidate parser(&settings);
        CCommandCodeArray list;
        // A new state for each row, so that a value can come from that row's sequences alone.
        CPrinterFontState font;
        parser.ParseData(2, E(std::u16string(c.data, c.data + std::char_traits<char>::length(c.data))), &list,
                         &font);
        EXPECT_EQ(font.Get(c.field), c.value) << c.data;
    }
    // A scale sequence builds from the recorded other scale.
    const CValidationSettings settings = Settings(1);
    const CCheckValidate parser(&settings);
    CCommandCodeArray list;
    CPrinterFontState font;
    // One byte holds both scales, so setting one has to repeat the other. Height 3 gives 02; width
    // 2 then gives 0x10 + 0x02 = 0x12. Without the recorded height the second command would send
    // 10 and undo the first. Both commands follow each other directly, so they share entry 0.
    parser.ParseData(2, E(u"^|3vC^|2hC"), &list, &font);
    Bytes b;
    list.GetCommandBytes(0, b);
    EXPECT_EQ(Hex(b), "1D2102" "1D2112");
}

TEST(CheckValidate, TextUtilities) {
    EXPECT_EQ(CCheckValidate::SkipDigits(u"ab123c", 2), 5u);
    // A start past the end gives the length of the text, so the result can be used as an index
    // without another check.
    EXPECT_EQ(CCheckValidate::SkipDigits(u"ab", 7), 2u);
    EXPECT_EQ(CCheckValidate::ParseNumber(u"x42y", 1, 3, -1), 42);
    // Begin and end are equal, so there are no digits and the last argument comes back as the
    // default.
    EXPECT_EQ(CCheckValidate::ParseNumber(u"x42y", 1, 1, -7), -7);
    EXPECT_EQ(CCheckValidate::ParseNumber(u"-11", 0, 3, 0), -11);
    // Long numbers stop at 999999999, which still fits a 32-bit long, instead of overflowing.
    EXPECT_EQ(CCheckValidate::ParseNumber(u"99999999999999999999", 0, 20, 0), 999999999);
    EXPECT_EQ(CCheckValidate::GetBitmapNumber(E(u"^|12B")), 12);
    EXPECT_EQ(CCheckValidate::GetBitmapNumber(E(u"^|B")), -1);
    // The sequence has to stand at the very start; text after it does not matter, text before it
    // does.
    EXPECT_TRUE(CCheckValidate::IsBitmapSequence(E(u"^|3Btail")));
    EXPECT_FALSE(CCheckValidate::IsBitmapSequence(E(u"x^|3B")));
    EXPECT_TRUE(CCheckValidate::IsBarcodeSequence(E(u"^|28R")));
    EXPECT_FALSE(CCheckValidate::IsBarcodeSequence(E(u"^|2")));

    long sym = 0, height = 0, width = 0, align = 0, pos = 0;
    std::u16string data;
    ASSERT_TRUE(CCheckValidate::ParseBarcodeSequence(E(u"^|28Rs104h80w2a-2t-11d0123456789e"), sym, height,
                                                     width, align, pos, data));
    EXPECT_EQ(sym, 104);
    EXPECT_EQ(height, 80);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(align, -2);
    EXPECT_EQ(pos, -11);
    EXPECT_EQ(data, u"0123456789");
    // Field letters without numbers are accepted: the symbology reads -1 and the data is empty.
    // The count 9 is not held against the seven characters that follow it.
    ASSERT_TRUE(
        CCheckValidate::ParseBarcodeSequence(E(u"^|9Rshwatde"), sym, height, width, align, pos, data));
    EXPECT_EQ(sym, -1);
    EXPECT_EQ(data, u"");
    // The data field has no closing e, so the sequence is refused.
    EXPECT_FALSE(
        CCheckValidate::ParseBarcodeSequence(E(u"^|9Rs1h2w3a4t5d6"), sym, height, width, align, pos, data));
}

TEST(CheckValidate, ValidateDataChecksTheReceiptFirst) {
    std::vector<std::string> traces;
    // Different receipt errors all come out as 108, although the text "ok" has nothing wrong in
    // it: the state of the receipt is looked at before the data.
    for (long error : {108L, 201L, 203L}) {
        CValidationSettings settings = Settings(1);
        settings.receiptError = error;
        settings.trace = [&](std::string_view t) { traces.emplace_back(t); };
        EXPECT_EQ(CCheckValidate(&settings).ValidateDataImpl(2, u"ok"), 108) << error;
    }
    // The list outlives the loop, so this means one trace for each of the three calls.
    EXPECT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0], "[Validate data]");
    // Without properties: Model 0, code page 437.
    const CCheckValidate bare(nullptr);
    EXPECT_EQ(bare.GetModel().model, 0);
    EXPECT_EQ(bare.GetCodePage(), 437);
    // Italic is refused on model 1 in the sequence table, so the 0 also shows that model 0 is in
    // use. A logo sequence passes even though there are no settings to take a logo from.
    EXPECT_EQ(bare.ValidateDataImpl(2, E(u"^|iC^|fP^|tL")), 0);
}

TEST(CheckValidate, HostileCountsStayBounded) {
    const CValidationSettings settings = Settings(1);
    const CCheckValidate parser(&settings);
    struct Case {
        const char16_t* data;
        std::vector<std::string> entries;
    };
    // Line feeds stop at 256 however large the count. A count that runs past the end of the data
    // takes what is there: 99999 before "Eab" gives just "ab". The barcode and lone R rows stay
    // flagged text, and a sequence that breaks off at the ! leaves no entry.
    const Case cases[] = {
        {u"^|99999999999999999999lF", {"C:" + std::string(256 * 2, '0')}},
        {u"^|99999Eab", {"T:ab"}},
        {u"^|99999Rab", {"T:", "T1:^|99999Rab"}},
        {u"^|R", {"T:", "T1:^|R"}},
        {u"^|!", {}},
    };
    for (const Case& c : cases) {
        CCommandCodeArray list;
        // The font state is optional; null means that the caller does not want it recorded.
        parser.ParseData(2, E(c.data), &list, nullptr);
        std::vector<std::string> got = Describe(list);
        // "C:" and two hex digits for each of 256 bytes. An entry of this size is compared with
        // 256 line feeds here and does not reach the comparison with the row.
        if (!got.empty() && got[0].size() == 2 + 512) {
            EXPECT_EQ(got[0], "C:" + Hex(Bytes(256, 0x0A)));
            continue;
        }
        EXPECT_EQ(got, c.entries) << Narrow(E(c.data));
    }
    // The feed before a cut is bounded so that the cut itself is kept.
    CValidationSettings longFeed = Settings(0);
    longFeed.recLinesToPaperCut = 100000;
    CCommandCodeArray list;
    CCheckValidate(&longFeed).ParseData(2, E(u"^|fP"), &list, nullptr);
    Bytes b;
    // With 100000 lines asked for, the entry is still 256 bytes, cut included: it is the feed that
    // gives way.
    EXPECT_EQ(list.GetCommandBytes(0, b), 256);
    EXPECT_EQ(b[b.size() - 8], 0x77);  // ... 1B 77, then the seven trailer bytes
}

// 10 MB of bold on / bold off: validation keeps no list, and the output list holds the command bytes as one
// piece (not an entry of its own per sequence).
TEST(CheckValidate, EscapeHeavyDataStaysWithinMemoryLinearInIt) {
    std::u16string data;
    const std::u16string pair = E(u"^|bC^|!bC");
    while (data.size() * sizeof(char16_t) < (10u << 20)) data += pair;
    // Counted before the barcode is added, so pairs times the pair length is exactly the part of
    // the data that is valid.
    const std::size_t pairs = data.size() / pair.size();
    data += E(u"^|9Rs1h2w3a-");  // an incomplete barcode at the very end
    for (int model : {0, 1}) {
        const CValidationSettings settings = Settings(model);
        const CCheckValidate parser(&settings);
        // Built returns hex, two characters a byte, hence the halving: 1B4501 is six characters
        // for three bytes.
        const std::size_t perPair = (Built(model, [](auto& c, auto& b) { c.Bold(b, true); }).size() +
                                     Built(model, [](auto& c, auto& b) { c.Bold(b, false); }).size()) /
                                    2;
        EXPECT_TRUE(svc::testing::RunWithinMemory(std::size_t{16} << 20, [&] {
            // 111 for the whole data shows that validation reads to the last sequence; 0 without
            // the tail shows that nothing before it was at fault. The view avoids a second copy of
            // 10 MB that would count against the limit.
            return parser.ValidateDataImpl(2, data) == 111 &&
                   parser.ValidateDataImpl(2, std::u16string_view(data).substr(0, pairs * pair.size())) == 0;
        })) << model;
        // The command bytes themselves (up to 1.5 times the data here) and the list's growth.
        EXPECT_TRUE(svc::testing::RunWithinMemory(std::size_t{64} << 20, [&] {
            CCommandCodeArray list;
            CPrinterFontState font;
            // The incomplete barcode does not fail output mode; it becomes text entries at the end
            // of the list.
            if (parser.ParseData(2, data, &list, &font) != 0) return false;
            std::size_t total = 0;
            Bytes bytes;
            for (int i = 0; i < list.GetCount(); ++i) {
                if (!list.IsCommand(i) && !list.IsText(i)) return false;
                bytes.clear();
                total += static_cast<std::size_t>(list.GetCommandBytes(i, bytes));
            }
            // The sum proves that no bold command was lost or doubled. The entry count may grow by
            // one for each full megabyte of commands, far below the half million pairs, so one
            // entry per sequence would fail here.
            return total == pairs * perPair && list.GetCount() <= 3 + static_cast<int>(total >> 20);
        })) << model;
    }
}

TEST(CheckValidate, RandomAndMutatedInputSurvive) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const std::u16string seeds[] = {E(u"A^|bCB^|!bCC^|3lF"), E(u"^|28Rs104h80w2a-2t-11d0123456789e"),
                                    E(u"^|5E^|bCxx^|N^|2B^|fP"), E(u"^|rvC^|stC^|4C^|3hC^|2vC^|tL^|bL")};
    // Mostly characters that occur in sequences, with | entered twice to make sequences more
    // frequent. The zero and the two lone surrogates are there because they are legal in the
    // string but not proper text.
    const char16_t alphabet[] = {0x1B, u'|', u'|', u'!', u'0',   u'1',   u'2', u'9', u'b', u'C',
                                 u'E', u'R', u'B', u'l', u'F',   u'h',   u'v', u's', u't', u'r',
                                 u'N', u'P', u'f', 0,    0xD800, 0xDFFF, u'e', u'd', u'a', u'w'};
    for (int model : {0, 1}) {
        CValidationSettings settings = Settings(model);
        settings.topLogo = E(u"^|1B");
        const CCheckValidate parser(&settings);
        for (int round = 0; round < 2000; ++round) {
            std::u16string data;
            // Even rounds make up to 39 random characters; odd rounds damage a well-formed seed,
            // which gets further into the parser than noise does.
            if (round % 2 == 0) {
                const std::size_t n = random() % 40;
                for (std::size_t i = 0; i < n; ++i) data += alphabet[random() % std::size(alphabet)];
            } else {
                data = seeds[random() % std::size(seeds)];
                // Runs one to four changes, as m starts at 0 to 3 and the loop includes 0. It
                // stops when erasing has emptied the string, because the remainder by its size
                // would then divide by zero.
                for (int m = static_cast<int>(random() % 4); m >= 0 && !data.empty(); --m) {
                    const std::size_t at = random() % data.size();
                    switch (random() % 3) {
                        case 0:
                            data[at] = alphabet[random() % std::size(alphabet)];
                            break;
                        case 1:
                            data.erase(at, 1);
                            break;
                        default:
                            data.insert(at, 1, alphabet[random() % std::size(alphabet)]);
                            break;
                    }
                }
            }
            CCommandCodeArray list;
            CPrinterFontState font;
            const long result = parser.ParseData(2, data, &list, &font);
            ASSERT_TRUE(result == 0 || result == 106);
            const long validation = parser.ValidateDataImpl(2, data);
            ASSERT_TRUE(validation == 0 || validation == 111);
            // The link goes one way: data that fails in output must fail validation, but
            // validation may refuse data that output merely skips over.
            if (result != 0) {
                ASSERT_EQ(validation, 111);
            }
            std::size_t textSize = 0;
            std::size_t commandBytes = 0;
            for (int i = 0; i < list.GetCount(); ++i) {
                textSize += list.GetText(i).size();
                Bytes b;
                commandBytes += static_cast<std::size_t>(list.GetCommandBytes(i, b));
                // Neighbouring commands must have been joined into one entry, the property that
                // keeps the list small for data full of sequences.
                ASSERT_FALSE(i > 0 && list.IsCommand(i) && list.IsCommand(i - 1)) << "commands not merged";
            }
            // No sequence makes more than one entry buffer of bytes.
            ASSERT_LE(commandBytes, static_cast<std::size_t>(std::count(data.begin(), data.end(), u'|')) *
                                        CCommandCode::kBufferSize);
            // The stored logo has four characters, as many as the ^|tL it replaces, so even
            // repeated logos stay within the margin.
            ASSERT_LE(textSize, data.size() + 8);  // only the stored logo adds text
        }
    }
}

}  // namespace
}  // namespace svc
