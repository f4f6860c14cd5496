// The two small naming dialogs (a new alias name beside the device name; a new name for an old one) and the
// alias list box that the printer and cash drawer properties dialogs share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/LabelledDialog.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

namespace input_ldn_ids {
inline constexpr int kDialog = 13000;
inline constexpr int kDeviceNameLabel = 13001;
inline constexpr int kDeviceName = 1018;
inline constexpr int kNameLabel = 13002;
inline constexpr int kName = 1017;
inline constexpr int kOk = 13003;
inline constexpr int kCancel = 13004;
}  // namespace input_ldn_ids

namespace new_name_ids {
inline constexpr int kDialog = 16000;
inline constexpr int kOldNameLabel = 16001;
inline constexpr int kOldName = 1054;
inline constexpr int kNameLabel = 16002;
inline constexpr int kName = 1055;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace new_name_ids

/// A naming dialog as its presenter sees it: the name shown for orientation, the name typed, and the end.
class INamingView {
public:
    virtual ~INamingView() = default;
    /// The device name (alias dialog) or the old name (rename dialog) shown beside the edit.
    virtual void SetShownName(const std::u16string& name) = 0;
    virtual void SetTypedName(const std::u16string& name) = 0;
    virtual std::u16string TypedName() const = 0;
    virtual void FocusTypedName() = 0;
    virtual void EndDialog(bool ok) = 0;
    virtual setup::ILabelledDialog& Labels() = 0;
};

/// The alias input dialog (13000): the caller sets the device name, runs it and reads the new alias name;
/// empty means that nothing is to be added.
class CInputLDN {
public:
    CInputLDN(INamingView& view, const setup::CLanguageTable& texts) : m_view(view), m_texts(texts) {}

    void OnInitDialog();
    /// Takes the typed name and closes; an empty one closes with nothing to add, a name that cannot be
    /// stored is refused with a message and the dialog stays open.
    void OnOk();
    /// Closes without taking the typed name (also Escape and the close box).
    void OnCancel() { m_view.EndDialog(false); }

    std::u16string deviceName;
    std::u16string newName;

private:
    INamingView& m_view;
    const setup::CLanguageTable& m_texts;
};

/// The rename dialog (16000): the caller sets the old name, runs it and, when it ends with OK, reads the new
/// name. The new name starts empty every time.
class CNewNameDlg {
public:
    CNewNameDlg(INamingView& view, const setup::CLanguageTable& texts) : m_view(view), m_texts(texts) {}

    void OnInitDialog();
    /// Takes the new name and closes with OK; a name that cannot be stored (an empty one too) is refused with
    /// a message and the dialog stays open.
    void OnOk();
    void OnCancel() { m_view.EndDialog(false); }

    std::u16string oldName;  ///< given by the caller
    std::u16string newName;
    bool ok = false;  ///< ended with OK

private:
    INamingView& m_view;
    const setup::CLanguageTable& m_texts;
};

/// The alias list box of a properties dialog and the naming dialogs it opens. Nothing is stored before the
/// properties dialog's OK.
class IAliasListView {
public:
    virtual ~IAliasListView() = default;
    virtual void SetAliases(const std::vector<std::u16string>& aliases) = 0;
    virtual std::vector<std::u16string> Aliases() const = 0;
    virtual int SelectedAlias() const = 0;  ///< -1 when none
    virtual void SelectAlias(int index) = 0;
    virtual void FocusControl(int id) = 0;
    /// Runs CInputLDN showing the device name; empty text when nothing is to be added.
    virtual std::u16string AskNewAlias(const std::u16string& deviceName) = 0;
    /// Runs CNewNameDlg for an old name; nullopt on Cancel.
    virtual std::optional<std::u16string> AskNewName(const std::u16string& oldName) = 0;
};

/// New: with an empty device name its edit (nameId) gets the focus; else the alias dialog, and a new name
/// is appended. A name the list already holds (letter case ignored: the store would keep one value) is
/// refused with a message.
void AliasNew(IAliasListView& view, const std::u16string& deviceName, int nameId, int listId);
/// Remove: the selected alias goes, without a question.
void AliasRemove(IAliasListView& view);
/// Rename: the rename dialog for the selected alias; the new name takes its place and stays selected. A name
/// another alias of the list already has is refused with a message.
void AliasRename(IAliasListView& view, int listId);

/// Shows why a name cannot be stored (EntryNameProblem) and focuses the control; false for a good name.
bool RefuseName(IAliasListView& view, const std::u16string& name, int focusId);

}  // namespace editors
