// The tab control's behaviour with a fake tab strip: placement, switching, enabled flags, replacement.
#include <gtest/gtest.h>

#include "ShellFakes.h"

namespace setup::testing {
namespace {

// Drives a CTabCtrlEx over a fake tab strip and fake pages. The pages note in the shared journal
// when they are hidden or destroyed, and the view keeps the titles and the current index, so the
// tests read results from these two and from the pages themselves. A user's click is played by
// hand, as OnSelChanging, a change of view.current, then OnSelChange.
class TabCtrlExTest : public ::testing::Test {
protected:
    std::unique_ptr<CFakePage> Page(const std::string& name) {
        return std::make_unique<CFakePage>(name, journal, Rect{0, 0, 300, 200});
    }
    // The raw pointer is taken before the page is moved into the control. It stays usable only
    // while the control keeps that page, so not after OnDestroy or once SetTab's returned page is
    // gone.
    CFakePage* Add(const std::string& name) {
        auto page = Page(name);
        CFakePage* raw = page.get();
        tabs.AddTab(std::move(page), u"t", 0);
        return raw;
    }
    // Declared before tabs and so destroyed after it: pages still held by the control write
    // "destroy" here from their destructors.
    std::vector<std::string> journal;
    CFakeTabView view;
    CTabCtrlEx tabs{view};
};

TEST_F(TabCtrlExTest, AddedPagesSitBelowTheTabsAndOnlyTheFirstIsShown) {
    CFakePage* a = Add("a");
    CFakePage* b = Add("b");
    EXPECT_EQ(a->GetRect(), (Rect{4, 26, 304, 226}));  // x 4, y 6 + item height 20, size kept
    EXPECT_EQ(b->GetRect(), (Rect{4, 26, 304, 226}));
    EXPECT_TRUE(a->shown);
    EXPECT_FALSE(b->shown);
    EXPECT_EQ(view.current, 0);
    EXPECT_TRUE(tabs.IsTabEnabled(0));
    EXPECT_TRUE(tabs.IsTabEnabled(1));
}

TEST_F(TabCtrlExTest, SelectTabRefusesOutOfRangeAndDisabledTabs) {
    CFakePage* a = Add("a");
    CFakePage* b = Add("b");
    EXPECT_FALSE(tabs.SelectTab(2));
    EXPECT_FALSE(tabs.SelectTab(-1));
    EXPECT_TRUE(tabs.SelectTab(0));  // already current
    // Disabling a tab that is not current leaves the selection where it is; the refusal comes at
    // the next SelectTab.
    tabs.EnableTab(1, false);
    EXPECT_FALSE(tabs.SelectTab(1));
    EXPECT_EQ(view.current, 0);
    tabs.EnableTab(1, true);
    EXPECT_TRUE(tabs.SelectTab(1));
    EXPECT_FALSE(a->shown);
    EXPECT_TRUE(b->shown);
    EXPECT_EQ(view.current, 1);
}

TEST_F(TabCtrlExTest, AUserChangeToADisabledTabGoesBack) {
    CFakePage* a = Add("a");
    CFakePage* b = Add("b");
    tabs.EnableTab(1, false);
    // Called while the strip still has tab 0 current, as in a real click; the index is moved only
    // afterwards, and OnSelChange has to put it back.
    tabs.OnSelChanging();
    view.current = 1;  // the strip moved
    tabs.OnSelChange();
    EXPECT_EQ(view.current, 0);
    EXPECT_TRUE(a->shown);
    EXPECT_FALSE(b->shown);

    tabs.EnableTab(1, true);
    tabs.OnSelChanging();
    view.current = 1;
    tabs.OnSelChange();
    EXPECT_EQ(view.current, 1);
    EXPECT_FALSE(a->shown);
    EXPECT_TRUE(b->shown);
}

TEST_F(TabCtrlExTest, SetTabReplacesThePageAndGivesTheOldOneBack) {
    Add("a");
    Add("b");
    tabs.EnableTab(1, false);
    // Drops what adding the pages wrote, so that the comparison below sees only the entries SetTab
    // causes.
    journal.clear();
    // Tab 1 is not the current one, so its new page is hidden at once. The old page comes back
    // alive, and "destroy b" is written only when the caller lets go of it.
    auto old = tabs.SetTab(1, Page("b2"), u"new", 0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(static_cast<CFakePage*>(old.get())->Name(), "b");
    EXPECT_EQ(view.titles[1], u"new");
    EXPECT_TRUE(tabs.IsTabEnabled(1));  // re-enabled
    EXPECT_EQ(journal, (std::vector<std::string>{"hide b2"}));
    old.reset();
    EXPECT_EQ(journal.back(), "destroy b");

    // Past the end: a new tab, nothing given back.
    EXPECT_EQ(tabs.SetTab(5, Page("c"), u"c", 0), nullptr);
    // Index 5 with two tabs appends at index 2 and leaves no gap.
    EXPECT_EQ(tabs.TabCount(), 3);
}

TEST_F(TabCtrlExTest, ResizingFitsEveryPageInsideTheControlAndDestroyingDeletesPagesInOrder) {
    CFakePage* a = Add("a");
    Add("b");
    tabs.OnSize();
    // Client 600 x 300 shrunk by 5; top below the 20-pixel items plus 2; bottom inside the control.
    EXPECT_EQ(a->GetRect(), (Rect{5, 27, 595, 295}));
    journal.clear();
    tabs.OnDestroy();
    // From here on a points to a deleted page and must not be used.
    EXPECT_EQ(journal, (std::vector<std::string>{"destroy a", "destroy b"}));
    EXPECT_TRUE(view.titles.empty());
    EXPECT_EQ(tabs.TabCount(), 0);
}

}  // namespace
}  // namespace setup::testing
