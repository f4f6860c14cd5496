// The printer and cash drawer pages as wx views.
#include "editors/wx/WxEntryListPage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/utils.h>

#include "editors/CDListDlg.h"
#include "editors/PrnListDlg.h"
#include "editors/wx/WxCashDrawerDlg.h"
#include "editors/wx/WxPrinterDlg.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxPages.h"
#include "shell/wx/WxTabCtrl.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxText.h"

namespace editors {

namespace {

/// The size the page will have: the tab control's page area (so that the list's columns are laid out for
/// the width they keep), else the parent's client area.
wxSize PageSize(wxWindow* parent) {
    if (auto* tabs = dynamic_cast<setup::CWxTabCtrl*>(parent)) return tabs->PageAreaSize();
    return parent->GetClientSize();
}

}  // namespace

// The order New, Remove, Copy, Properties, Test is shared by buttonTexts, the ids from firstButton
// on, the handler table below and the offsets of DisableButtons; a change to one needs the others
// changed too.
CWxEntryListPage::CWxEntryListPage(wxWindow* parent, int pageId, int listId, int firstButton,
                                   const std::array<const char*, 5>& buttonTexts)
    : wxPanel(parent, pageId, wxDefaultPosition, PageSize(parent), wxTAB_TRAVERSAL),
      m_firstButton(firstButton),
      m_labels(*this) {
    Hide();
    // Comes before the children, which inherit the font, and before LayOutPage, whose dialog units
    // are measured from it.
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));

    // The list above a row of buttons, laid out for the page's size and texts (LayOutPage).
    m_list = new wxListCtrl(this, listId, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    for (int i = 0; i < 5; ++i) {
        auto* button = new wxButton(this, firstButton + i, buttonTexts[i]);
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            // The table is built at each click, so it sees the handlers that Attach stores after
            // construction. With i = 3 it picks onProperties; before Attach the functions are
            // empty and a click does nothing.
            const std::function<void()>* handlers[] = {&m_buttons.onNew, &m_buttons.onRemove, &m_buttons.onCopy,
                                                       &m_buttons.onProperties, &m_buttons.onTest};
            if (*handlers[i]) (*handlers[i])();
        });
    }
    // wx sends this event for Enter on a row as well as for a double click.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (m_buttons.onProperties) m_buttons.onProperties();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayOutPage();
        // Lets the default size handling run as well.
        event.Skip();
    });
    m_labels.OnRelabelled([this] { LayOutPage(); });
    LayOutPage();
}

void CWxEntryListPage::LayOutPage() {
    // The template's page of 450 x 175 dialog units: margins of 7, buttons of at least 50 x 14 spaced 6
    // apart, the list filling the rest. A button grows to its text; the row of buttons to the tallest.
    const wxSize page = GetClientSize();
    const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
    const wxSize gap = ConvertDialogToPixels(wxSize(6, 7));
    wxSize button = ConvertDialogToPixels(wxSize(50, 14));
    for (int i = 0; i < 5; ++i)
        if (wxWindow* b = FindWindow(m_firstButton + i)) button.y = std::max(button.y, setup::TextFitSize(*b).y);
    // The buttons stand one margin above the bottom, but not higher than the top margin. In
    // pixels, a page height of 300, a margin of 10 and a button height of 24 give row 266; a page
    // height of 20 would give -14 and is raised to 10.
    const int row = std::max(page.y - margin.y - button.y, margin.y);
    int x = margin.x;
    for (int i = 0; i < 5; ++i) {
        wxWindow* b = FindWindow(m_firstButton + i);
        if (b == nullptr) continue;
        // Widths are set per button while the height is common: with a minimum of 80, a text
        // needing 95 makes this button 95 wide and moves the following ones to the right.
        const int width = std::max(button.x, setup::TextFitSize(*b).x);
        b->SetSize(x, row, width, button.y);
        x += width + gap.x;
    }
    // The list takes what is left above the buttons. The sizes are held at 0 or more, since a tiny
    // page would give negative ones and wx reads -1 as a default, not as a length.
    m_list->SetSize(margin.x, margin.y, std::max(page.x - 2 * margin.x, 0), std::max(row - gap.y - margin.y, 0));
}

void CWxEntryListPage::Attach(std::shared_ptr<void> presenter, Buttons buttons) {
    // A shared_ptr<void> still destroys the object by its real type, so the page can own a
    // presenter whose class it does not know. The handlers may hold plain pointers into it,
    // because both are members of the page.
    m_presenter = std::move(presenter);
    m_buttons = std::move(buttons);
}

void CWxEntryListPage::DisableButtons(std::initializer_list<int> offsets) {
    for (int offset : offsets)
        if (wxWindow* button = FindWindow(m_firstButton + offset)) button->Disable();
}

