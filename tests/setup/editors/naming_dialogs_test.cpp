// The naming dialogs with a fake view: what OK and Cancel leave behind, refused names, the rename dialog's
// empty start; and the alias list box shared by the properties dialogs (duplicates refused).
#include <gtest/gtest.h>

#include "editors/NamingDialogs.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace editors {
namespace {

using Names = std::vector<std::u16string>;

// One object stands in for both the dialog window and its labels; the label side is inherited
// privately and handed out through Labels(). The fields are open so that a test can change `typed`
// between two calls, as a user would.
class CFakeNamingView : public INamingView, private setup::ILabelledDialog {
public:
    void SetShownName(const std::u16string& name) override { shown = name; }
    void SetTypedName(const std::u16string& name) override { typed = name; }
    std::u16string TypedName() const override { return typed; }
    void FocusTypedName() override { ++focused; }
    void EndDialog(bool ok) override { ended = ok; }
    setup::ILabelledDialog& Labels() override { return *this; }

    std::u16string shown, typed;
    int focused = 0;
    // Unset means the dialog is still open; true and false tell OK from Cancel.
    std::optional<bool> ended;
    std::u16string caption;

private:
    // One label is enough to give the translation code a control to work on. Its text and font are
    // thrown away; the caption is kept because a test compares it.
    std::vector<Control> Controls() const override { return {{Kind::kStatic, new_name_ids::kOldNameLabel}}; }
    void SetControlText(std::size_t, const std::u16string&) override {}
    void SetControlFont(std::size_t, const setup::LanguageFont&) override {}
    void SetDialogFont(const setup::LanguageFont&) override {}
    void SetCaption(const std::u16string& text) override { caption = text; }
};

// Keeps the texts without their captions, since the tests mostly count how many refusals were
// reported. It is in force from construction to destruction, as part of the fixture.
class CMessages : public setup::IMessageBox {
public:
    CMessages() { setup::SetMessageBox(this); }
    ~CMessages() override { setup::SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string&, unsigned) override {
        texts.push_back(text);
        return setup::IDOK;
    }
    Names texts;
};

// Uses the real language table and one view per test. Dialogs opened one after the other share
// that view, so what the first left in `ended` or `typed` is still there for the next.
class NamingDialogTest : public ::testing::Test {
protected:
    NamingDialogTest() { m_texts.BuiltInTexts(nullptr); }
    setup::CLanguageTable m_texts;
    CFakeNamingView m_view;
    CMessages m_messages;
};

TEST_F(NamingDialogTest, InputLdnTakesTheTypedNameOnlyOnOk) {
    CInputLDN cancelled(m_view, m_texts);
    cancelled.deviceName = u"KT5500";
    cancelled.OnInitDialog();
    EXPECT_EQ(m_view.shown, u"KT5500");
    EXPECT_EQ(m_view.typed, u"");
    // The typed name is valid, so it is Cancel alone that keeps it from reaching `newName`.
    m_view.typed = u"Till";
    cancelled.OnCancel();
    EXPECT_EQ(m_view.ended, false);
    EXPECT_EQ(cancelled.newName, u"");  // nothing to add

    CInputLDN dialog(m_view, m_texts);
    dialog.deviceName = u"KT5500";
    dialog.OnInitDialog();
    // The cancelled dialog left `ended` at false in the shared view. Without this reset the checks
    // below could not tell a dialog that stayed open.
    m_view.ended.reset();
    // A backslash, a leading blank and a trailing line break are each refused with one message,
    // and the dialog stays open. `newName` must not pick up a refused text.
    for (const std::u16string bad : {u"a\\b", u" Till", u"Till\r\n"}) {
        m_view.typed = bad;
        dialog.OnOk();
        EXPECT_FALSE(m_view.ended.has_value());
        EXPECT_EQ(dialog.newName, u"");
    }
    EXPECT_EQ(m_messages.texts.size(), 3u);
    m_view.typed = u"";  // OK on an empty edit: nothing to add, no message
    dialog.OnOk();
    EXPECT_EQ(m_view.ended, true);
    EXPECT_EQ(dialog.newName, u"");
    EXPECT_EQ(m_messages.texts.size(), 3u);
    // A blank inside the name is allowed; it was the leading one that was refused above.
    m_view.typed = u"Till 2";
    dialog.OnOk();
    EXPECT_EQ(dialog.newName, u"Till 2");
}

TEST_F(NamingDialogTest, NewNameStartsEmptyEveryTimeAndRefusesBadNames) {
    CNewNameDlg dialog(m_view, m_texts);
    // Old text is planted in both the dialog and the view, because a dialog object can be opened
    // again. OnInitDialog has to clear both and leave the name to be replaced in the upper field.
    dialog.oldName = u"Front";
    dialog.newName = u"left over";
    m_view.typed = u"typed before";
    dialog.OnInitDialog();
    EXPECT_EQ(m_view.shown, u"Front");
    EXPECT_EQ(m_view.typed, u"");
    EXPECT_EQ(dialog.newName, u"");
    EXPECT_EQ(m_view.caption, u"New Name");
    // The focus is checked with "at least once", so setting it repeatedly is no error.
    EXPECT_GE(m_view.focused, 1);

    // Unlike CInputLDN, this dialog refuses an empty name too: a rename needs one, while adding an
    // alias may end with nothing.
    for (const std::u16string bad : {u"", u"x\ty", u"back\\slash"}) {
        m_view.typed = bad;
        dialog.OnOk();
        EXPECT_FALSE(m_view.ended.has_value());
        EXPECT_FALSE(dialog.ok);
    }
    m_view.typed = u"Counter";
    dialog.OnOk();
    EXPECT_EQ(m_view.ended, true);
    EXPECT_TRUE(dialog.ok);
    EXPECT_EQ(dialog.newName, u"Counter");

    CNewNameDlg cancelled(m_view, m_texts);
    cancelled.oldName = u"Front";
    cancelled.OnInitDialog();
    m_view.typed = u"Counter";
    cancelled.OnCancel();
    EXPECT_EQ(m_view.ended, false);
    EXPECT_FALSE(cancelled.ok);
}

// Holds the list in memory and answers the two sub-dialogs from fields. An empty `typed` stands
// for a cancelled new alias and an unset `renamed` for a cancelled rename; `askedFor` shows
// whether a sub-dialog was opened and for which name.
class CFakeAliasList : public IAliasListView {
public:
    void SetAliases(const Names& list) override { aliases = list; }
    Names Aliases() const override { return aliases; }
    int SelectedAlias() const override { return selected; }
    void SelectAlias(int index) override { selected = index; }
    void FocusControl(int id) override { focused = id; }
    std::u16string AskNewAlias(const std::u16string& deviceName) override {
        askedFor = deviceName;
        return typed;
    }
    std::optional<std::u16string> AskNewName(const std::u16string& oldName) override {
        askedFor = oldName;
        return renamed;
    }
    Names aliases;
    int selected = -1, focused = 0;
    std::u16string typed, askedFor;
    std::optional<std::u16string> renamed;
};

TEST_F(NamingDialogTest, AliasListNewRemoveRenameAndDuplicates) {
    constexpr int kName = 1010, kList = 1045;
    CFakeAliasList list;
    list.typed = u"Till";
    AliasNew(list, u"", kName, kList);  // no device name: its edit gets the focus, no dialog
    EXPECT_EQ(list.focused, kName);
    EXPECT_EQ(list.askedFor, u"");
    AliasNew(list, u"Front", kName, kList);
    EXPECT_EQ(list.askedFor, u"Front");
    list.typed = u"Bar";
    AliasNew(list, u"Front", kName, kList);
    EXPECT_EQ(list.aliases, (Names{u"Till", u"Bar"}));
    // Aliases are compared without regard to case, so "TILL" collides with "Till" and is refused
    // with a message. The cancelled entry after it adds no second one, which is why the count
    // below is 1.
    list.typed = u"TILL";  // the store would keep one value for both
    AliasNew(list, u"Front", kName, kList);
    list.typed = u"";  // Cancel
    AliasNew(list, u"Front", kName, kList);
    EXPECT_EQ(list.aliases, (Names{u"Till", u"Bar"}));
    EXPECT_EQ(m_messages.texts.size(), 1u);

    // Row 1 is "Bar". The duplicate check must skip the row being renamed, or changing only the
    // case of its own name to "BAR" would be refused as well.
    list.selected = 1;
    list.renamed = u"till";
    AliasRename(list, kList);  // the other alias's name
    EXPECT_EQ(list.aliases, (Names{u"Till", u"Bar"}));
    list.renamed = u"BAR";  // its own name in other letters
    AliasRename(list, kList);
    EXPECT_EQ(list.aliases, (Names{u"Till", u"BAR"}));
    EXPECT_EQ(list.selected, 1);
    list.renamed = std::nullopt;  // Cancel
    AliasRename(list, kList);
    EXPECT_EQ(list.aliases, (Names{u"Till", u"BAR"}));

    list.selected = 0;
    AliasRemove(list);
    EXPECT_EQ(list.aliases, Names{u"BAR"});
    // With nothing selected, neither Remove nor Rename may touch the list.
    list.selected = -1;
    AliasRemove(list);
    AliasRename(list, kList);
    EXPECT_EQ(list.aliases, Names{u"BAR"});
}

}  // namespace
}  // namespace editors
