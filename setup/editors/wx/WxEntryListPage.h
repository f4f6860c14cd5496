// The printer and cash drawer pages of the main window as thin wx views of CPrnListDlg and CCDListDlg.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include <wx/listctrl.h>
#include <wx/panel.h>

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
    setup::ILabelledDialog& Labels() override { return m_labels; }

    wxListCtrl& List() { return *m_list; }

private:
    wxListCtrl* m_list = nullptr;
    int m_firstButton;
    setup::CWxLabelledDialog m_labels;
    std::shared_ptr<void> m_presenter;
    Buttons m_buttons;
};

/// What the pages' Test buttons run, given the page (parent of what the test shows), the selected entry's
/// name and, for printers, the text of its "Model" column. By default the device tests through the installed
/// Control Objects (editors/DeviceTest.h); set before the pages are made, and a page whose test is empty has
/// its Test button disabled.
struct DeviceTests {
    std::function<void(wxWindow* page, const std::u16string& name, const std::u16string& modelText)> printer;
    std::function<void(wxWindow* page, const std::u16string& name)> drawer;
};
void SetDeviceTests(DeviceTests tests);
const DeviceTests& GetDeviceTests();

/// Makes the printer page (template 15000) or the cash drawer page (template 14000) as a hidden child of the
/// tab control, filled from the store and relabelled.
wxWindow* MakePrinterPage(wxWindow* tabControl, int templateId);
wxWindow* MakeCashDrawerPage(wxWindow* tabControl, int templateId);

/// Registers both page makers with the main window.
void RegisterEntryPages();

}  // namespace editors
