// The cash drawer properties dialog as a wx view.
#include "editors/wx/WxCashDrawerDlg.h"

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "editors/wx/WxEntryListPage.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxText.h"

namespace editors {

using namespace cash_drawer_ids;

namespace {

// Builds the cash drawer properties dialog and links its controls to a presenter, which works on
// them through the view methods. Control events go to the presenter, and the presenter answers by
// filling, reading or focusing controls and by calling EndDialog. The constructor has to create
// the controls and bind the events before it starts the presenter, because the control pointers
// are null until then. EditDrawer runs the dialog modally and gives back the presenter's device
// name if it ended with OK.
void UseDialogFont(wxDialog& dialog) {
    dialog.SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
}

}  // namespace

// The presenter gets the view in the initializer list, when no control exists yet, so it can use
// the controls only from OnInitDialog on.
CWxCashDrawerDlg::CWxCashDrawerDlg(wxWindow* parent, const CCashDrawerSetting& setting, bool naming)
    : wxDialog(parent, kDialog, "Cash drawer properties"),
      m_labels(*this),
      m_layout(*this, wxSize(304, 167)),
      m_presenter(*this, setup::LanguageTable(), setting, naming) {
    // Set before the controls are made, because children take over the font of their parent when
    // they are created.
    UseDialogFont(*this);

    // OK and Cancel come first: relabelling takes the caption from the last control's id (12xxx). Group
    // boxes are siblings of their controls, so that relabelling reaches every control.
    auto* ok = m_layout.Place(new wxButton(this, kOk, "OK"), 193, 146, 50, 14);
    m_layout.Place(new wxButton(this, kCancel, "Cancel"), 247, 146, 50, 14);
    ok->SetDefault();
    SetEscapeId(kCancel);  // Escape and the close box press Cancel
    m_layout.Place(new wxStaticBox(this, kPropertiesGroup, "Properties"), 7, 7, 160, 130);
    m_layout.Place(new wxStaticText(this, kNameLabel, "Device Name:"), 14, 22, 56, 8);
    m_name = m_layout.Place(new wxTextCtrl(this, kName, ""), 74, 20, 86, 12);
    m_layout.Place(new wxStaticText(this, kPrinterLabel, "To Printer:"), 14, 42, 56, 8);
    m_printer = m_layout.Place(new wxChoice(this, kPrinter), 74, 40, 86, 14);
    m_layout.Place(new wxStaticText(this, kPulseLabel, "Pulse ON time:"), 14, 62, 56, 8);
    m_pulse = m_layout.Place(new wxTextCtrl(this, kPulse, ""), 74, 60, 40, 12);
    m_layout.Place(new wxStaticText(this, kPulseRange, "1<n<200 (ms)"), 74, 76, 86, 8);
    m_layout.Place(new wxStaticText(this, kPinLabel, "Pin Low Meaning:"), 14, 96, 56, 8);
    m_pin = m_layout.Place(new wxChoice(this, kPin), 74, 94, 86, 14);
    m_layout.Place(new wxStaticBox(this, kLdnGroup, "LDN"), 174, 7, 123, 130);
    m_aliases = m_layout.Place(new wxListBox(this, kAliases), 181, 20, 109, 92);
    auto* aliasNew = m_layout.Place(new wxButton(this, kAliasNew, "New"), 181, 117, 34, 14);
    auto* aliasRemove = m_layout.Place(new wxButton(this, kAliasRemove, "Remove"), 218, 117, 34, 14);
    auto* aliasRename = m_layout.Place(new wxButton(this, kAliasRename, "Rename"), 255, 117, 35, 14);

    m_layout.Fit();
    // Translated texts can need more room than the English ones, so the layout is fitted again
    // after each relabelling.
    m_labels.OnRelabelled([this] { m_layout.Fit(); });

    // SetDeviceName uses ChangeValue, which sends no text event, so a name set by the presenter
    // does not come back here as an edit by the user.
    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_presenter.OnNameEdited(); });
    m_printer->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_presenter.OnPrinterChanged(); });
    aliasNew->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasNew(); });
    aliasRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRemove(); });
    aliasRename->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnAliasRename(); });
    // The handlers for OK and Cancel do not call Skip, so wxDialog's own closing of the dialog
    // does not run. It stays open until the presenter calls EndDialog, which lets OK refuse the
    // input.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnOk(); }, kOk);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter.OnCancel(); }, kCancel);

    m_presenter.OnInitDialog();
    CentreOnParent();
}

void CWxCashDrawerDlg::SetPinChoices(const std::vector<std::u16string>& choices) {
    // Clearing also drops the selection, so SetPinIndex has to follow a call of this method, not
    // precede it.
    m_pin->Clear();
    for (const auto& choice : choices) m_pin->Append(setup::ToWx(choice));
    m_layout.Fit();
}

void CWxCashDrawerDlg::SetPrinters(const std::vector<std::u16string>& names) {
    m_printer->Clear();
    for (const auto& name : names) m_printer->Append(setup::ToWx(name));
    m_layout.Fit();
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
    // The list box is unsorted and read from the top, so an index from SelectedAlias also fits the
    // returned vector.
    for (unsigned i = 0; i < m_aliases->GetCount(); ++i) aliases.push_back(setup::FromWx(m_aliases->GetString(i)));
    return aliases;
}

void CWxCashDrawerDlg::FocusControl(int id) {
    // An id without a control is ignored.
    if (wxWindow* control = FindWindow(id)) control->SetFocus();
}

void CWxCashDrawerDlg::EndDialog(bool ok) {
    // EndModal may be called only while the dialog runs modally. Its code becomes the result of
    // ShowModal, which EditDrawer compares with kOk.
    if (IsModal())
        EndModal(ok ? kOk : kCancel);
    else
        Hide();
}

std::optional<std::u16string> CWxCashDrawerEditor::EditDrawer(CCashDrawerSetting& setting, bool naming) {
    CWxCashDrawerDlg dialog(m_parent, setting, naming);
    if (dialog.ShowModal() != kOk) return std::nullopt;
    // The name comes from the presenter, which is a member of the dialog, so it must be read
    // before the dialog goes out of scope.
    return dialog.Presenter().DeviceName();
}

}  // namespace editors
