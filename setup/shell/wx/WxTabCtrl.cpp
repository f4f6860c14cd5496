// The tab control of the main window as a wx window: draws its tabs itself and hosts the pages as children.
#include "shell/wx/WxTabCtrl.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "shell/wx/WxText.h"

namespace setup {

// Draws a row of tabs by hand and keeps the page windows behind weak references, so a page wrapper
// does nothing once wx has destroyed its window. The tab list and the current index are the shared
// state, and ItemRect is the one source of tab geometry for drawing, hit testing and the page
// area. A mouse click runs through HitTest to ClickTab, which tells the presenter before and after
// the index changes. A presenter is optional throughout.
CWxTabPage::~CWxTabPage() {
    if (wxWindow* window = m_window.get()) {
        window->Destroy();
    }
}

void CWxTabPage::Show(bool show) {
    if (wxWindow* window = m_window.get()) {
        window->Show(show);
    }
}

Rect CWxTabPage::GetRect() const {
    if (wxWindow* window = m_window.get()) {
        const wxRect r = window->GetRect();
        // Right and bottom lie one past the last pixel: a page at x 5 with width 100 gives left 5
        // and right 105.
        return Rect{r.x, r.y, r.x + r.width, r.y + r.height};
    }
    return {};
}

void CWxTabPage::Move(const Rect& rect) {
    if (wxWindow* window = m_window.get()) {
        window->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
    }
}

CWxTabCtrl::CWxTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE) {
    Bind(wxEVT_PAINT, &CWxTabCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CWxTabCtrl::OnLeftDown, this);
    Bind(wxEVT_SIZE, &CWxTabCtrl::OnSize, this);
}

CWxTabCtrl::~CWxTabCtrl() = default;

int CWxTabCtrl::ItemHeight() const {
    return GetCharHeight() + 10;
}

void CWxTabCtrl::InsertItem(int index, const std::u16string& title, int image) {
    // The position is clamped instead of refused: with two tabs, index -1 inserts at 0 and index 9
    // appends at 2.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), Item{ToWx(title), image});
    Refresh();
}

void CWxTabCtrl::SetItem(int index, const std::u16string& title, int image) {
    if (index >= 0 && index < ItemCount()) {
        m_items[static_cast<std::size_t>(index)] = Item{ToWx(title), image};
        Refresh();
    }
}

void CWxTabCtrl::DeleteAllItems() {
    m_items.clear();
    // The old index must not outlive the items it pointed into; no tab is current until one is set
    // or clicked.
    m_current = -1;
    Refresh();
}

wxString CWxTabCtrl::ItemTitle(int index) const {
    return index >= 0 && index < ItemCount() ? m_items[static_cast<std::size_t>(index)].title : wxString();
}

// Adds up the widths of the tabs before index, starting at 2. Titles 30 and 70 pixels wide give
// widths of 60 (the minimum) and 90, so the tabs span 2 to 62 and 62 to 152. An index without a
// tab gives an empty-width rectangle after the last tab, still with the full height, which
// PageAreaSize relies on when there are no tabs.
Rect CWxTabCtrl::ItemRect(int index) const {
    int left = 2;
    const int height = ItemHeight();
    for (int i = 0; i < ItemCount(); ++i) {
        const int width = std::max(GetTextExtent(m_items[static_cast<std::size_t>(i)].title).x + 20, 60);
        if (i == index) {
            return Rect{left, 2, left + width, 2 + height};
        }
        left += width;
    }
    return Rect{left, 2, left, 2 + height};
}

Rect CWxTabCtrl::ClientRect() const {
    const wxSize size = GetClientSize();
    return Rect{0, 0, size.x, size.y};
}

// Does not call the presenter, unlike ClickTab; an index out of range leaves no tab current.
void CWxTabCtrl::SetCurrentIndex(int index) {
    m_current = index >= 0 && index < ItemCount() ? index : -1;
    Refresh();
}

