// The tab control of the main window as a wx window: draws its tabs itself and hosts the pages as children.
#pragma once

#include <vector>

#include <wx/panel.h>
#include <wx/weakref.h>

#include "shell/TabCtrlEx.h"

namespace setup {

/// A page window of the tab control; destroying the object destroys the window (when wx has not already).
class CWxTabPage : public ITabPage {
public:
    explicit CWxTabPage(wxWindow* window) : m_window(window) {}
    ~CWxTabPage() override;
    void Show(bool show) override;
    Rect GetRect() const override;
    void Move(const Rect& rect) override;
    wxWindow* Window() const { return m_window.get(); }

private:
    wxWeakRef<wxWindow> m_window;
};

/// The tab strip: one row of tabs of one height, drawn in the button-text colour, or grey for a disabled
/// tab; a click on a tab asks the presenter (CTabCtrlEx) to change to it. Pages are children of this window.
class CWxTabCtrl : public wxPanel, public ITabCtrlView {
public:
    CWxTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CWxTabCtrl() override;

    /// The presenter that this view reports to. The presenter goes first: it destroys its pages (CWxTabPage
    /// also copes with pages that wx destroyed with this control) and is unset before it is destroyed.
    void SetPresenter(CTabCtrlEx* presenter) { m_presenter = presenter; }

    void InsertItem(int index, const std::u16string& title, int image) override;
    void SetItem(int index, const std::u16string& title, int image) override;
    void DeleteAllItems() override;
    Rect ItemRect(int index) const override;
    Rect ClientRect() const override;
    int CurrentIndex() const override { return m_current; }
    void SetCurrentIndex(int index) override;
    void Redraw() override { Refresh(); }

    int ItemCount() const { return static_cast<int>(m_items.size()); }
    wxString ItemTitle(int index) const;
    /// The tab at a point of the client area; -1 for none.
    int HitTest(const wxPoint& point) const;
    /// As a click on tab index does.
    void ClickTab(int index);
    /// The size a page gets when the control is resized (its client area less a margin of 5 and the tabs).
    wxSize PageAreaSize() const;

private:
    struct Item {
        wxString title;
        int image = -1;
    };
    int ItemHeight() const;
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<Item> m_items;
    int m_current = -1;
    CTabCtrlEx* m_presenter = nullptr;
};

}  // namespace setup
