// The cash drawer properties dialog with a fake view: first name and printer, the name following the printer,
// the pulse time checks, aliases, refused names and moving an entry to a new name.
#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "editors/CashDrawer.h"
#include "editors/PrinterSetting.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace editors {
namespace {

using Names = std::vector<std::u16string>;

// Runs the dialog logic against a view that is plain data: a test sets a field as the user would,
// calls the matching handler, then reads what the dialog wrote back to the view, the message box
// or the store. The fake raises no events, so a changed field has no effect until its handler or
// OnOk is called. View and messages belong to the fixture and outlive a single dialog, so tests
// that open several must reset what they compare. Entries reach the private store on OK, which the
// tests confirm by loading them again.
class CFakeCashDrawerView : public ICashDrawerView, private setup::ILabelledDialog {
public:
    void SetPrinters(const Names& names) override { printers = names; }
    int SelectedPrinter() const override { return printer; }
    void SelectPrinter(int index) override { printer = index; }
    void SetDeviceName(const std::u16string& text) override { name = text; }
    std::u16string DeviceName() const override { return name; }
    void SetPulseText(const std::u16string& text) override { pulse = text; }
    std::u16string PulseText() const override { return pulse; }
    void SetPinChoices(const std::vector<std::u16string>& choices) override { pinChoices = choices; }
    void SetPinIndex(int index) override { pin = index; }
    int PinIndex() const override { return pin; }
    void SetAliases(const Names& list) override { aliases = list; }
    Names Aliases() const override { return aliases; }
    int SelectedAlias() const override { return alias; }
    void SelectAlias(int index) override { alias = index; }
    void FocusControl(int id) override { focused = id; }
    // An empty typedAlias stands for a cancelled prompt, whereas the rename prompt below has an
    // optional for that.
    std::u16string AskNewAlias(const std::u16string&) override { return typedAlias; }
    std::optional<std::u16string> AskNewName(const std::u16string&) override { return typedName; }
    void EndDialog(bool ok) override { ended = ok; }
    setup::ILabelledDialog& Labels() override { return *this; }

