// The tab control that hosts the main window's pages: per-tab enabled flags, page placement and switching.
#include "shell/TabCtrlEx.h"

namespace setup {

// The view must still be alive here unless OnDestroy has already run, since a first teardown calls
// DeleteAllItems on it.
CTabCtrlEx::~CTabCtrlEx() {
    OnDestroy();
}

// Only the position changes. With an item 20 high, a page of 300 x 200 goes to (4, 26) and ends at
// (304, 226).
void CTabCtrlEx::PlacePage(ITabPage& page, int index) {
    const Rect item = m_view.ItemRect(index);
    const Rect current = page.GetRect();
    const int top = kPageY + item.Height();
    page.Move(Rect{kPageX, top, kPageX + current.Width(), top + current.Height()});
}

void CTabCtrlEx::AddTab(std::unique_ptr<ITabPage> page, const std::u16string& title, int image) {
    const int index = TabCount();
    // The item has to exist before PlacePage asks the view for its rectangle.
    m_view.InsertItem(index, title, image);
    if (page) {
        PlacePage(*page, index);
        page->Show(index == 0);
    }
    if (index == 0) {
        m_view.SetCurrentIndex(0);
    }
    m_enabled.push_back(1);
    // A null page is stored too, so m_pages and m_enabled keep one entry per tab.
    m_pages.push_back(std::move(page));
}

std::unique_ptr<ITabPage> CTabCtrlEx::SetTab(int index, std::unique_ptr<ITabPage> page,
                                             const std::u16string& title, int image) {
    if (index < 0) {
        return nullptr;
    }
    if (index >= TabCount()) {
        AddTab(std::move(page), title, image);
        return nullptr;
    }
    m_view.SetItem(index, title, image);
    // Leaves the slot empty; from here the replaced page belongs to the caller.
    std::unique_ptr<ITabPage> old = std::move(m_pages[static_cast<std::size_t>(index)]);
    const int current = m_view.CurrentIndex();
    if (page) {
        PlacePage(*page, index);
    }
    if (index == current) {
        if (old) {
            old->Show(false);
        }
        if (page) {
            page->Show(true);
        }
    } else if (page) {
        page->Show(false);
    }
    // A replaced tab is enabled again, even one that EnableTab had switched off.
    m_enabled[static_cast<std::size_t>(index)] = 1;
    m_pages[static_cast<std::size_t>(index)] = std::move(page);
    SelectTab(current);
    m_view.Redraw();
    return old;
}

bool CTabCtrlEx::SelectTab(int index) {
    if (index < 0 || index >= TabCount()) {
        return false;
    }
    const int current = m_view.CurrentIndex();
    // Tested before the enabled flag, so the current tab gives true even when it has since been
    // disabled.
    if (index == current) {
        return true;
    }
    if (m_enabled[static_cast<std::size_t>(index)] == 0) {
        return false;
    }
    if (ITabPage* page = Page(current)) {
        page->Show(false);
    }
    m_view.SetCurrentIndex(index);
    if (ITabPage* page = Page(index)) {
        page->Show(true);
    }
    return true;
}

void CTabCtrlEx::EnableTab(int index, bool enable) {
    if (index >= 0 && index < TabCount()) {
        m_enabled[static_cast<std::size_t>(index)] = enable ? 1 : 0;
        m_view.Redraw();
    }
}

bool CTabCtrlEx::IsTabEnabled(int index) const {
    return index >= 0 && index < TabCount() && m_enabled[static_cast<std::size_t>(index)] != 0;
}

ITabPage* CTabCtrlEx::Page(int index) const {
    if (index < 0 || index >= TabCount()) {
        return nullptr;
    }
    return m_pages[static_cast<std::size_t>(index)].get();
}

void CTabCtrlEx::OnSelChanging() {
    // Saved now because the view already reports the new tab when OnSelChange runs.
    m_previous = m_view.CurrentIndex();
}

void CTabCtrlEx::OnSelChange() {
    const int chosen = m_view.CurrentIndex();
    if (IsTabEnabled(chosen)) {
        if (ITabPage* page = Page(m_previous); page != nullptr && m_previous != chosen) {
            page->Show(false);
        }
        if (ITabPage* page = Page(chosen)) {
            page->Show(true);
        }
    } else {
        // A disabled tab is refused by putting the view back; no page has been shown or hidden
        // yet.
        m_view.SetCurrentIndex(m_previous);
    }
}

void CTabCtrlEx::OnSize() {
    Rect area = m_view.ClientRect();
    area.left += 5;
    area.top += 5;
    area.right -= 5;
    area.bottom -= 5;
    for (int i = 0; i < TabCount(); ++i) {
        if (ITabPage* page = Page(i)) {
            // The page fills the area below the tab items (and ends inside the control).
            const int top = area.top + m_view.ItemRect(i).Height() + 2;
            // Unlike PlacePage this sets the size too. In a 400 x 300 client area with items 20
            // high, the page spans (5, 27) to (395, 295). In a control too short for that, bottom
            // becomes top, so the height is 0 and not negative.
            page->Move(Rect{area.left, top, area.right, area.bottom > top ? area.bottom : top});
        }
    }
}

void CTabCtrlEx::OnDestroy() {
    // A second call, such as the destructor's after the control's own, finds both lists empty and
    // leaves the view alone.
    if (m_pages.empty() && m_enabled.empty()) {
        return;
    }
    m_enabled.clear();
    for (auto& page : m_pages) {
        page.reset();
    }
    m_pages.clear();
    m_view.DeleteAllItems();
}

}  // namespace setup
