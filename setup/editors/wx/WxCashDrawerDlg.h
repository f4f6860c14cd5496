// The cash drawer properties dialog (12000) as a thin wx view.
#pragma once

#include <optional>
#include <string>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "editors/CDListDlg.h"
#include "editors/CashDrawer.h"
#include "editors/wx/WxNamingDlg.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxLabelledDialog.h"

namespace editors {

// Acts as both the window and the view interface that the drawer presenter talks to, with most
// methods passing straight to one wx control. The presenter is a member and holds a reference back
// to the dialog, so the two live and end together.
class CWxCashDrawerDlg : public wxDialog, public ICashDrawerView {
public:
    CWxCashDrawerDlg(wxWindow* parent, const CCashDrawerSetting& setting, bool naming);

    // The reference is valid only as long as the dialog.
    CCashDrawer& Presenter() { return m_presenter; }

    void SetPrinters(const std::vector<std::u16string>& names) override;
    // Gives wxNOT_FOUND, which is -1, when nothing is chosen; PinIndex and SelectedAlias do the
    // same.
    int SelectedPrinter() const override { return m_printer->GetSelection(); }
    void SelectPrinter(int index) override { m_printer->SetSelection(index); }
    void SetDeviceName(const std::u16string& name) override;
    std::u16string DeviceName() const override;
    void SetPulseText(const std::u16string& text) override;
    std::u16string PulseText() const override;
    void SetPinChoices(const std::vector<std::u16string>& choices) override;
    void SetPinIndex(int index) override {
        // An index other than 0 or 1 clears the choice: after SetPinIndex(7), PinIndex returns -1.
        m_pin->SetSelection(index == 0 || index == 1 ? index : wxNOT_FOUND);
    }
    int PinIndex() const override { return m_pin->GetSelection(); }
    void SetAliases(const std::vector<std::u16string>& aliases) override;
    std::vector<std::u16string> Aliases() const override;
    int SelectedAlias() const override { return m_aliases->GetSelection(); }
    void SelectAlias(int index) override { m_aliases->SetSelection(index); }
    void FocusControl(int id) override;
    std::u16string AskNewAlias(const std::u16string& deviceName) override {
        return AskAliasName(this, deviceName);
    }
    std::optional<std::u16string> AskNewName(const std::u16string& oldName) override {
        // The qualification is needed, because the plain name would find this member and not the
        // free function.
        return editors::AskNewName(this, oldName);
    }
    void EndDialog(bool ok) override;
    setup::ILabelledDialog& Labels() override { return m_labels; }

private:
    // The constructor fills in these pointers; the controls belong to the wx parent window, which
    // deletes them.
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_printer = nullptr;
    wxTextCtrl* m_pulse = nullptr;
    wxChoice* m_pin = nullptr;
    wxListBox* m_aliases = nullptr;
    setup::CWxLabelledDialog m_labels;
    setup::CWxDialogLayout m_layout;
    // Declared last, so it is constructed after the labels and the layout and destroyed before
    // them.
    CCashDrawer m_presenter;
};

/// The drawer page's dialog: the properties dialog runs modally over the page.
class CWxCashDrawerEditor : public ICashDrawerEditor {
public:
    explicit CWxCashDrawerEditor(wxWindow* parent) : m_parent(parent) {}
    std::optional<std::u16string> EditDrawer(CCashDrawerSetting& setting, bool naming) override;

private:
    // Not owned; it has to outlive the editor, as each dialog is opened over it.
    wxWindow* m_parent;
};

}  // namespace editors
