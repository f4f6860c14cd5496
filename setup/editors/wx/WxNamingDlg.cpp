// The naming dialogs as wx views.
#include "editors/wx/WxNamingDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/LanguageTable.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxText.h"

namespace editors {

// Provides one small dialog in two forms, for entering an alias and for entering a new name; the
// kind decides the ids, the texts and the control that shows the existing name. AskAliasName and
// AskNewName each create the dialog and a presenter, set the input, connect the handlers, call
// OnInitDialog and then run the dialog modally. The answer is read from the presenter's fields,
// not from the result of ShowModal. The handlers must be connected before the dialog runs, because
// OK and Cancel do nothing without them.
CWxNamingDlg::CWxNamingDlg(wxWindow* parent, Kind kind)
    : wxDialog(parent, kind == Kind::kAlias ? input_ldn_ids::kDialog : new_name_ids::kDialog,
               kind == Kind::kAlias ? "Input new LDN" : "New Name"),
      m_okId(kind == Kind::kAlias ? input_ldn_ids::kOk : new_name_ids::kOk),
      m_cancelId(kind == Kind::kAlias ? input_ldn_ids::kCancel : new_name_ids::kCancel),
      m_labels(*this),
      m_layout(*this, wxSize(186, 62)) {
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));

    wxButton* ok = nullptr;
    if (kind == Kind::kAlias) {
        using namespace input_ldn_ids;
        // Both id namespaces declare names such as kOk and kName, so each is opened only inside
        // its own branch; opened together they would be ambiguous.
        m_layout.Place(new wxStaticText(this, kDeviceNameLabel, "Device Name:"), 7, 9, 50, 8);
        m_shownLabel = m_layout.Place(new wxStaticText(this, kDeviceName, ""), 60, 9, 119, 8);
        m_layout.Place(new wxStaticText(this, kNameLabel, "LDN Name:"), 7, 25, 50, 8);
        m_typed = m_layout.Place(new wxTextCtrl(this, kName, ""), 60, 23, 119, 12);
        ok = m_layout.Place(new wxButton(this, kOk, "OK"), 75, 42, 50, 14);
        m_layout.Place(new wxButton(this, kCancel, "Cancel"), 129, 42, 50, 14);
    } else {
        using namespace new_name_ids;
        // OK and Cancel (ids 1 and 2) first: the caption is relabelled by the last control's id (16xxx).
        ok = m_layout.Place(new wxButton(this, kOk, "OK"), 75, 42, 50, 14);
        m_layout.Place(new wxButton(this, kCancel, "Cancel"), 129, 42, 50, 14);
        m_layout.Place(new wxStaticText(this, kOldNameLabel, "Old Name:"), 7, 9, 50, 8);
        // Read-only, so the old name can be selected and copied but not changed.
        m_shownEdit = m_layout.Place(new wxTextCtrl(this, kOldName, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 60, 7, 119, 12);
        m_typed = m_layout.Place(new wxTextCtrl(this, kName, ""), 60, 23, 119, 12);
        m_layout.Place(new wxStaticText(this, kNameLabel, "New Name:"), 7, 25, 50, 8);
    }
    ok->SetDefault();
    m_layout.Fit();
    m_labels.OnRelabelled([this] { m_layout.Fit(); });
    SetAffirmativeId(m_okId);
    SetEscapeId(m_cancelId);  // Escape and the close box press Cancel
    // Neither button handler calls Skip, so wxDialog does not close the dialog by itself; it stays
    // open until EndDialog is called.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Calling an empty std::function throws, hence the test.
            if (m_onOk) m_onOk();
        },
        m_okId);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_onCancel) m_onCancel();
        },
        m_cancelId);
    CentreOnParent();
}

void CWxNamingDlg::Handlers(std::function<void()> onOk, std::function<void()> onCancel) {
    m_onOk = std::move(onOk);
    m_onCancel = std::move(onCancel);
}

void CWxNamingDlg::SetShownName(const std::u16string& name) {
    // The constructor creates just one of the two controls, so one of these lines takes effect for
    // each kind.
    if (m_shownLabel != nullptr) m_shownLabel->SetLabel(setup::ToWx(name));
    if (m_shownEdit != nullptr) m_shownEdit->ChangeValue(setup::ToWx(name));
}

void CWxNamingDlg::SetTypedName(const std::u16string& name) {
    m_typed->ChangeValue(setup::ToWx(name));
}

std::u16string CWxNamingDlg::TypedName() const {
    return setup::FromWx(m_typed->GetValue());
}

void CWxNamingDlg::FocusTypedName() {
    m_typed->SetFocus();
}

void CWxNamingDlg::EndDialog(bool ok) {
    // EndModal is valid only during ShowModal; a dialog shown in another way is just hidden.
    if (IsModal())
        EndModal(ok ? m_okId : m_cancelId);
    else
        Hide();
}

std::u16string AskAliasName(wxWindow* parent, const std::u16string& deviceName) {
    CWxNamingDlg dialog(parent, CWxNamingDlg::Kind::kAlias);
    CInputLDN presenter(dialog, setup::LanguageTable());
    presenter.deviceName = deviceName;
    // The handlers refer to local variables, which is sound because the modal loop ends before
    // this function returns.
    dialog.Handlers([&] { presenter.OnOk(); }, [&] { presenter.OnCancel(); });
    presenter.OnInitDialog();
    dialog.ShowModal();
    // Cancel is not reported separately: the caller gets whatever newName holds at the end.
    return presenter.newName;
}

std::optional<std::u16string> AskNewName(wxWindow* parent, const std::u16string& oldName) {
    CWxNamingDlg dialog(parent, CWxNamingDlg::Kind::kRename);
    CNewNameDlg presenter(dialog, setup::LanguageTable());
    presenter.oldName = oldName;
    dialog.Handlers([&] { presenter.OnOk(); }, [&] { presenter.OnCancel(); });
    presenter.OnInitDialog();
    dialog.ShowModal();
    // Here the ok flag tells a cancelled dialog apart from an entered name, so the caller gets
    // nullopt and not a string.
    if (!presenter.ok) return std::nullopt;
    return presenter.newName;
}

}  // namespace editors
