// The cash drawer properties dialog as a wx view.
#include "editors/wx/WxCashDrawerDlg.h"

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "editors/wx/WxEntryListPage.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxText.h"

namespace editors {

using namespace cash_drawer_ids;

namespace {

void UseDialogFont(wxDialog& dialog) {
    dialog.SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
}

}  // namespace

CWxCashDrawerDlg::CWxCashDrawerDlg(wxWindow* parent, const CCashDrawerSetting& setting, bool naming)
    : wxDialog(parent, kDialog, "Cash drawer properties"),
      m_labels(*this),
      m_presenter(*this, setup::LanguageTable(), setting, naming) {
    UseDialogFont(*this);
    SetClientSize(ConvertDialogToPixels(wxSize(304, 167)));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    // OK and Cancel come first: relabelling takes the caption from the last control's id (12xxx). Group
    // boxes are siblings of their controls, so that relabelling reaches every control.
    auto* ok = new wxButton(this, kOk, "OK", at(193, 146), size(50, 14));
    new wxButton(this, kCancel, "Cancel", at(247, 146), size(50, 14));
    ok->SetDefault();
    SetEscapeId(kCancel);  // Escape and the close box press Cancel
    new wxStaticBox(this, kPropertiesGroup, "Properties", at(7, 7), size(160, 130));
    new wxStaticText(this, kNameLabel, "Device Name:", at(14, 22), size(56, 8));
    m_name = new wxTextCtrl(this, kName, "", at(74, 20), size(86, 12));
    new wxStaticText(this, kPrinterLabel, "To Printer:", at(14, 42), size(56, 8));
    m_printer = new wxChoice(this, kPrinter, at(74, 40), size(86, 14));
    new wxStaticText(this, kPulseLabel, "Pulse ON time:", at(14, 62), size(56, 8));
    m_pulse = new wxTextCtrl(this, kPulse, "", at(74, 60), size(40, 12));
    new wxStaticText(this, kPulseRange, "1<n<200 (ms)", at(74, 76), size(86, 8));
    new wxStaticText(this, kPinLabel, "Pin Low Meaning:", at(14, 96), size(56, 8));
    m_pin = new wxChoice(this, kPin, at(74, 94), size(86, 14));
    m_pin->Append("Open");
    m_pin->Append("Close");
    new wxStaticBox(this, kLdnGroup, "LDN", at(174, 7), size(123, 130));
    m_aliases = new wxListBox(this, kAliases, at(181, 20), size(109, 92));
    auto* aliasNew = new wxButton(this, kAliasNew, "New", at(181, 117), size(34, 14));
    auto* aliasRemove = new wxButton(this, kAliasRemove, "Remove", at(218, 117), size(34, 14));
    auto* aliasRename = new wxButton(this, kAliasRename, "Rename", at(255, 117), size(35, 14));

    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_presenter.OnNameEdited(); });
    m_printer->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_presenter.OnPrinterChanged(); });
    aliasNew->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasNew(); });
    aliasRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRemove(); });
    aliasRename->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRename(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnOk(); }, kOk);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnCancel(); }, kCancel);

    m_presenter.OnInitDialog();
    CentreOnParent();
}

void CWxCashDrawerDlg::SetPrinters(const std::vector<std::u16string>& names) {
    m_printer->Clear();
    for (const auto& name : names) m_printer->Append(setup::ToWx(name));
}

void CWxCashDrawerDlg::SetDeviceName(const std::u16string& name) { m_name->ChangeValue(setup::ToWx(name)); }
std::u16string CWxCashDrawerDlg::DeviceName() const { return setup::FromWx(m_name->GetValue()); }
void CWxCashDrawerDlg::SetPulseText(const std::u16string& text) { m_pulse->ChangeValue(setup::ToWx(text)); }
std::u16string CWxCashDrawerDlg::PulseText() const { return setup::FromWx(m_pulse->GetValue()); }

void CWxCashDrawerDlg::SetAliases(const std::vector<std::u16string>& aliases) {
    m_aliases->Clear();
    for (const auto& alias : aliases) m_aliases->Append(setup::ToWx(alias));
}

std::vector<std::u16string> CWxCashDrawerDlg::Aliases() const {
    std::vector<std::u16string> aliases;
    for (unsigned i = 0; i < m_aliases->GetCount(); ++i) aliases.push_back(setup::FromWx(m_aliases->GetString(i)));
    return aliases;
}

void CWxCashDrawerDlg::FocusControl(int id) {
    if (wxWindow* control = FindWindow(id)) control->SetFocus();
}

void CWxCashDrawerDlg::EndDialog(bool ok) {
    if (IsModal())
        EndModal(ok ? kOk : kCancel);
    else
        Hide();
}

std::optional<std::u16string> CWxCashDrawerEditor::EditDrawer(CCashDrawerSetting& setting, bool naming) {
    CWxCashDrawerDlg dialog(m_parent, setting, naming);
    if (dialog.ShowModal() != kOk) return std::nullopt;
    return dialog.Presenter().DeviceName();
}

void CWxCashDrawerEditor::TestDrawer(const std::u16string& name) {
    if (const auto& test = GetDeviceTests().drawer) test(m_parent, name);
}

}  // namespace editors
