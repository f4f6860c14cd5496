// The naming dialogs as thin wx views: the alias input dialog (13000) and the rename dialog (16000).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "editors/NamingDialogs.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxLabelledDialog.h"

namespace editors {

class CWxNamingDlg : public wxDialog, public INamingView {
public:
    enum class Kind { kAlias, kRename };
    CWxNamingDlg(wxWindow* parent, Kind kind);

    /// What OK and Cancel (Escape, the close box) call.
    void Handlers(std::function<void()> onOk, std::function<void()> onCancel);

    void SetShownName(const std::u16string& name) override;
    void SetTypedName(const std::u16string& name) override;
    std::u16string TypedName() const override;
    void FocusTypedName() override;
    void EndDialog(bool ok) override;
    setup::ILabelledDialog& Labels() override { return m_labels; }

private:
    int m_okId, m_cancelId;
    wxStaticText* m_shownLabel = nullptr;  ///< the alias dialog's device name
    wxTextCtrl* m_shownEdit = nullptr;     ///< the rename dialog's old name
    wxTextCtrl* m_typed = nullptr;
    setup::CWxLabelledDialog m_labels;
    setup::CWxDialogLayout m_layout;
    std::function<void()> m_onOk, m_onCancel;
};

/// Runs CInputLDN for a device name: the new alias name, empty when nothing is to be added.
std::u16string AskAliasName(wxWindow* parent, const std::u16string& deviceName);
/// Runs CNewNameDlg for an old name: the new name, nullopt on Cancel.
std::optional<std::u16string> AskNewName(wxWindow* parent, const std::u16string& oldName);

}  // namespace editors
