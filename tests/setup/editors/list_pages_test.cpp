// The printer and cash drawer pages with a fake list: columns, rows from the store, the selection after a
// refill, and what New, Remove, Copy, Properties and Test hand to the dialogs.
#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "editors/CDListDlg.h"
#include "editors/PrnListDlg.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace editors {
namespace {

using testing::CEditorStoreTest;
using testing::CFakeListView;
using Names = std::vector<std::u16string>;

/// Records what the page hands over; OK stores the setting under `storeAs` when that is set.
class CFakePrinterEditor : public IPrinterEditor {
public:
    // The call is recorded before the outcome is chosen, so a cancelled dialog still shows what
    // the page handed over. On OK the name goes into the caller's setting, the entry is written to
    // the store, and the returned name lets the page find the new row when it refills.
    std::optional<std::u16string> EditPrinter(CPrinterSetting& setting, const Names& portsInUse,
                                              int ownRow) override {
        seen = setting;
        ports = portsInUse;
        row = ownRow;
        if (!storeAs) return std::nullopt;
        setting.name = *storeAs;
        setting.Save();
        return setting.name;
    }
    std::optional<std::u16string> storeAs;
    CPrinterSetting seen;
    Names ports;
    // The page passes -1 for an entry without a row and 0 or more for an existing one, so -2 still
    // standing after a button means the dialog was never opened.
    int row = -2;
    Names tests;
};

// Plays the drawer dialog the same way: record first, then Cancel while `storeAs` is unset, or
// save under that name. In place of the ports and the row it keeps the naming flag, which the
// tests expect to be true for New and Copy and false for Properties.
class CFakeDrawerEditor : public ICashDrawerEditor {
public:
    std::optional<std::u16string> EditDrawer(CCashDrawerSetting& setting, bool namingFlag) override {
        seen = setting;
        naming = namingFlag;
        if (!storeAs) return std::nullopt;
        setting.name = *storeAs;
        setting.Save();
        return setting.name;
    }
    std::optional<std::u16string> storeAs;
    CCashDrawerSetting seen;
    bool naming = false;
    Names tests;
};

/// Records the tests the pages ask for; each fails at ClaimDevice with OPOS_E_CLAIMED.
class CFakeTester : public IDeviceTester {
public:
    // Name and model text are joined with a slash so that one comparison covers both: entry B of
    // model KT5500 is recorded as "B/KT5500".
    DeviceTestResult TestPrinter(const std::u16string& name, const std::u16string& modelText) override {
        tests.push_back(name + u"/" + modelText);
        return Failed();
    }
    DeviceTestResult TestDrawer(const std::u16string& name) override {
        tests.push_back(name);
        return Failed();
    }
    static DeviceTestResult Failed() { return DeviceTestResult{false, "ClaimDevice", 102, {}}; }
    Names tests;
};

/// Records the message boxes shown.
class CShownMessages : public setup::IMessageBox {
public:
    // Message boxes go through one replaceable object. The destructor takes this one out again,
    // because the setup code would otherwise keep a pointer to a fixture that is gone.
    CShownMessages() { setup::SetMessageBox(this); }
    ~CShownMessages() override { setup::SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string& caption, unsigned) override {
        shown.push_back(caption + u": " + text);
        return setup::IDOK;
    }
    Names shown;
};

// Runs the real page and the real store classes between a fake list and fake dialogs. `m_page`
// holds on to the view, texts, editor and tester passed to it, so it is declared last: members are
// built in order of declaration and destroyed in reverse.
class PrinterPageTest : public CEditorStoreTest {
protected:
    PrinterPageTest() { m_texts.BuiltInTexts(nullptr); }
    // Writes an entry straight to the store, past the page, so a test must call OnInitDialog or
    // RefillList before the list shows it. ASSERT_TRUE needs a void function and on failure leaves
    // this helper, not the test that called it.
    void Save(const std::u16string& name, const std::u16string& port, int portType = kPortSerial,
              Names aliases = {}) {
        CPrinterSetting setting;
        setting.name = name;
        setting.interfaceName = port;
        setting.portType = portType;
        setting.aliases = std::move(aliases);
        ASSERT_TRUE(setting.Save());
    }
    setup::CLanguageTable m_texts;
    CFakeListView m_view;
    CFakePrinterEditor m_editor;
    CFakeTester m_tester;
    CShownMessages m_messages;
    CPrnListDlg m_page{m_view, m_texts, &m_editor, &m_tester};
};

TEST_F(PrinterPageTest, ColumnsAndRowsOfEveryPortKind) {
    Save(u"1Serial", u"COM1");
    // The port record is written before the entry that refers to it. The fourth argument is the
    // far end shown before the arrow in the Port column, here LPT1 in "LPT1->COM5".
    WritePortRecord(u"COM5", common::kConnectionParallel, false, u"LPT1");
    Save(u"2Parallel", u"COM5", kPortParallel);
    WritePortRecord(u"COM6", common::kConnectionUsb, true);
    Save(u"3Usb", u"COM6", kPortUsb);  // its model follows the record: VX6300TH
    WritePortRecord(u"COM7", common::kConnectionEthernet, false, u"192.168.0.5", 9100);
    Save(u"4Net", u"COM7", kPortEthernet);
    Save(u"5Lost", u"COM8", kPortUsb);  // no record for COM8
    // The width must be set before OnInitDialog, which sizes the columns from it. Name takes 100
    // and four others 80 each, 420 together; of the remaining 180 the Port column gets 166.
    m_view.clientWidth = 600;
    m_page.OnInitDialog();

    EXPECT_EQ(m_view.columns, (std::vector<ListColumn>{{u"Name", 100},
                                                       {u"Port", 166},
                                                       {u"Baudrate", 80},
                                                       {u"Paper Size", 80},
                                                       {u"Priority", 80},
                                                       {u"Model", 80}}));
    using Row = std::vector<std::u16string>;
    // The baud rate is filled for the serial entry and blank for the other port kinds. An entry
    // whose port record is missing still gets its row, with the name alone, so the user can select
    // and remove it.
    EXPECT_EQ(m_view.rows, (std::vector<Row>{
                               {u"1Serial", u"COM1", u"115200", u"82.5/76", u"Speed", u"KT5500"},
                               {u"2Parallel", u"LPT1->COM5", u"", u"82.5/76", u"Speed", u"KT5500"},
                               {u"3Usb", u"USB->COM6", u"", u"82.5/76", u"Speed", u"VX6300TH"},
                               {u"4Net", u"192.168.0.5:9100->COM7", u"", u"82.5/76", u"Speed", u"KT5500"},
                               {u"5Lost", u"", u"", u"", u"", u""},
                           }));
    // One bare port name per entry, in row order and without the arrow text; COM8 is listed
    // although its row shows no port. The order matters because the properties dialog gets this
    // list together with a row index that marks the entry's own port.
    EXPECT_EQ(m_page.PortsInUse(), (Names{u"COM1", u"COM5", u"COM6", u"COM7", u"COM8"}));
    EXPECT_EQ(m_view.selected, 0);
}

TEST_F(PrinterPageTest, RefillSelectsTheRowTheNameOrTheRowBefore) {
    for (const char16_t* name : {u"A", u"B", u"C"}) Save(name, u"COM1");
    m_page.OnInitDialog();
    m_view.selected = 2;
    // With neither a row nor a name given, the selection from before the refill is kept, here row
    // 2.
    m_page.RefillList(-1, u"");
    EXPECT_EQ(m_view.selected, 2);
    m_page.RefillList(-1, u"B");
    EXPECT_EQ(m_view.selected, 1);
    // "b" matches no row, so the refill falls back to the selection it found, which the call
    // before had left at row 1.
    m_page.RefillList(-1, u"b");  // names compare case-sensitively
    EXPECT_EQ(m_view.selected, 1);
    // An explicit row wins over the name: C sits in row 2, yet row 0 is selected.
    m_page.RefillList(0, u"C");
    EXPECT_EQ(m_view.selected, 0);
    // Row 7 does not exist in a list of three. The selection is cleared instead of being moved to
    // the nearest row.
    m_page.RefillList(7, u"");
    EXPECT_EQ(m_view.selected, -1);
}

TEST_F(PrinterPageTest, RemoveDeletesTheSelectedEntryAndNothingWithoutASelection) {
    Save(u"A", u"COM1", kPortSerial, {u"AliasA"});
    Save(u"B", u"COM2", kPortSerial, {u"AliasB"});
    m_page.OnInitDialog();
    // OnInitDialog has selected the first row, so the empty selection has to be forced. Remove
    // must then delete nothing, and the list ends with row 0 selected.
    m_view.selected = -1;
    m_page.OnRemove();
    EXPECT_EQ(m_view.Names(), (Names{u"A", u"B"}));
    EXPECT_EQ(m_view.selected, 0);

    // B is the last row, so its index is no longer valid once it is gone and the selection has to
    // move up to row 0.
    m_view.selected = 1;
    m_page.OnRemove();
    EXPECT_EQ(m_view.Names(), Names{u"A"});
    EXPECT_EQ(m_view.selected, 0);
    // The alias is looked up twice: through the printer class, and as a raw value under the class
    // key, where a leftover would still resolve to a removed entry. A's alias must survive the
    // removal of B.
    EXPECT_TRUE(CPrinterSetting::ReadAliases(u"B").empty());
    EXPECT_FALSE(ReadString(common::kPrinterClassKey, u"AliasB").has_value());
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"A"), Names{u"AliasA"});
}

