// The stored bitmaps and logos: the numbers and stations they take, and stations kept apart.
#include <gtest/gtest.h>

#include "service_object/base/Opos.h"
#include "service_object/core/SavedBitmapInfo.h"

namespace svc {
namespace {

// One store is shared by all the cases, so entries accepted early stay in it while later ones run.
// The set and get calls must agree on which number and station pairs exist.
TEST(SavedBitmapInfo, NumbersOneToTwentyOfTheReceiptAndSlip) {
    CSavedBitmapInfo saved;
    struct Case {
        long number;
        long station;
        bool accepted;
    };
    // 1 and 20 are the accepted ends, 0 and 21 their nearest refused neighbours. The last two rows
    // use 3, a number in range, so only the station can cause the refusal: a journal, or two
    // stations combined in one call.
    const Case cases[] = {{1, PTR_S_RECEIPT, true},
                          {20, PTR_S_SLIP, true},
                          {0, PTR_S_RECEIPT, false},
                          {21, PTR_S_RECEIPT, false},
                          {-1, PTR_S_SLIP, false},
                          {3, PTR_S_JOURNAL, false},
                          {3, PTR_S_RECEIPT | PTR_S_SLIP, false}};
    for (const Case& c : cases) {
        std::u16string name;
        long width = 0, alignment = 0;
        EXPECT_EQ(saved.SetBitmapInfo(c.number, c.station, u"logo.bmp", 200, PTR_BM_CENTER), c.accepted)
            << c.number << "/" << c.station;
        EXPECT_EQ(saved.GetBitmapInfo(c.number, c.station, name, width, alignment), c.accepted);
    }
    // The slip's bitmap 3 is not the receipt's; a number never set reads as an empty name.
    saved.SetBitmapInfo(3, PTR_S_SLIP, u"slip.bmp", PTR_BM_ASIS, PTR_BM_LEFT);
    // Set after the slip's, so a slot shared by both stations would now hold receipt.bmp and fail
    // the slip checks below.
    saved.SetBitmapInfo(3, PTR_S_RECEIPT, u"receipt.bmp", 100, PTR_BM_RIGHT);
    std::u16string name;
    long width = 0, alignment = 0;
    ASSERT_TRUE(saved.GetBitmapInfo(3, PTR_S_SLIP, name, width, alignment));
    EXPECT_EQ(name, u"slip.bmp");
    EXPECT_EQ(width, PTR_BM_ASIS);
    EXPECT_EQ(alignment, PTR_BM_LEFT);
    // True although nothing was stored under 4: the result tells a valid pair, not a filled one.
    // The name still holds slip.bmp from the previous read, so the call itself must empty it.
    ASSERT_TRUE(saved.GetBitmapInfo(4, PTR_S_RECEIPT, name, width, alignment));
    EXPECT_TRUE(name.empty());
}

TEST(SavedLogo, TopAndBottomAsGiven) {
    CSavedLogo logo;
    EXPECT_TRUE(logo.SetLogo(PTR_L_TOP, u"\x1b|cAShop\n"));
    EXPECT_TRUE(logo.SetLogo(PTR_L_BOTTOM, u"\x1b|1B"));
    // Neither top nor bottom, so it is refused, and the reads below show that both stored logos
    // survive it. They also expect the escape sequences back unprocessed.
    EXPECT_FALSE(logo.SetLogo(3, u"x"));
    EXPECT_EQ(logo.GetTopLogo(), u"\x1b|cAShop\n");
    EXPECT_EQ(logo.GetBottomLogo(), u"\x1b|1B");
}

}  // namespace
}  // namespace svc
