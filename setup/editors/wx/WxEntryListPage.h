// The printer and cash drawer pages of the main window as thin wx views of CPrnListDlg and CCDListDlg.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include <wx/listctrl.h>
#include <wx/panel.h>

#include "editors/DeviceTester.h"
#include "editors/EntryListView.h"
#include "shell/wx/WxLabelledDialog.h"

namespace editors {

/// A page with a report list and the five buttons New, Remove, Copy, Properties and Test (ids
/// firstButton..firstButton + 4); a double click on a row counts as Properties.
class CWxEntryListPage : public wxPanel, public IEntryListView {
public:
    struct Buttons {
        std::function<void()> onNew, onRemove, onCopy, onProperties, onTest;
    };
    CWxEntryListPage(wxWindow* parent, int pageId, int listId, int firstButton,
                     const std::array<const char*, 5>& buttonTexts);

    /// Gives the page its presenter (kept alive with the page) and what its buttons call.
    void Attach(std::shared_ptr<void> presenter, Buttons buttons);
    /// Disables buttons by their place (0 New ... 4 Test), for as long as the page has no dialog to open.
    void DisableButtons(std::initializer_list<int> offsets);

    void SetupColumns(const std::vector<ListColumn>& columns) override;
    int ListClientWidth() const override;
    void SetRows(const std::vector<std::vector<std::u16string>>& rows) override;
    int SelectedRow() const override;
    int SelectionMark() const override;
    void SelectRow(int row) override;
    void SetWaitCursor(bool on) override;
    setup::ILabelledDialog& Labels() override { return m_labels; }

    wxListCtrl& List() { return *m_list; }

private:
    /// Places the list and the buttons for the page's size and the buttons' texts.
    void LayOutPage();

    wxListCtrl* m_list = nullptr;
    int m_firstButton;
    setup::CWxLabelledDialog m_labels;
    std::shared_ptr<void> m_presenter;
    Buttons m_buttons;
};

/// Makes the printer page (template 15000) or the cash drawer page (template 14000) as a hidden child of the
/// tab control, filled from the store and relabelled. The Test button runs the tester (not owned; it outlives
/// the page), and is disabled without one.
wxWindow* MakePrinterPage(wxWindow* tabControl, int templateId, IDeviceTester* tester);
wxWindow* MakeCashDrawerPage(wxWindow* tabControl, int templateId, IDeviceTester* tester);

/// Registers both page makers with the main window; their Test buttons run `tester` (by default the tests
/// through the installed Control Objects).
void RegisterEntryPages(std::shared_ptr<IDeviceTester> tester = std::make_shared<CControlDeviceTester>());

}  // namespace editors