TEST_F(PrinterPageTest, NewCopyAndPropertiesPrepareTheDialog) {
    Save(u"A", u"COM1");
    // B is built by hand because the Save helper sets no speed. 9600 differs from the 115200 of a
    // fresh setting, which tells a copied setting from a new one further down.
    CPrinterSetting source;
    source.name = u"B";
    source.interfaceName = u"COM2";
    source.baudRate = 9600;
    source.aliases = {u"BAlias"};
    ASSERT_TRUE(source.Save());
    m_page.OnInitDialog();

    // `storeAs` is still unset, so this New is cancelled. Row -1 says that none of the ports
    // passed along belongs to the entry being edited.
    m_page.OnNew();
    EXPECT_EQ(m_editor.row, -1);
    EXPECT_TRUE(m_editor.seen.name.empty());
    EXPECT_EQ(m_editor.seen.baudRate, 115200);
    EXPECT_EQ(m_editor.ports, (Names{u"COM1", u"COM2"}));

    // A copy takes over the settings but not the name or the aliases, since those identify the
    // source entry. The fake saves it as C, and the page refills and selects the row with the
    // returned name.
    m_view.selected = 1;
    m_editor.storeAs = u"C";
    m_page.OnCopy();
    EXPECT_EQ(m_editor.row, -1);
    EXPECT_TRUE(m_editor.seen.name.empty());
    EXPECT_TRUE(m_editor.seen.aliases.empty());
    EXPECT_EQ(m_editor.seen.baudRate, 9600);
    EXPECT_EQ(m_editor.seen.interfaceName, u"COM2");
    EXPECT_EQ(m_view.Names(), (Names{u"A", u"B", u"C"}));
    EXPECT_EQ(m_view.selected, 2);  // the stored entry
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"B"), Names{u"BAlias"});

    m_view.selected = 1;
    m_editor.storeAs.reset();  // Cancel: the list stays as it was
    m_page.OnProperties();
    // The entry's own row goes along so that the dialog can leave its own port out when it looks
    // for one already in use.
    EXPECT_EQ(m_editor.row, 1);
    EXPECT_EQ(m_editor.seen.name, u"B");
    EXPECT_EQ(m_editor.seen.aliases, Names{u"BAlias"});
    EXPECT_EQ(m_view.selected, 1);

    // The test runs behind the wait cursor, then its message names the step that failed and why.
    m_page.OnTest();
    EXPECT_EQ(m_tester.tests, Names{u"B/KT5500"});
    EXPECT_EQ(m_view.waits, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_messages.shown,
              Names{u"Information: Error executing test!\n\nClaimDevice: OPOS_E_CLAIMED: another application has "
                    u"claimed the device"});
}

