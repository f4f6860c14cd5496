// The naming dialogs' behaviour and the alias list box of the properties dialogs.
#include "editors/NamingDialogs.h"

#include "editors/EntryName.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "shell/TextIds.h"

namespace editors {

namespace {

/// Shows why the name cannot be stored; false for a good name.
bool Refuse(const std::u16string& name) {
    const auto problem = EntryNameProblem(name, &setup::LanguageTable());
    if (!problem) return false;
    setup::ShowMessage(*problem, setup::MB_OK | setup::MB_ICONWARNING);
    return true;
}

/// Whether a list entry other than `except` is the same store value name as `name`.
bool InList(const std::vector<std::u16string>& aliases, const std::u16string& name, int except) {
    // With except at -1 no position is left out, which is what adding a new alias needs.
    for (std::size_t i = 0; i < aliases.size(); ++i)
        if (static_cast<int>(i) != except && platform::EqualsNoCase(aliases[i], name)) return true;
    return false;
}

bool RefuseDuplicate(IAliasListView& view, const std::vector<std::u16string>& aliases,
                     const std::u16string& name, int except, int listId) {
    // The focus moves only when a duplicate was found and its message has been closed; otherwise
    // the view is not touched.
    if (!InList(aliases, name, except)) return false;
    setup::ShowMessage(setup::FormatText(setup::LanguageTable().TextOr(setup::text_ids::kAliasInList), {name}),
                       setup::MB_OK | setup::MB_ICONWARNING);
    view.FocusControl(listId);
    return true;
}

}  // namespace

void CInputLDN::OnInitDialog() {
    m_view.SetShownName(deviceName);
    m_view.SetTypedName(newName);
    m_texts.ApplyToDialog(m_view.Labels());
    m_view.FocusTypedName();
}

void CInputLDN::OnOk() {
    const std::u16string typed = m_view.TypedName();
    // An empty text skips the check, because EntryNameProblem would refuse it, while here it means
    // that no alias is to be added.
    if (!typed.empty() && Refuse(typed)) {
        m_view.FocusTypedName();
        return;
    }
    newName = typed;
    m_view.EndDialog(true);
}

void CNewNameDlg::OnInitDialog() {
    m_texts.ApplyToDialog(m_view.Labels());
    // Cleared before it is shown, so that the name from an earlier run does not appear in the
    // edit.
    newName.clear();
    m_view.SetShownName(oldName);
    m_view.SetTypedName(newName);
    m_view.FocusTypedName();
}

void CNewNameDlg::OnOk() {
    const std::u16string typed = m_view.TypedName();
    // Unlike in the alias dialog, an empty text is refused too: a rename has to yield a name.
    if (Refuse(typed)) {
        m_view.FocusTypedName();
        return;
    }
    newName = typed;
    ok = true;
    m_view.EndDialog(true);
}

bool RefuseName(IAliasListView& view, const std::u16string& name, int focusId) {
    if (!Refuse(name)) return false;
    view.FocusControl(focusId);
    return true;
}

void AliasNew(IAliasListView& view, const std::u16string& deviceName, int nameId, int listId) {
    if (deviceName.empty()) {
        view.FocusControl(nameId);
        return;
    }
    const std::u16string alias = view.AskNewAlias(deviceName);
    // The empty answer is tested first, since RefuseName would show a message for it although the
    // installer merely cancelled. Other names are checked here again, so the rule holds however
    // the view obtained them.
    if (alias.empty() || RefuseName(view, alias, listId)) return;
    auto aliases = view.Aliases();
    if (RefuseDuplicate(view, aliases, alias, -1, listId)) return;
    aliases.push_back(alias);
    view.SetAliases(aliases);
}

void AliasRemove(IAliasListView& view) {
    auto aliases = view.Aliases();
    const int selected = view.SelectedAlias();
    // Covers both no selection (-1) and an index beyond the list; erasing at either would be
    // undefined.
    if (selected < 0 || selected >= static_cast<int>(aliases.size())) return;
    aliases.erase(aliases.begin() + selected);
    view.SetAliases(aliases);
}

void AliasRename(IAliasListView& view, int listId) {
    auto aliases = view.Aliases();
    const int selected = view.SelectedAlias();
    if (selected < 0 || selected >= static_cast<int>(aliases.size())) return;
    const auto newName = view.AskNewName(aliases[selected]);
    if (!newName || RefuseName(view, *newName, listId)) return;
    // The selected alias is left out of the comparison, so changing "till" to "Till" is not taken
    // for a duplicate of itself.
    if (RefuseDuplicate(view, aliases, *newName, selected, listId)) return;
    aliases[selected] = *newName;
    view.SetAliases(aliases);
    // Selected only after the list has been set again, because the index refers to the new
    // contents.
    view.SelectAlias(selected);
}

}  // namespace editors