wxSize CWxTabCtrl::PageAreaSize() const {
    const wxSize client = GetClientSize();
    const int width = client.x - 10;
    // With a client height of 200 and tabs 23 high this gives 200 - 10 - 23 - 2 = 165; the clamp
    // below keeps a very small control from giving a negative size.
    const int height = client.y - 10 - ItemRect(0).Height() - 2;
    return wxSize(std::max(width, 0), std::max(height, 0));
}

int CWxTabCtrl::HitTest(const wxPoint& point) const {
    for (int i = 0; i < ItemCount(); ++i) {
        const Rect r = ItemRect(i);
        // The right edge belongs to the next tab, so neighbours never both match. The two rows
        // above the tabs count as well, because the current tab is drawn up into them.
        if (point.x >= r.left && point.x < r.right && point.y >= 0 && point.y < r.bottom) {
            return i;
        }
    }
    return -1;
}

void CWxTabCtrl::ClickTab(int index) {
    // Clicks beside the tabs arrive as -1, and a click on the current tab changes nothing, so
    // neither notifies the presenter.
    if (index < 0 || index >= ItemCount() || index == m_current) {
        return;
    }
    if (m_presenter != nullptr) {
        // The order matters: during OnSelChanging CurrentIndex() still gives the old tab, during
        // OnSelChange the new one.
        m_presenter->OnSelChanging();
    }
    m_current = index;
    if (m_presenter != nullptr) {
        m_presenter->OnSelChange();
    }
    Refresh();
}

void CWxTabCtrl::OnLeftDown(wxMouseEvent& event) {
    ClickTab(HitTest(event.GetPosition()));
    // Skipping lets wx go on with its default handling of the click, such as setting the focus.
    event.Skip();
}

void CWxTabCtrl::OnSize(wxSizeEvent& event) {
    if (m_presenter != nullptr) {
        m_presenter->OnSize();
    }
    Refresh();
    event.Skip();
}

void CWxTabCtrl::OnPaint(wxPaintEvent& /*event*/) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    dc.SetFont(GetFont());

    // The frame of the page area, below the tabs.
    const int frameTop = 2 + ItemHeight();
    dc.SetPen(wxPen(light));
    dc.DrawLine(0, frameTop, size.x - 1, frameTop);
    dc.DrawLine(0, frameTop, 0, size.y - 1);
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(size.x - 1, frameTop, size.x - 1, size.y - 1);
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);

    for (int i = 0; i < ItemCount(); ++i) {
        Rect r = ItemRect(i);
        const bool current = i == m_current;
        if (current) {
            // The current tab grows by 2 to the left, right and top, so it stands out over its
            // neighbours: 62 to 152 becomes 60 to 154. Its bottom stays on the frame line.
            r.left -= 2;
            r.right += 2;
            r.top -= 2;
        }
        // Tab outline: light left and top, dark right; the current tab opens into the page area.
        dc.SetPen(wxPen(face));
        dc.SetBrush(wxBrush(face));
        // The extra row for the current tab paints over the light frame line, since r.bottom
        // equals frameTop.
        dc.DrawRectangle(r.left, r.top, r.Width(), r.Height() + (current ? 1 : 0));
        dc.SetPen(wxPen(light));
        dc.DrawLine(r.left, r.bottom, r.left, r.top + 2);
        dc.DrawLine(r.left, r.top + 2, r.left + 2, r.top);
        dc.DrawLine(r.left + 2, r.top, r.right - 2, r.top);
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(r.right - 1, r.top + 1, r.right - 1, r.bottom);

        // Without a presenter all tabs are drawn as enabled.
        const bool enabled = m_presenter == nullptr || m_presenter->IsTabEnabled(i);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(
            wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
        const wxString& title = m_items[static_cast<std::size_t>(i)].title;
        dc.DrawLabel(title, wxRect(r.left, r.top, r.Width(), r.Height()), wxALIGN_CENTER);
    }
}

}  // namespace setup