TEST_F(PrinterPageTest, ButtonsWithoutASelectionOpenNothing) {
    Save(u"A", u"COM1");
    m_page.OnInitDialog();
    m_view.selected = -1;
    m_page.OnCopy();
    m_page.OnProperties();
    m_page.OnTest();
    // The recorder still holds its start value, so neither Copy nor Properties reached the dialog.
    EXPECT_EQ(m_editor.row, -2);
    EXPECT_TRUE(m_tester.tests.empty());
    EXPECT_TRUE(m_messages.shown.empty());

    CPrnListDlg withoutDialogs(m_view, m_texts, nullptr);  // no dialog to open yet: nothing happens
    withoutDialogs.OnInitDialog();
    withoutDialogs.OnNew();
    withoutDialogs.OnProperties();
    withoutDialogs.OnTest();
    EXPECT_EQ(m_view.Names(), Names{u"A"});
}

// The drawer twin of the printer page fixture, with the same order of members for the same reason.
class DrawerPageTest : public CEditorStoreTest {
protected:
    DrawerPageTest() { m_texts.BuiltInTexts(nullptr); }
    void Save(const std::u16string& name, const std::u16string& printer, int pulse, int pin) {
        CCashDrawerSetting setting;
        setting.name = name;
        setting.printer = printer;
        setting.pulseOnTime = pulse;
        setting.pinLowMeaning = pin;
        // Each drawer gets an alias derived from its name, D1 for instance "D1Alias", so the tests
        // can tell whose alias was shown, left out of a copy or removed.
        setting.aliases = {name + u"Alias"};
        ASSERT_TRUE(setting.Save());
    }
    setup::CLanguageTable m_texts;
    CFakeListView m_view;
    CFakeDrawerEditor m_editor;
    CFakeTester m_tester;
    CShownMessages m_messages;
    CCDListDlg m_page{m_view, m_texts, &m_editor, &m_tester};
};