void CWxEntryListPage::SetupColumns(const std::vector<ListColumn>& columns) {
    // Old columns go first, so a second call replaces them and does not add to them.
    m_list->DeleteAllColumns();
    for (const ListColumn& column : columns)
        m_list->AppendColumn(setup::ToWx(column.header), wxLIST_FORMAT_LEFT, column.width);
}

int CWxEntryListPage::ListClientWidth() const { return m_list->GetClientSize().GetWidth(); }

void CWxEntryListPage::SetRows(const std::vector<std::vector<std::u16string>>& rows) {
    m_list->DeleteAllItems();
    for (const auto& row : rows) {
        // Inserting at the current count appends, which keeps item numbers equal to indexes in
        // rows. An empty row still gets an item, or the later rows would shift.
        const long item = m_list->InsertItem(m_list->GetItemCount(), row.empty() ? wxString() : setup::ToWx(row[0]));
        for (std::size_t column = 1; column < row.size(); ++column)
            m_list->SetItem(item, static_cast<int>(column), setup::ToWx(row[column]));
    }
}

int CWxEntryListPage::SelectedRow() const {
    // GetNextItem returns -1 when no row is selected, which the presenter tests for as a negative
    // row.
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

int CWxEntryListPage::SelectionMark() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

void CWxEntryListPage::SelectRow(int row) {
    // Selection and focus are set together, so SelectedRow and SelectionMark name the same row
    // afterwards.
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
}

void CWxEntryListPage::SetWaitCursor(bool on) {
    // wx counts these calls, so each switch on needs its own switch off before the normal cursor
    // returns.
    if (on)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

// The order matters: the page exists first because the parts refer to it, Attach then hands the
// parts to the page, and OnInitDialog fills the list through the finished view.
wxWindow* MakePrinterPage(wxWindow* tabControl, int templateId, IDeviceTester* tester) {
    auto* page = new CWxEntryListPage(tabControl, templateId, prn_list_ids::kList, prn_list_ids::kNew,
                                      {"New", "Remove", "Copy", "Properties", "Test"});
    // The page keeps its presenter and the presenter's dialogs alive.
    struct Parts {
        Parts(CWxEntryListPage& view, IDeviceTester* tester)
            : editor(&view), presenter(view, setup::LanguageTable(), &editor, tester) {}
        // Declared before the presenter, which receives its address, and so destroyed after it.
        CWxPrinterEditor editor;
        CPrnListDlg presenter;
    };
    auto parts = std::make_shared<Parts>(*page, tester);
    // The handlers capture a plain pointer; it stays valid because the page holds the parts for
    // its whole life.
    CPrnListDlg* p = &parts->presenter;
    page->Attach(parts, {[p] { p->OnNew(); }, [p] { p->OnRemove(); }, [p] { p->OnCopy(); },
                         [p] { p->OnProperties(); }, [p] { p->OnTest(); }});
    p->OnInitDialog();
    // Offset 4 is the Test button: kNew + 4 = 15005, which is kTest.
    if (tester == nullptr) page->DisableButtons({4});
    return page;
}

// Built in the same way as the printer page, with the drawer's editor and presenter; the first
// button reads Add here but still calls OnNew.
wxWindow* MakeCashDrawerPage(wxWindow* tabControl, int templateId, IDeviceTester* tester) {
    auto* page = new CWxEntryListPage(tabControl, templateId, cd_list_ids::kList, cd_list_ids::kNew,
                                      {"Add", "Remove", "Copy", "Properties", "Test"});
    // The page keeps its presenter and the presenter's dialogs alive.
    struct Parts {
        Parts(CWxEntryListPage& view, IDeviceTester* tester)
            : editor(&view), presenter(view, setup::LanguageTable(), &editor, tester) {}
        CWxCashDrawerEditor editor;
        CCDListDlg presenter;
    };
    auto parts = std::make_shared<Parts>(*page, tester);
    CCDListDlg* p = &parts->presenter;
    page->Attach(parts, {[p] { p->OnNew(); }, [p] { p->OnRemove(); }, [p] { p->OnCopy(); },
                         [p] { p->OnProperties(); }, [p] { p->OnTest(); }});
    // Needs the page at its proper size already, which the constructor took from the tab control,
    // if the columns are to be measured from the list's width.
    p->OnInitDialog();
    if (tester == nullptr) page->DisableButtons({4});
    return page;
}

void RegisterEntryPages(std::shared_ptr<IDeviceTester> tester) {
    // The page makers keep the tester for as long as they are registered.
    setup::RegisterPageMaker(prn_list_ids::kPage, [tester](wxWindow* tabControl, int templateId) {
        // The page gets a plain pointer, so the registered maker that shares the tester has to
        // outlive it. A null tester is allowed and gives a page with Test disabled.
        return MakePrinterPage(tabControl, templateId, tester.get());
    });
    setup::RegisterPageMaker(cd_list_ids::kPage, [tester](wxWindow* tabControl, int templateId) {
        return MakeCashDrawerPage(tabControl, templateId, tester.get());
    });
}

}  // namespace editors