    Names printers, aliases, pinChoices;
    // An index of -1 means nothing is selected, and 0 in focused means no control has been given
    // the focus.
    int printer = -1, pin = -1, alias = -1, focused = 0;
    std::u16string name, pulse, typedAlias;
    std::optional<std::u16string> typedName;
    // Has no value until EndDialog is called, so a test can tell a dialog that refused OK from one
    // that closed.
    std::optional<bool> ended;

private:
    std::vector<Control> Controls() const override { return {}; }
    void SetControlText(std::size_t, const std::u16string&) override {}
    void SetControlFont(std::size_t, const setup::LanguageFont&) override {}
    void SetDialogFont(const setup::LanguageFont&) override {}
    void SetCaption(const std::u16string&) override {}
};

// Takes the place of the message box for as long as it lives and answers OK at once, so no test
// waits for a user. The destructor must unregister it, or later messages would go to a destroyed
// object.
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

class CashDrawerDialogTest : public testing::CEditorStoreTest {
protected:
    void Printers(const Names& names) {
        for (const auto& name : names) {
            CPrinterSetting printer;
            printer.name = name;
            ASSERT_TRUE(printer.Save());
        }
    }
    // The setting is the entry to edit; naming is true where the tests expect the name to follow
    // the printer, and false for the properties of an existing entry. OnInitDialog has already
    // filled the view when this returns.
    CCashDrawer Open(const CCashDrawerSetting& setting, bool naming) {
        CCashDrawer dialog(m_view, m_texts, setting, naming);
        dialog.OnInitDialog();
        return dialog;
    }
    setup::CLanguageTable m_texts;
    CFakeCashDrawerView m_view;
    CMessages m_messages;
};

TEST_F(CashDrawerDialogTest, NewTakesItsNameFromThePrinterUntilTheNameIsTyped) {
    Printers({u"A", u"B"});
    CCashDrawer dialog = Open(CCashDrawerSetting{}, true);
    EXPECT_EQ(m_view.printers, (Names{u"A", u"B"}));
    EXPECT_EQ(m_view.printer, 0);
    // The first printer is preselected and its name gets the suffix CD: A gives ACD, and choosing
    // B below gives BCD.
    EXPECT_EQ(m_view.name, u"ACD");
    EXPECT_EQ(m_view.pulse, u"52");
    EXPECT_EQ(m_view.pin, 0);
    m_view.printer = 1;
    dialog.OnPrinterChanged();
    EXPECT_EQ(m_view.name, u"BCD");
    m_view.name = u"Till";
    // This call is what ends the following. Without it the next printer change would replace Till
    // with ACD.
    dialog.OnNameEdited();
    m_view.printer = 0;
    dialog.OnPrinterChanged();
    EXPECT_EQ(m_view.name, u"Till");

    dialog.OnOk();
    EXPECT_EQ(m_view.ended, true);
    CCashDrawerSetting stored;
    ASSERT_TRUE(stored.Load(u"Till"));
    EXPECT_EQ(stored.printer, u"A");
    EXPECT_EQ(stored.pulseOnTime, 52);
}

TEST_F(CashDrawerDialogTest, WithoutPrintersTheNameIsTheDefaultAndThePrinterEmpty) {
    CCashDrawer dialog = Open(CCashDrawerSetting{}, true);
    EXPECT_EQ(m_view.name, u"KT5500CD");
    EXPECT_EQ(m_view.printer, -1);
    // A missing printer does not block OK; the entry is stored with an empty printer name.
    dialog.OnOk();
    CCashDrawerSetting stored;
    ASSERT_TRUE(stored.Load(u"KT5500CD"));
    EXPECT_EQ(stored.printer, u"");
}

TEST_F(CashDrawerDialogTest, PropertiesSelectTheEntrysPrinterIgnoringCaseAndKeepTheName) {
    Printers({u"KT5500", u"KT5500B"});
    CCashDrawerSetting drawer;
    drawer.name = u"D";
    drawer.printer = u"kt5500b";
    drawer.pulseOnTime = 120;
    drawer.pinLowMeaning = 1;
    CCashDrawer dialog = Open(drawer, false);
    // The stored kt5500b must match the whole name without regard to case: KT5500 at index 0 is
    // only a prefix of it, so index 1 is right.
    EXPECT_EQ(m_view.printer, 1);
    EXPECT_EQ(m_view.name, u"D");
    EXPECT_EQ(m_view.pulse, u"120");
    EXPECT_EQ(m_view.pin, 1);
    // Changing the printer leaves D alone because this dialog was opened with naming off.
    m_view.printer = 0;
    dialog.OnPrinterChanged();
    EXPECT_EQ(m_view.name, u"D");

    drawer.printer = u"Gone";  // a printer that no longer exists: the first one
    Open(drawer, false);
    EXPECT_EQ(m_view.printer, 0);
}

TEST_F(CashDrawerDialogTest, PulseTimeMustBeAnIntegerFrom1To199) {
    Printers({u"P"});
    // Text that is not a number and a number out of range get different messages. The 20-digit
    // value is too big for an integer type but still consists of digits, so it belongs to the
    // range message.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"0", u"Please enter an integer between 1 and 199."},
        {u"200", u"Please enter an integer between 1 and 199."},
        {u"-5", u"Please enter an integer between 1 and 199."},
        {u"", u"Please enter an integer."},
        {u"12ms", u"Please enter an integer."},
        {u"99999999999999999999", u"Please enter an integer between 1 and 199."},
    };
    for (const auto& [text, message] : cases) {
        CCashDrawer dialog = Open(CCashDrawerSetting{}, true);
        m_view.pulse = text;
        // The view is shared by all rounds, so focus and messages are cleared to keep an earlier
        // refusal from satisfying the checks.
        m_view.focused = 0;
        m_messages.texts.clear();
        dialog.OnOk();
        EXPECT_EQ(m_messages.texts, Names{message});
        EXPECT_EQ(m_view.focused, cash_drawer_ids::kPulse);
        EXPECT_FALSE(m_view.ended.has_value());
    }
    EXPECT_TRUE(CCashDrawerSetting::ListEntries().empty());
    // Both limits are accepted, and so are blanks around the number. Each round stores under the
    // same derived name PCD, so the last one, 7, is what the load below finds.
    for (const std::u16string text : {u"1", u"199", u" 7 "}) {
        CCashDrawer dialog = Open(CCashDrawerSetting{}, true);
        m_view.pulse = text;
        dialog.OnOk();
        EXPECT_EQ(m_view.ended, true);
        m_view.ended.reset();
    }
    CCashDrawerSetting stored;
    ASSERT_TRUE(stored.Load(u"PCD"));
    EXPECT_EQ(stored.pulseOnTime, 7);
}