TEST_F(DrawerPageTest, ColumnsRowsAndButtons) {
    Save(u"D1", u"Front", 52, 0);
    Save(u"D2", u"Back", 120, 1);
    // Pin value 5 is neither 0 (Open) nor 1 (Close), and its column stays blank instead of showing
    // a number.
    Save(u"D3", u"", 7, 5);
    // Four columns of equal width: 403 gives 100 to each, and the 3 left over go to none of them.
    m_view.clientWidth = 403;
    m_page.OnInitDialog();
    EXPECT_EQ(m_view.columns, (std::vector<ListColumn>{{u"Name", 100},
                                                       {u"Pulse Time", 100},
                                                       {u"Pin Low Meaning", 100},
                                                       {u"Attached To Printer", 100}}));
    using Row = std::vector<std::u16string>;
    EXPECT_EQ(m_view.rows, (std::vector<Row>{{u"D1", u"52", u"Open", u"Front"},
                                             {u"D2", u"120", u"Close", u"Back"},
                                             {u"D3", u"7", u"", u""}}));

    m_page.OnNew();
    EXPECT_TRUE(m_editor.naming);
    EXPECT_EQ(m_editor.seen.pulseOnTime, 52);

    // Copying D2 keeps printer and pulse time and drops name and aliases. The entry saved as D4
    // becomes the fourth row, so index 3 is selected.
    m_view.selected = 1;
    m_editor.storeAs = u"D4";
    m_page.OnCopy();
    EXPECT_TRUE(m_editor.naming);
    EXPECT_TRUE(m_editor.seen.name.empty());
    EXPECT_TRUE(m_editor.seen.aliases.empty());
    EXPECT_EQ(m_editor.seen.printer, u"Back");
    EXPECT_EQ(m_editor.seen.pulseOnTime, 120);
    EXPECT_EQ(m_view.selected, 3);

    m_view.selected = 0;
    m_editor.storeAs.reset();
    m_page.OnProperties();
    EXPECT_FALSE(m_editor.naming);
    EXPECT_EQ(m_editor.seen.name, u"D1");
    EXPECT_EQ(m_editor.seen.aliases, Names{u"D1Alias"});

    // A drawer test is asked for by name alone. The fake tester fails it, which leads to one
    // message box.
    m_page.OnTest();
    EXPECT_EQ(m_tester.tests, Names{u"D1"});
    EXPECT_EQ(m_messages.shown.size(), 1u);

    // Without a selection all four drawers stay. With row 1 selected, D2 goes and its alias value
    // disappears from the class key with it.
    m_view.selected = -1;
    m_page.OnRemove();
    EXPECT_EQ(m_view.Names(), (Names{u"D1", u"D2", u"D3", u"D4"}));
    m_view.selected = 1;
    m_page.OnRemove();
    EXPECT_EQ(m_view.Names(), (Names{u"D1", u"D3", u"D4"}));
    EXPECT_FALSE(ReadString(common::kDrawerClassKey, u"D2Alias").has_value());
}

}  // namespace
}  // namespace editors
