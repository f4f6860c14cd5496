// The tab control that hosts the main window's pages: per-tab enabled flags, page placement and switching.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/Geometry.h"

namespace setup {

/// A page window hosted by the tab control. Destroying the object destroys the window.
class ITabPage {
public:
    virtual ~ITabPage() = default;
    virtual void Show(bool show) = 0;
    /// Position and size in the tab control's client coordinates.
    virtual Rect GetRect() const = 0;
    virtual void Move(const Rect& rect) = 0;
};

/// The tab strip itself, as the view shows it.
class ITabCtrlView {
public:
    virtual ~ITabCtrlView() = default;
    /// Inserts an item (a tab) at index; its item data is the page.
    virtual void InsertItem(int index, const std::u16string& title, int image) = 0;
    virtual void SetItem(int index, const std::u16string& title, int image) = 0;
    virtual void DeleteAllItems() = 0;
    /// The item's rectangle in client coordinates.
    virtual Rect ItemRect(int index) const = 0;
    virtual Rect ClientRect() const = 0;
    /// The current tab, -1 for none.
    virtual int CurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual void Redraw() = 0;
};

/// The behaviour of the tab control. Owns its pages. Every tab added is enabled; a disabled tab cannot be
/// made current, by the user or by SelectTab.
class CTabCtrlEx {
public:
    explicit CTabCtrlEx(ITabCtrlView& view) : m_view(view) {}
    ~CTabCtrlEx();
    CTabCtrlEx(const CTabCtrlEx&) = delete;
    CTabCtrlEx& operator=(const CTabCtrlEx&) = delete;

    /// Where pages sit: x, and y below the tab items.
    static constexpr int kPageX = 4;
    static constexpr int kPageY = 6;

    /// Adds a last tab with the page; the page moves below the tabs, keeping its size, and is shown only
    /// when it is the first tab.
    void AddTab(std::unique_ptr<ITabPage> page, const std::u16string& title, int image);
    /// Replaces tab index's title and page (index past the end adds a tab and gives nullptr) and gives the
    /// page it replaced back to the caller.
    std::unique_ptr<ITabPage> SetTab(int index, std::unique_ptr<ITabPage> page, const std::u16string& title,
                                     int image);
    /// Makes index the current tab; false for an index out of range or a disabled tab.
    bool SelectTab(int index);

    /// Enables or disables a tab (a disabled one is drawn grey and cannot be chosen).
    void EnableTab(int index, bool enable);
    bool IsTabEnabled(int index) const;
    int TabCount() const { return static_cast<int>(m_pages.size()); }
    ITabPage* Page(int index) const;

    // From the view.
    /// The user starts to change tabs.
    void OnSelChanging();
    /// The user's change of tab is done (the view's current index is the new tab).
    void OnSelChange();
    /// The control was resized: every page fills the area below its tab items.
    void OnSize();
    /// The control is being destroyed: the pages go first, then the items.
    void OnDestroy();

private:
    void PlacePage(ITabPage& page, int index);

    ITabCtrlView& m_view;
    std::vector<int> m_enabled;                      // 1 = enabled, one per tab
    std::vector<std::unique_ptr<ITabPage>> m_pages;  // one per tab
    int m_previous = 0;                              // the current tab when a change of tab began
};

}  // namespace setup
