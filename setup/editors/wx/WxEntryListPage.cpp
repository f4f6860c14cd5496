// The printer and cash drawer pages as wx views.
#include "editors/wx/WxEntryListPage.h"

#include <wx/button.h>
#include <wx/utils.h>

#include "editors/CDListDlg.h"
#include "editors/DeviceTest.h"
#include "editors/PrnListDlg.h"
#include "editors/wx/WxCashDrawerDlg.h"
#include "editors/wx/WxPrinterDlg.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxPages.h"
#include "shell/wx/WxText.h"

namespace editors {

CWxEntryListPage::CWxEntryListPage(wxWindow* parent, int pageId, int listId, int firstButton,
                                   const std::array<const char*, 5>& buttonTexts)
    : wxPanel(parent, pageId, wxDefaultPosition, parent->GetClientSize(), wxTAB_TRAVERSAL),
      m_firstButton(firstButton),
      m_labels(*this) {
    Hide();
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    // A child page of 450 x 175 dialog units: the list above a row of buttons.
    m_list = new wxListCtrl(this, listId, at(7, 7), size(436, 140),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    for (int i = 0; i < 5; ++i) {
        auto* button = new wxButton(this, firstButton + i, buttonTexts[i], at(7 + i * 56, 154), size(50, 14));
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            const std::function<void()>* handlers[] = {&m_buttons.onNew, &m_buttons.onRemove, &m_buttons.onCopy,
                                                       &m_buttons.onProperties, &m_buttons.onTest};
            if (*handlers[i]) (*handlers[i])();
        });
    }
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (m_buttons.onProperties) m_buttons.onProperties();
    });
}

void CWxEntryListPage::Attach(std::shared_ptr<void> presenter, Buttons buttons) {
    m_presenter = std::move(presenter);
    m_buttons = std::move(buttons);
}

void CWxEntryListPage::DisableButtons(std::initializer_list<int> offsets) {
    for (int offset : offsets)
        if (wxWindow* button = FindWindow(m_firstButton + offset)) button->Disable();
}

void CWxEntryListPage::SetupColumns(const std::vector<ListColumn>& columns) {
    m_list->DeleteAllColumns();
    for (const ListColumn& column : columns)
        m_list->AppendColumn(setup::ToWx(column.header), wxLIST_FORMAT_LEFT, column.width);
}

int CWxEntryListPage::ListClientWidth() const { return m_list->GetClientSize().GetWidth(); }

void CWxEntryListPage::SetRows(const std::vector<std::vector<std::u16string>>& rows) {
    m_list->DeleteAllItems();
    for (const auto& row : rows) {
        const long item = m_list->InsertItem(m_list->GetItemCount(), row.empty() ? wxString() : setup::ToWx(row[0]));
        for (std::size_t column = 1; column < row.size(); ++column)
            m_list->SetItem(item, static_cast<int>(column), setup::ToWx(row[column]));
    }
}

int CWxEntryListPage::SelectedRow() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

int CWxEntryListPage::SelectionMark() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

void CWxEntryListPage::SelectRow(int row) {
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
}

namespace {

DeviceTests& Tests() {
    // The device tests through the installed Control Objects, unless another test is registered.
    // A test waits for the printer (up to a few seconds on an absent port): the busy cursor says so until
    // its message comes.
    static DeviceTests tests{
        [](wxWindow*, const std::u16string& name, const std::u16string& modelText) {
            DeviceTestResult result;
            {
                wxBusyCursor busy;
                result = RunPrinterTest(name, modelText);
            }
            ShowTestResult(result, setup::LanguageTable());
        },
        [](wxWindow*, const std::u16string& name) {
            DeviceTestResult result;
            {
                wxBusyCursor busy;
                result = RunDrawerTest(name);
            }
            ShowTestResult(result, setup::LanguageTable());
        }};
    return tests;
}

}  // namespace

void SetDeviceTests(DeviceTests tests) { Tests() = std::move(tests); }

const DeviceTests& GetDeviceTests() { return Tests(); }

wxWindow* MakePrinterPage(wxWindow* tabControl, int templateId) {
    auto* page = new CWxEntryListPage(tabControl, templateId, prn_list_ids::kList, prn_list_ids::kNew,
                                      {"New", "Remove", "Copy", "Properties", "Test"});
    // The page keeps its presenter and the presenter's dialogs alive.
    struct Parts {
        explicit Parts(CWxEntryListPage& view) : editor(&view), presenter(view, setup::LanguageTable(), &editor) {}
        CWxPrinterEditor editor;
        CPrnListDlg presenter;
    };
    auto parts = std::make_shared<Parts>(*page);
    CPrnListDlg* p = &parts->presenter;
    page->Attach(parts, {[p] { p->OnNew(); }, [p] { p->OnRemove(); }, [p] { p->OnCopy(); },
                         [p] { p->OnProperties(); }, [p] { p->OnTest(); }});
    p->OnInitDialog();
    if (!GetDeviceTests().printer) page->DisableButtons({4});
    return page;
}

wxWindow* MakeCashDrawerPage(wxWindow* tabControl, int templateId) {
    auto* page = new CWxEntryListPage(tabControl, templateId, cd_list_ids::kList, cd_list_ids::kNew,
                                      {"Add", "Remove", "Copy", "Properties", "Test"});
    // The page keeps its presenter and the presenter's dialogs alive.
    struct Parts {
        explicit Parts(CWxEntryListPage& view) : editor(&view), presenter(view, setup::LanguageTable(), &editor) {}
        CWxCashDrawerEditor editor;
        CCDListDlg presenter;
    };
    auto parts = std::make_shared<Parts>(*page);
    CCDListDlg* p = &parts->presenter;
    page->Attach(parts, {[p] { p->OnNew(); }, [p] { p->OnRemove(); }, [p] { p->OnCopy(); },
                         [p] { p->OnProperties(); }, [p] { p->OnTest(); }});
    p->OnInitDialog();
    if (!GetDeviceTests().drawer) page->DisableButtons({4});
    return page;
}

void RegisterEntryPages() {
    setup::RegisterPageMaker(prn_list_ids::kPage, MakePrinterPage);
    setup::RegisterPageMaker(cd_list_ids::kPage, MakeCashDrawerPage);
}

}  // namespace editors
