// The naming dialogs as wx views.
#include "editors/wx/WxNamingDlg.h"

#include <wx/button.h>

#include "shell/LanguageTable.h"
#include "shell/wx/WxText.h"

namespace editors {

CWxNamingDlg::CWxNamingDlg(wxWindow* parent, Kind kind)
    : wxDialog(parent, kind == Kind::kAlias ? input_ldn_ids::kDialog : new_name_ids::kDialog,
               kind == Kind::kAlias ? "Input new LDN" : "New Name"),
      m_okId(kind == Kind::kAlias ? input_ldn_ids::kOk : new_name_ids::kOk),
      m_cancelId(kind == Kind::kAlias ? input_ldn_ids::kCancel : new_name_ids::kCancel),
      m_labels(*this) {
    SetFont(setup::MakeLanguageFont(setup::LanguageFont{u"MS Sans Serif", 8}));
    SetClientSize(ConvertDialogToPixels(wxSize(186, 62)));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    wxButton* ok = nullptr;
    if (kind == Kind::kAlias) {
        using namespace input_ldn_ids;
        new wxStaticText(this, kDeviceNameLabel, "Device Name:", at(7, 9), size(50, 8));
        m_shownLabel = new wxStaticText(this, kDeviceName, "", at(60, 9), size(119, 8));
        new wxStaticText(this, kNameLabel, "LDN Name:", at(7, 25), size(50, 8));
        m_typed = new wxTextCtrl(this, kName, "", at(60, 23), size(119, 12));
        ok = new wxButton(this, kOk, "OK", at(75, 42), size(50, 14));
        new wxButton(this, kCancel, "Cancel", at(129, 42), size(50, 14));
    } else {
        using namespace new_name_ids;
        // OK and Cancel (ids 1 and 2) first: the caption is relabelled by the last control's id (16xxx).
        ok = new wxButton(this, kOk, "OK", at(75, 42), size(50, 14));
        new wxButton(this, kCancel, "Cancel", at(129, 42), size(50, 14));
        new wxStaticText(this, kOldNameLabel, "Old Name:", at(7, 9), size(50, 8));
        m_shownEdit = new wxTextCtrl(this, kOldName, "", at(60, 7), size(119, 12), wxTE_READONLY);
        m_typed = new wxTextCtrl(this, kName, "", at(60, 23), size(119, 12));
        new wxStaticText(this, kNameLabel, "New Name:", at(7, 25), size(50, 8));
    }
    ok->SetDefault();
    SetAffirmativeId(m_okId);
    SetEscapeId(m_cancelId);  // Escape and the close box press Cancel
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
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
    if (IsModal())
        EndModal(ok ? m_okId : m_cancelId);
    else
        Hide();
}

std::u16string AskAliasName(wxWindow* parent, const std::u16string& deviceName) {
    CWxNamingDlg dialog(parent, CWxNamingDlg::Kind::kAlias);
    CInputLDN presenter(dialog, setup::LanguageTable());
    presenter.deviceName = deviceName;
    dialog.Handlers([&] { presenter.OnOk(); }, [&] { presenter.OnCancel(); });
    presenter.OnInitDialog();
    dialog.ShowModal();
    return presenter.newName;
}

std::optional<std::u16string> AskNewName(wxWindow* parent, const std::u16string& oldName) {
    CWxNamingDlg dialog(parent, CWxNamingDlg::Kind::kRename);
    CNewNameDlg presenter(dialog, setup::LanguageTable());
    presenter.oldName = oldName;
    dialog.Handlers([&] { presenter.OnOk(); }, [&] { presenter.OnCancel(); });
    presenter.OnInitDialog();
    dialog.ShowModal();
    if (!presenter.ok) return std::nullopt;
    return presenter.newName;
}

}  // namespace editors
