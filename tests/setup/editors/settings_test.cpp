// Printer and cash drawer entries in the store: what is written, what is read back, listing, aliases, the
// virtual port record and the names that are refused.
#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "editors/CashDrawerSetting.h"
#include "editors/EntryName.h"
#include "editors/PrinterSetting.h"

namespace editors {
namespace {

using testing::CEditorStoreTest;

// Writes printer and cash drawer entries through CPrinterSetting and CCashDrawerSetting and checks
// each result from two sides: the raw strings in the store and a Load into an object. An entry is
// a key of its own whose unnamed value holds the program id, while an alias is a value in the
// class key with the entry's name as its data. Exact listings such as {"Mine"} rely on a store
// without other entries when a test starts. Two tests at the end of their groups need no store:
// they check the name rules and the code-to-text tables directly.
class PrinterSettingTest : public CEditorStoreTest {};

TEST_F(PrinterSettingTest, SaveWritesEveryValueAsTextAndLoadReadsItBack) {
    CPrinterSetting setting;
    setting.name = u"Front";
    // Baud rate, paper code, interface and flow control all differ from the defaults that Reset
    // restores below, so a value that Save or Load skipped would show up as 115200, 5, COM1 or 1.
    setting.baudRate = 9600;
    setting.paperCode = 8;
    setting.interfaceName = u"COM3";
    setting.priority = 1;
    setting.flowControl = 2;
    setting.aliases = {u"Receipt", u"Till"};
    ASSERT_TRUE(setting.Save());

    const auto path = PrinterPath(u"Front");
    // The empty value name addresses the key's unnamed value. ListEntries goes by this program id,
    // so an entry saved without it would not be listed.
    EXPECT_EQ(ReadString(path, u""), u"Tarnwick.OPOS.POSPrinter");
    EXPECT_EQ(ReadString(path, u"Baudrate"), u"9600");
    EXPECT_EQ(ReadString(path, u"PaperPrinterWidth"), u"8");
    EXPECT_EQ(ReadString(path, u"Interface"), u"COM3");
    EXPECT_EQ(ReadString(path, u"FlowCtrl"), u"2");
    // The alias is the value name and the entry is the data, so one alias can point to one entry
    // only, while an entry finds its aliases by searching the data.
    EXPECT_EQ(ReadString(common::kPrinterClassKey, u"Till"), u"Front");

    CPrinterSetting loaded;
    ASSERT_TRUE(loaded.Load(u"Front"));
    EXPECT_EQ(loaded.baudRate, 9600);
    EXPECT_EQ(loaded.paperCode, 8);
    EXPECT_EQ(loaded.interfaceName, u"COM3");
    EXPECT_EQ(loaded.priority, 1);
    EXPECT_EQ(loaded.flowControl, 2);
    EXPECT_EQ(loaded.aliases, (std::vector<std::u16string>{u"Receipt", u"Till"}));
    // portType was not set before saving, so this also pins serial as the type of an entry that
    // names none.
    EXPECT_EQ(loaded.EffectivePortType(), kPortSerial);

    // Saving again replaces the aliases; an alias of another entry stays.
    WriteString(common::kPrinterClassKey, u"Other", u"Back");
    loaded.aliases = {u"Counter"};
    ASSERT_TRUE(loaded.Save());
    // Receipt and Till were stored by the first Save. Finding Counter alone shows that the second
    // Save removed both from the class key before or while adding the new one.
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Front"), std::vector<std::u16string>{u"Counter"});
    EXPECT_EQ(ReadString(common::kPrinterClassKey, u"Other"), u"Back");

    loaded.Reset();
    EXPECT_TRUE(loaded.name.empty());
    EXPECT_EQ(loaded.baudRate, 115200);
    EXPECT_EQ(loaded.paperCode, 5);
    EXPECT_EQ(loaded.interfaceName, u"COM1");
    EXPECT_EQ(loaded.flowControl, 1);
    EXPECT_TRUE(loaded.aliases.empty());
}

TEST_F(PrinterSettingTest, LoadKeepsFieldsOfMissingValuesAndReadsOddText) {
    WriteString(PrinterPath(u"Hand"), u"", u"Tarnwick.OPOS.POSPrinter");
    WriteString(PrinterPath(u"Hand"), u"Baudrate", u"fast");
    WriteString(PrinterPath(u"Hand"), u"FlowCtrl", u"");
    CPrinterSetting setting;
    setting.paperCode = 3;
    ASSERT_TRUE(setting.Load(u"Hand"));
    // Text without a number reads as 0, not as the default 115200. Only an empty or missing value
    // leaves the field as it was before Load.
    EXPECT_EQ(setting.baudRate, 0);
    EXPECT_EQ(setting.flowControl, 1);  // present but empty
    EXPECT_EQ(setting.paperCode, 3);    // missing: kept
    EXPECT_EQ(setting.interfaceName, u"COM1");

    EXPECT_FALSE(setting.Load(u"Missing"));
    // A failed Load has already taken over the requested name, so callers must go by the return
    // value and not by a filled name.
    EXPECT_EQ(setting.name, u"Missing");
}

TEST_F(PrinterSettingTest, ListingSkipsEntriesOfOtherServiceObjects) {
    CPrinterSetting mine;
    mine.name = u"Mine";
    ASSERT_TRUE(mine.Save());
    WriteString(PrinterPath(u"Foreign"), u"", u"Other.OPOS.POSPrinter");
    // Differs from the printer id in case alone, so the comparison is case-sensitive. The
    // neighbours cover a foreign id, the drawer id under the printer class, and a key with no
    // unnamed value at all.
    WriteString(PrinterPath(u"Shouting"), u"", u"TARNWICK.OPOS.POSPRINTER");
    WriteString(PrinterPath(u"Drawerish"), u"", u"Tarnwick.OPOS.KT5500CD");
    WriteString(PrinterPath(u"Bare"), u"Interface", u"COM2");
    EXPECT_EQ(CPrinterSetting::ListEntries(), std::vector<std::u16string>{u"Mine"});
}

TEST_F(PrinterSettingTest, RemoveEntryTakesItsAliasesAlong) {
    CPrinterSetting setting;
    setting.name = u"Front";
    setting.aliases = {u"A1", u"A2"};
    ASSERT_TRUE(setting.Save());
    // This alias names Back, which has no key here. It must survive because removal picks aliases
    // by their data, not by whether their target exists.
    WriteString(common::kPrinterClassKey, u"Keep", u"Back");
    ASSERT_TRUE(CPrinterSetting::RemoveEntry(u"Front"));
    EXPECT_FALSE(ReadString(PrinterPath(u"Front"), u"").has_value());
    EXPECT_FALSE(ReadString(common::kPrinterClassKey, u"A1").has_value());
    EXPECT_FALSE(ReadString(common::kPrinterClassKey, u"A2").has_value());
    EXPECT_EQ(ReadString(common::kPrinterClassKey, u"Keep"), u"Back");
    // The key is gone after the first call, so a second removal reports false instead of counting
    // as done.
    EXPECT_FALSE(CPrinterSetting::RemoveEntry(u"Front"));
}

TEST_F(PrinterSettingTest, AliasesAfterALongValueAreStillFound) {
    // Another program's value of more than 256 bytes in the class key hides no alias.
    WriteString(common::kPrinterClassKey, u"0Long", std::u16string(300, u'x'));
    // One long value is in place before Save and another is added after it, so the alias search is
    // tried against long data in saving, reading and removing. By name both sort ahead of ZLast,
    // so a search in name order that stopped at either would miss the alias.
    CPrinterSetting setting;
    setting.name = u"Front";
    setting.aliases = {u"ZLast"};
    ASSERT_TRUE(setting.Save());
    WriteString(common::kPrinterClassKey, u"1Long", std::u16string(300, u'y'));
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Front"), std::vector<std::u16string>{u"ZLast"});
    ASSERT_TRUE(CPrinterSetting::RemoveEntry(u"Front"));
    EXPECT_FALSE(ReadString(common::kPrinterClassKey, u"ZLast").has_value());
}

// Port types 1 to 3 take their link from the interface's virtual port record.
TEST_F(PrinterSettingTest, VirtualPortRecordGivesTheLink) {
    struct Case {
        int portType;
        // Written as the record's connection type; a row with 0 writes no record and so tests an
        // interface without one.
        platform::DWORD connection;  // 0: no record at all
        // Expected both as linkKind and as EffectivePortType. Without a record it is 0 even though
        // the saved port type is kPortUsb.
        int linkKind;
        std::u16string target, ip;
        int ipPort;
    };
    const Case cases[] = {
        {kPortParallel, common::kConnectionParallel, kPortParallel, u"LPT1", u"", 0},
        {kPortUsb, common::kConnectionUsb, kPortUsb, u"", u"", 0},
        {kPortEthernet, common::kConnectionEthernet, kPortEthernet, u"", u"192.168.0.5", 9100},
        {kPortUsb, 0, 0, u"", u"", 0},
        // The record decides, not the port type.
        {kPortUsb, common::kConnectionEthernet, kPortEthernet, u"", u"10.0.0.2", 4000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each row gets its own port, COM5 for the first up to COM9 for the fifth, so no row sees
        // a record of an earlier one. The digit is a single character: a sixth row would give
        // "COM:" and needs another scheme.
        const std::u16string port = u"COM" + std::u16string(1, static_cast<char16_t>(u'5' + n++));
        // The record has one text parameter for the target, which carries either a port name such
        // as LPT1 or an IP address. No row fills both.
        if (c.connection != 0)
            WritePortRecord(port, c.connection, false, c.target.empty() ? c.ip : c.target,
                            static_cast<platform::DWORD>(c.ipPort));
        CPrinterSetting setting;
        setting.name = u"P";
        setting.interfaceName = port;
        setting.portType = c.portType;
        ASSERT_TRUE(setting.Save());
        // A fresh object for each row, since Load can keep fields whose values are missing and
        // would otherwise carry a link over from the row before.
        CPrinterSetting loaded;
        ASSERT_TRUE(loaded.Load(u"P"));
        EXPECT_EQ(loaded.linkKind, c.linkKind);
        EXPECT_EQ(loaded.EffectivePortType(), c.linkKind);
        EXPECT_EQ(loaded.targetPort, c.target);
        EXPECT_EQ(loaded.ipAddress, c.ip);
        EXPECT_EQ(loaded.ipPort, c.ipPort);
    }
}

TEST_F(PrinterSettingTest, LoadRewritesTheModelThatTheVirtualPortServes) {
    WritePortRecord(u"COM7", common::kConnectionUsb, true);
    CPrinterSetting setting;
    setting.name = u"Wide";
    setting.interfaceName = u"COM7";
    setting.portType = kPortUsb;
    setting.aliases = {u"WideAlias"};
    ASSERT_TRUE(setting.Save());
    // Save stores the object's own model, 0, without consulting the record. Without this check the
    // "1" found later would not prove that Load wrote it.
    ASSERT_EQ(ReadString(PrinterPath(u"Wide"), u"Model"), u"0");

    CPrinterSetting loaded;
    ASSERT_TRUE(loaded.Load(u"Wide"));
    EXPECT_EQ(loaded.model, 1);
    EXPECT_EQ(ReadString(PrinterPath(u"Wide"), u"Model"), u"1");
    // Save replaces an entry's aliases, so a rewrite from an object that had not read them yet
    // would lose WideAlias.
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Wide"), std::vector<std::u16string>{u"WideAlias"});

    // A serial entry is never compared with a record.
    setting.name = u"Serial";
    // The interface is still COM7, whose record turned the model to 1 above. Only the port type
    // changes, so it alone accounts for the model staying 0.
    setting.portType = kPortSerial;
    ASSERT_TRUE(setting.Save());
    ASSERT_TRUE(loaded.Load(u"Serial"));
    EXPECT_EQ(ReadString(PrinterPath(u"Serial"), u"Model"), u"0");
}

TEST(EntryNameTest, RefusesNamesThatAreNotOneStoreName) {
    // The backslash separates keys in a store path, so "a\b" would name two levels. Control
    // characters are refused anywhere, including 0x7f, and blanks at either end, including the
    // no-break space.
    for (const std::u16string bad : {u"", u"a\\b", u"\\", u"tab\there", u"line\nbreak", u"\x7f", u" lead",
                                     u"trail ", u"\u00a0x"}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        const auto problem = EntryNameProblem(bad);
        ASSERT_TRUE(problem.has_value());
        // The returned text is the reason for the refusal, so it may not be empty.
        EXPECT_FALSE(problem->empty());
    }
    // Blanks inside a name, characters outside ASCII, slashes and colons are allowed, and one
    // character is long enough.
    for (const std::u16string good : {u"KT5500", u"Front desk", u"打印机", u"a/b:c", u"x"})
        EXPECT_FALSE(EntryNameProblem(good).has_value());
}

class RefusedNameTest : public CEditorStoreTest {};

TEST_F(RefusedNameTest, SaveWithARefusedNameOrAliasWritesNothing) {
    for (const std::u16string bad : {u"", u"a\\b", u" x", u"x\t"}) {
        CPrinterSetting printer;
        printer.name = bad;
        EXPECT_FALSE(printer.Save());
        printer.name = u"Good";
        // The valid alias comes first on purpose: if Save wrote aliases while checking them, "ok"
        // would be in the class key by the time the bad one was refused. The last check of this
        // test looks for it.
        printer.aliases = {u"ok", bad};
        EXPECT_FALSE(printer.Save());
        CCashDrawerSetting drawer;
        drawer.name = bad;
        EXPECT_FALSE(drawer.Save());
        drawer.name = u"Good";
        drawer.aliases = {bad};
        EXPECT_FALSE(drawer.Save());
    }
    EXPECT_TRUE(CPrinterSetting::ListEntries().empty());
    EXPECT_TRUE(CCashDrawerSetting::ListEntries().empty());
    EXPECT_FALSE(ReadString(common::kPrinterClassKey, u"ok").has_value());
}

TEST(PrinterTextsTest, CodeTables) {
    // Paper codes do not follow the width, and codes outside the table, here 10 and -1, fall back
    // to the text of code 0. ModelText and PinText return an empty text for an unknown code
    // instead.
    const std::pair<int, std::u16string> paper[] = {{0, u"58/48"},   {7, u"76/64"},   {1, u"76/72"},
                                                    {9, u"82.5/64"}, {6, u"82.5/80"}, {10, u"58/48"},
                                                    {-1, u"58/48"}};
    for (const auto& [code, text] : paper) EXPECT_EQ(CPrinterSetting::PaperText(code), text) << code;
    EXPECT_EQ(CPrinterSetting::PriorityText(0), u"Speed");
    EXPECT_EQ(CPrinterSetting::PriorityText(1), u"Quality");
    EXPECT_EQ(CPrinterSetting::ModelText(0), u"KT5500");
    EXPECT_EQ(CPrinterSetting::ModelText(1), u"VX6300TH");
    EXPECT_EQ(CPrinterSetting::ModelText(2), u"");
    // The lookup ignores case. No match gives -1, because 0 is a real model.
    EXPECT_EQ(ModelFromText(u"vx6300th"), 1);
    EXPECT_EQ(ModelFromText(u"KT5500"), 0);
    EXPECT_EQ(ModelFromText(u""), -1);
    EXPECT_EQ(CCashDrawerSetting::PinText(0), u"Open");
    EXPECT_EQ(CCashDrawerSetting::PinText(1), u"Close");
    EXPECT_EQ(CCashDrawerSetting::PinText(2), u"");
}

class CashDrawerSettingTest : public CEditorStoreTest {};

TEST_F(CashDrawerSettingTest, SaveLoadListAndRemove) {
    CCashDrawerSetting drawer;
    EXPECT_EQ(drawer.pulseOnTime, 52);
    EXPECT_EQ(drawer.pinLowMeaning, 0);
    drawer.name = u"Till";
    drawer.printer = u"Front";
    drawer.pulseOnTime = 120;
    drawer.pinLowMeaning = 1;
    drawer.aliases = {u"Cash"};
    ASSERT_TRUE(drawer.Save());
    EXPECT_EQ(ReadString(DrawerPath(u"Till"), u""), u"Tarnwick.OPOS.KT5500CD");
    EXPECT_EQ(ReadString(DrawerPath(u"Till"), u"PulseOnTime"), u"120");
    // The stored number is pinLowMeaning itself, so 1 under PinOpen stands for the text "Close",
    // as PinText(1) gives it.
    EXPECT_EQ(ReadString(DrawerPath(u"Till"), u"PinOpen"), u"1");
    EXPECT_EQ(ReadString(common::kDrawerClassKey, u"Cash"), u"Till");

    // A printer's program id does not count under the drawer class, so each class lists only
    // entries with its own id.
    WriteString(DrawerPath(u"PrinterProgId"), u"", u"Tarnwick.OPOS.POSPrinter");
    WriteString(DrawerPath(u"Foreign"), u"", u"Other.OPOS.CashDrawer");
    EXPECT_EQ(CCashDrawerSetting::ListEntries(), std::vector<std::u16string>{u"Till"});

    CCashDrawerSetting loaded;
    ASSERT_TRUE(loaded.Load(u"Till"));
    EXPECT_EQ(loaded.printer, u"Front");
    EXPECT_EQ(loaded.pulseOnTime, 120);
    EXPECT_EQ(loaded.pinLowMeaning, 1);
    EXPECT_EQ(loaded.aliases, std::vector<std::u16string>{u"Cash"});
    loaded.Reset();
    EXPECT_EQ(loaded.pulseOnTime, 52);
    EXPECT_TRUE(loaded.printer.empty());

    ASSERT_TRUE(CCashDrawerSetting::RemoveEntry(u"Till"));
    // As with printers, removing the entry also clears the aliases that point to it.
    EXPECT_FALSE(ReadString(common::kDrawerClassKey, u"Cash").has_value());
    EXPECT_TRUE(CCashDrawerSetting::ListEntries().empty());
    EXPECT_FALSE(loaded.Load(u"Till"));
}

}  // namespace
}  // namespace editors