TEST_F(CashDrawerDialogTest, AliasesLiveInTheListUntilOkAndRefusedNamesAreNotTaken) {
    Printers({u"P"});
    CCashDrawer dialog = Open(CCashDrawerSetting{}, true);
    m_view.typedAlias = u"Cash";
    dialog.OnAliasNew();
    m_view.typedAlias = u"";  // Cancel
    dialog.OnAliasNew();
    m_view.typedAlias = u"Bad\\Name";
    dialog.OnAliasNew();
    EXPECT_EQ(m_view.aliases, Names{u"Cash"});
    // Only the backslash name produced a message; the cancelled prompt was silent.
    EXPECT_EQ(m_messages.texts.size(), 1u);

    m_view.alias = 0;
    // A leading blank makes the new name invalid, so the list keeps Cash.
    m_view.typedName = u" Lead";
    dialog.OnAliasRename();
    EXPECT_EQ(m_view.aliases, Names{u"Cash"});
    m_view.typedName = u"Till";
    dialog.OnAliasRename();
    EXPECT_EQ(m_view.aliases, Names{u"Till"});
    EXPECT_EQ(m_view.alias, 0);
    EXPECT_TRUE(CCashDrawerSetting::ReadAliases(u"PCD").empty());  // nothing stored before OK

    // With the device name empty, a new alias is not added and the focus goes to the name field.
    m_view.name = u"";
    dialog.OnAliasNew();
    EXPECT_EQ(m_view.focused, cash_drawer_ids::kName);

    // OK applies the same kind of name check: empty text, a backslash and a control character each
    // keep the dialog open and store nothing.
    for (const std::u16string bad : {u"", u"a\\b", u"x\n"}) {
        m_view.name = bad;
        m_view.focused = 0;
        dialog.OnOk();
        EXPECT_EQ(m_view.focused, cash_drawer_ids::kName);
        EXPECT_FALSE(m_view.ended.has_value());
    }
    EXPECT_TRUE(CCashDrawerSetting::ListEntries().empty());

    m_view.name = u"PCD";
    dialog.OnOk();
    EXPECT_EQ(CCashDrawerSetting::ReadAliases(u"PCD"), Names{u"Till"});
    m_view.alias = 0;
    dialog.OnAliasRemove();
    EXPECT_TRUE(m_view.aliases.empty());
}

TEST_F(CashDrawerDialogTest, ANewNameMovesTheEntryAndItsAliases) {
    Printers({u"P"});
    CCashDrawerSetting drawer;
    drawer.name = u"Old";
    drawer.printer = u"P";
    drawer.aliases = {u"OldAlias"};
    ASSERT_TRUE(drawer.Save());
    CCashDrawerSetting loaded;
    ASSERT_TRUE(loaded.Load(u"Old"));
    CCashDrawer dialog = Open(loaded, false);
    EXPECT_EQ(m_view.aliases, Names{u"OldAlias"});
    m_view.name = u"New";
    dialog.OnOk();
    // The dialog reports the name it stored, which differs from the one it was opened with.
    EXPECT_EQ(dialog.DeviceName(), u"New");
    EXPECT_EQ(CCashDrawerSetting::ListEntries(), Names{u"New"});
    EXPECT_EQ(CCashDrawerSetting::ReadAliases(u"New"), Names{u"OldAlias"});

    // Only the letter case changes: the same key, stored under the new spelling.
    ASSERT_TRUE(loaded.Load(u"New"));
    CCashDrawer again = Open(loaded, false);
    m_view.name = u"NEW";
    again.OnOk();
    // Old and new name address one key here. Writing the new entry and then deleting the old one
    // would remove the entry itself, so this case needs its own check.
    EXPECT_EQ(CCashDrawerSetting::ListEntries(), Names{u"NEW"});
    EXPECT_EQ(CCashDrawerSetting::ReadAliases(u"NEW"), Names{u"OldAlias"});
}

}  // namespace
}  // namespace editors
