// Tests of the text normalisation applied to printed texts.
#include "service_object/model/TextNormalization.h"

#include <gtest/gtest.h>

namespace svc {
namespace {

// Passes each row's input through NormalizeText and compares the whole result, so the rows also
// fix how the rules combine: carriage returns do not break up a run of feeds, and blank lines go
// at the ends but can stay inside.
TEST(TextNormalizationTest, Cases) {
    struct Case {
        const char* name;
        const char16_t* in;
        const char16_t* out;
    };
    // Runs of three feeds shrink in one pass, without a second look at the result: five feeds
    // leave 1 + 2 = 3, which stay, while six are two runs and leave 2.
    const Case kCases[] = {
        {"single line feed kept", u"\n", u"\n"},
        {"single character kept", u" ", u" "},
        {"two line feeds print nothing", u"\n\n", u""},
        {"only blank lines", u" \n\t\n  \n", u""},
        {"trailing blank line dropped", u"Total\n\n", u"Total\n"},
        {"leading blank lines dropped", u"\n\nTotal", u"Total"},
        {"line kept", u"Line\n", u"Line\n"},
        {"carriage returns removed", u"A\r\nB\r\n", u"A\nB\n"},
        {"three feeds become one", u"A\n\n\nB", u"A\nB"},
        {"four feeds: no overlap", u"A\n\n\n\nB", u"A\n\nB"},
        {"five feeds", u"A\n\n\n\n\nB", u"A\n\n\nB"},
        {"six feeds: two runs", u"A\n\n\n\n\n\nB", u"A\n\nB"},
        {"feeds joined across carriage returns", u"A\n\r\n\r\nB", u"A\nB"},
        {"inner blank line stays", u"A\n \nB\n", u"A\n \nB\n"},
        {"trailing white space without feed stays", u"A\n  ", u"A\n  "},
        {"blank lines on both ends", u" \nA\n\t\n", u"A\n"},
        {"carriage return only", u"\r\r", u""},
    };
    for (const Case& c : kCases) {
        // A mismatch does not stop the loop; the name tells which row failed.
        EXPECT_EQ(NormalizeText(c.in), std::u16string(c.out)) << c.name;
    }
}

}  // namespace
}  // namespace svc
