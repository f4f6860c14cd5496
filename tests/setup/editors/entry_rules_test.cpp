// The entry rules on a private store: copy and rename carrying (or not) aliases, drawers following a renamed
// printer, refusals that write nothing, the virtual port record, port type choices, IP addresses and the
// occupied-port question.
#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "editors/EntryRules.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"

namespace editors {
namespace {

using Names = std::vector<std::u16string>;

// Exercises the rules for storing, renaming and copying entries directly, without a dialog. The
// helpers save printers and drawers with fixed settings; a test then calls one rule and reads the
// store again to see what moved, what stayed and what was left unwritten. The rules answer with an
// optional problem text, where no value means success. Port type choices, address parsing and the
// search in a list of ports need no store, and the first two are tested without this fixture.
class EntryRulesTest : public testing::CEditorStoreTest {
protected:
    // An injected fault lasts beyond the call that set it, so it is cleared here even if a test
    // ended early, and before the base class takes the store down.
    void TearDown() override {
        platform::ClearRegistryFaults();
        CEditorStoreTest::TearDown();
    }
    // The fixed settings are the values that the rename and copy tests look for afterwards. EXPECT
    // is used because ASSERT needs a function that returns void, and this one returns the entry.
    static CPrinterSetting Printer(const std::u16string& name, const std::u16string& port,
                                   Names aliases = {}) {
        CPrinterSetting printer;
        printer.name = name;
        printer.interfaceName = port;
        printer.baudRate = 9600;
        printer.paperCode = 2;
        printer.priority = 1;
        printer.flowControl = 2;
        printer.aliases = std::move(aliases);
        EXPECT_TRUE(printer.Save());
        return printer;
    }
    static void Drawer(const std::u16string& name, const std::u16string& printer, Names aliases = {}) {
        CCashDrawerSetting drawer;
        drawer.name = name;
        drawer.printer = printer;
        // The copy test looks for this value to prove that the pulse time was carried over.
        drawer.pulseOnTime = 77;
        drawer.aliases = std::move(aliases);
        EXPECT_TRUE(drawer.Save());
    }
    static std::u16string DrawerPrinter(const std::u16string& name) {
        CCashDrawerSetting drawer;
        EXPECT_TRUE(drawer.Load(name));
        return drawer.printer;
    }
};

TEST_F(EntryRulesTest, RenameMovesAliasesAndTheAttachedDrawers) {
    Printer(u"Front", u"COM3", {u"Till1", u"Till2"});
    Printer(u"Back", u"COM4", {u"Kitchen"});
    Drawer(u"FrontCD", u"Front");
    Drawer(u"OddCaseCD", u"FRONT");  // the drawer dialog matches its printer ignoring case
    Drawer(u"BackCD", u"Back");

    // A rename touches more than the printer's own key: its aliases move along, and drawers that
    // name it must be rewritten, or they would point to a printer that no longer exists. Back, its
    // alias and its drawer show that unrelated entries are left alone.
    EXPECT_EQ(RenamePrinterEntry(u"Front", u"Counter"), std::nullopt);
    EXPECT_EQ(CPrinterSetting::ListEntries(), (Names{u"Back", u"Counter"}));
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Counter"), (Names{u"Till1", u"Till2"}));
    EXPECT_TRUE(CPrinterSetting::ReadAliases(u"Front").empty());
    CPrinterSetting moved;
    ASSERT_TRUE(moved.Load(u"Counter"));
    EXPECT_EQ(moved.interfaceName, u"COM3");
    EXPECT_EQ(moved.baudRate, 9600);
    EXPECT_EQ(moved.flowControl, 2);
    EXPECT_EQ(DrawerPrinter(u"FrontCD"), u"Counter");
    EXPECT_EQ(DrawerPrinter(u"OddCaseCD"), u"Counter");
    EXPECT_EQ(DrawerPrinter(u"BackCD"), u"Back");
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Back"), Names{u"Kitchen"});

    // Only the letter case: the same key under the new spelling, aliases and drawers along.
    EXPECT_EQ(RenamePrinterEntry(u"Counter", u"COUNTER"), std::nullopt);
    EXPECT_EQ(CPrinterSetting::ListEntries(), (Names{u"Back", u"COUNTER"}));
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"COUNTER"), (Names{u"Till1", u"Till2"}));
    // The drawer's reference takes the new spelling too, although the old one would still match
    // without regard to case.
    EXPECT_EQ(DrawerPrinter(u"FrontCD"), u"COUNTER");
}

TEST_F(EntryRulesTest, RenameAndCopyRefuseWithoutWritingAnything) {
    Printer(u"A", u"COM1", {u"AliasA"});
    Printer(u"B", u"COM2");
    Drawer(u"ACD", u"A", {u"DrawerAlias"});
    Drawer(u"BCD", u"B");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each case names
        // its entries itself.
        EntryProblem (*run)();
    };
    // Renaming A to b is refused because names ignore case and B exists. The cases run one after
    // another on the same store, so a refusal that wrote something would show in the checks after
    // the loop.
    const Case cases[] = {
        {"missing printer", [] { return RenamePrinterEntry(u"Nope", u"X"); }},
        {"printer name taken", [] { return RenamePrinterEntry(u"A", u"b"); }},
        {"backslash", [] { return RenamePrinterEntry(u"A", u"x\\y"); }},
        {"empty", [] { return RenamePrinterEntry(u"A", u""); }},
        {"trailing blank", [] { return CopyPrinterEntry(u"A", u"X "); }},
        {"copy onto another", [] { return CopyPrinterEntry(u"A", u"B"); }},
        {"copy of nothing", [] { return CopyPrinterEntry(u"", u"X"); }},
        {"drawer name taken", [] { return RenameDrawerEntry(u"ACD", u"BCD"); }},
        {"missing drawer", [] { return CopyDrawerEntry(u"Nope", u"X"); }},
        {"drawer tab", [] { return CopyDrawerEntry(u"ACD", u"X\tY"); }},
    };
    for (const auto& c : cases) {
        const EntryProblem problem = c.run();
        // A refusal must carry a text, since an empty problem would leave nothing to show to the
        // user.
        EXPECT_TRUE(problem.has_value() && !problem->empty()) << c.what;
    }
    EXPECT_EQ(CPrinterSetting::ListEntries(), (Names{u"A", u"B"}));
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"A"), Names{u"AliasA"});
    EXPECT_EQ(CCashDrawerSetting::ListEntries(), (Names{u"ACD", u"BCD"}));
    EXPECT_EQ(DrawerPrinter(u"ACD"), u"A");

    // The same name changes nothing and is no error.
    EXPECT_EQ(RenamePrinterEntry(u"A", u"A"), std::nullopt);
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"A"), Names{u"AliasA"});
}

TEST_F(EntryRulesTest, ARefusingStoreLosesNothingOnRename) {
    Printer(u"Front", u"COM3", {u"Till"});
    Drawer(u"FrontCD", u"Front");
    // The fault stays active through all three renames, until it is cleared below.
    ASSERT_TRUE(platform::InjectRegistryFault("full", -1));
    EXPECT_TRUE(RenamePrinterEntry(u"Front", u"Counter").has_value());
    // The change of letter case is the risky one: both spellings share a key, so deleting first
    // and then failing to write would lose the entry.
    EXPECT_TRUE(RenamePrinterEntry(u"Front", u"FRONT").has_value());
    EXPECT_TRUE(RenameDrawerEntry(u"FrontCD", u"CounterCD").has_value());
    // The checks that follow need a store that works again.
    platform::ClearRegistryFaults();
    EXPECT_EQ(CPrinterSetting::ListEntries(), Names{u"Front"});
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Front"), Names{u"Till"});
    EXPECT_EQ(CCashDrawerSetting::ListEntries(), Names{u"FrontCD"});
    EXPECT_EQ(DrawerPrinter(u"FrontCD"), u"Front");
}

TEST_F(EntryRulesTest, CopyCarriesEverySettingButNoAliases) {
    Printer(u"Src", u"COM5", {u"SrcAlias"});
    Drawer(u"SrcCD", u"Src", {u"DrawerAlias"});
    EXPECT_EQ(CopyPrinterEntry(u"Src", u"Dup"), std::nullopt);
    EXPECT_EQ(CopyDrawerEntry(u"SrcCD", u"DupCD"), std::nullopt);

    CPrinterSetting copy;
    ASSERT_TRUE(copy.Load(u"Dup"));
    EXPECT_EQ(copy.interfaceName, u"COM5");
    EXPECT_EQ(copy.baudRate, 9600);
    EXPECT_EQ(copy.paperCode, 2);
    EXPECT_EQ(copy.priority, 1);
    EXPECT_EQ(copy.flowControl, 2);
    // Aliases stay with the source, so that one alias does not lead to two entries.
    EXPECT_TRUE(copy.aliases.empty());
    EXPECT_EQ(CPrinterSetting::ReadAliases(u"Src"), Names{u"SrcAlias"});
    CCashDrawerSetting drawer;
    ASSERT_TRUE(drawer.Load(u"DupCD"));
    EXPECT_EQ(drawer.printer, u"Src");
    EXPECT_EQ(drawer.pulseOnTime, 77);
    EXPECT_TRUE(drawer.aliases.empty());

    // What the page's Copy hands to the dialog: no name, no aliases, first name from the model.
    const auto source = PrinterCopySource(u"Src");
    ASSERT_TRUE(source.has_value());
    EXPECT_TRUE(source->name.empty());
    EXPECT_TRUE(source->aliases.empty());
    EXPECT_EQ(FirstPrinterName(source->model), u"KT5500");
    EXPECT_EQ(FirstPrinterName(1), u"VX6300TH");
    // A drawer's first name is the printer's name plus CD, so Src gives SrcCD; without a printer
    // the default KT5500 takes its place.
    EXPECT_EQ(FirstDrawerName(u"Src"), u"SrcCD");
    EXPECT_EQ(FirstDrawerName(u""), u"KT5500CD");
}

TEST_F(EntryRulesTest, StoringWritesTheVirtualPortRecordOfTheEntrysPortType) {
    // Each entry carries a parallel target as well as an IP address, so only the port type decides
    // which of them reaches the port record. The model decides the flag: 1 sets it, 0 leaves it
    // clear.
    auto store = [](const std::u16string& name, int portType, const std::u16string& port, int model) {
        CPrinterSetting entry;
        entry.name = name;
        entry.portType = portType;
        entry.interfaceName = port;
        entry.model = model;
        entry.targetPort = u"LPT2";
        entry.ipAddress = u"10.0.0.7";
        entry.ipPort = 9101;
        return StorePrinterEntry(entry, u"");
    };
    // None of these ports had a record before.
    ASSERT_EQ(store(u"Par", kPortParallel, u"COM11", 0), std::nullopt);
    ASSERT_EQ(store(u"Usb", kPortUsb, u"COM12", 1), std::nullopt);
    ASSERT_EQ(store(u"Net", kPortEthernet, u"COM13", 0), std::nullopt);
    ASSERT_EQ(store(u"Ser", kPortSerial, u"COM14", 0), std::nullopt);
    // Without a port name there is nothing to file a record under, so the entry is stored but no
    // record appears, as the check for an empty port below confirms.
    ASSERT_EQ(store(u"NetNoPort", kPortEthernet, u"", 0), std::nullopt);

    common::CPortsManager record;
    ASSERT_TRUE(record.LoadConfig(u"COM11"));
    EXPECT_TRUE(record.IsParallelLink());
    EXPECT_EQ(record.GetTargetPort(), u"LPT2");
    EXPECT_FALSE(record.GetModelFlag());
    ASSERT_TRUE(record.LoadConfig(u"COM12"));
    EXPECT_TRUE(record.IsUsbLink());
    EXPECT_TRUE(record.GetModelFlag());
    ASSERT_TRUE(record.LoadConfig(u"COM13"));
    EXPECT_TRUE(record.IsEthernetLink());
    std::u16string ip;
    platform::DWORD tcpPort = 0;
    EXPECT_TRUE(record.GetEthernetAddress(ip, tcpPort));
    EXPECT_EQ(ip, u"10.0.0.7");
    EXPECT_EQ(tcpPort, 9101u);
    // A serial entry uses its port directly and gets no record.
    EXPECT_FALSE(record.LoadConfig(u"COM14"));
    EXPECT_FALSE(record.LoadConfig(u""));

    // The list reads the links back.
    CPrinterSetting net;
    ASSERT_TRUE(net.Load(u"Net"));
    // The link type and address come back through the port record when the entry is loaded.
    EXPECT_EQ(net.EffectivePortType(), kPortEthernet);
    EXPECT_EQ(net.ipAddress, u"10.0.0.7");
    EXPECT_EQ(net.ipPort, 9101);

    // A rename keeps the record as it is, even a missing one.
    CPrinterSetting orphan;
    orphan.name = u"Orphan";
    orphan.portType = kPortUsb;
    orphan.interfaceName = u"COM16";
    // Save writes only the entry, unlike the store function used above, so COM16 has no record.
    // The rename must not create one as a side effect.
    ASSERT_TRUE(orphan.Save());
    EXPECT_EQ(RenamePrinterEntry(u"Orphan", u"Orphan2"), std::nullopt);
    EXPECT_FALSE(record.LoadConfig(u"COM16"));
}

TEST(PortTypeChoiceTest, ChoicesAndPortTypesOfEachModel) {
    EXPECT_EQ(PortTypeChoices(0), (Names{u"Serial", u"Parallel", u"USB", u"Ethernet"}));
    // Model 1 has no parallel port, which shifts the later positions: USB is choice 2 on model 0
    // but choice 1 here. A list index must therefore be converted with its model and not be used
    // as a port type.
    EXPECT_EQ(PortTypeChoices(1), (Names{u"Serial", u"USB", u"Ethernet"}));
    // An unknown model offers nothing, and both conversions then fall back to 0.
    EXPECT_TRUE(PortTypeChoices(2).empty());
    // Both loops share this order of fields. In the second loop the port type is the input and the
    // choice the expected result, so Case{1, 0, 1} says that a parallel port on model 1 falls back
    // to the first choice, serial.
    struct Case {
        int model, choice, portType;
    };
    // choice -> port type
    for (const Case& c :
         {Case{0, -1, 0}, Case{0, 0, 0}, Case{0, 1, 1}, Case{0, 2, 2}, Case{0, 3, 3}, Case{0, 4, 0},
          Case{1, -1, 0}, Case{1, 0, 0}, Case{1, 1, 2}, Case{1, 2, 3}, Case{1, 3, 0}, Case{7, 2, 0}})
        EXPECT_EQ(PortTypeFromChoice(c.model, c.choice), c.portType) << c.model << "/" << c.choice;
    // port type -> choice
    for (const Case& c :
         {Case{0, 0, 0}, Case{0, 1, 1}, Case{0, 2, 2}, Case{0, 3, 3}, Case{0, 0, 4}, Case{0, 0, -1},
          Case{1, 0, 0}, Case{1, 0, 1}, Case{1, 1, 2}, Case{1, 2, 3}, Case{1, 0, 9}, Case{5, 0, 3}})
        EXPECT_EQ(ChoiceFromPortType(c.model, c.portType), c.choice) << c.model << "/" << c.portType;
    // Because of that fallback, a choice of 0 alone does not tell whether the model has the port
    // type; this question does.
    EXPECT_FALSE(ModelOffersPortType(1, kPortParallel));
    EXPECT_TRUE(ModelOffersPortType(0, kPortParallel));
}

TEST(IpAddressTest, ParsedFieldsAndUsableAddresses) {
    using Fields = std::array<int, 4>;
    EXPECT_EQ(ParseIpAddress(u"192.168.1.40"), (Fields{192, 168, 1, 40}));
    EXPECT_EQ(ParseIpAddress(u"  10.0.0.1 "), (Fields{10, 0, 0, 1}));
    // Four fields are required, each with digits and at most 255; empty fields, signs and letters
    // are refused.
    for (const std::u16string bad : {u"", u"...", u"1.2.3", u"1.2.3.4.5", u"256.1.1.1", u"1.2.3.x", u"1..2.3",
                                     u"-1.2.3.4", u"1.2.3.4 5", u"1234.1.1.1"})
        EXPECT_FALSE(ParseIpAddress(bad).has_value()) << platform::Utf16ToUtf8(bad);
    EXPECT_EQ(FormatIpAddress({10, 0, 0, 255}), u"10.0.0.255");
    EXPECT_TRUE(IsUsableIpAddress(u"10.0.0.1"));
    // An address of zeros is well formed but cannot be used to reach a printer.
    EXPECT_FALSE(IsUsableIpAddress(u"0.0.0.0"));
    EXPECT_FALSE(IsUsableIpAddress(u"..."));
}

TEST_F(EntryRulesTest, OccupiedPortIsAnotherEntrysPortNeverTheOwn) {
    const Names ports{u"COM1", u"COM2", u"COM1", u"com3"};
    EXPECT_EQ(FindPortUser(ports, -1, u"COM1"), 0);
    // Index 0 is the entry being edited, so its own COM1 is skipped and the next match, index 2,
    // is returned. With -1 no row is skipped and the first match wins.
    EXPECT_EQ(FindPortUser(ports, 0, u"COM1"), 2);
    EXPECT_EQ(FindPortUser(ports, 1, u"COM2"), -1);
    EXPECT_EQ(FindPortUser(ports, -1, u"COM3"), -1);  // letter case counts
    EXPECT_EQ(FindPortUser({}, -1, u"COM1"), -1);

    Printer(u"A", u"COM7");
    Printer(u"B", u"COM8");
    EXPECT_EQ(PrinterUsingPort(u"COM7", u""), u"A");
    // Here the entry to leave out is given by name, which is compared without regard to case: a
    // means A.
    EXPECT_EQ(PrinterUsingPort(u"COM7", u"a"), std::nullopt);  // its own key
    EXPECT_EQ(PrinterUsingPort(u"COM9", u""), std::nullopt);

    setup::CLanguageTable texts;
    texts.BuiltInTexts(nullptr);
    EXPECT_EQ(OccupiedPortQuestion(texts, u"COM7"),
              u"The Port {COM7} has been occupied by others printer.\nDo you still want to save setting?\n"
              u"[Yes]: Save it. \n[No]: Back to Settings dialog.");
    // A table without loaded texts gives a different wording, with quotes instead of braces and
    // Add it instead of Save it. Both forms are compared in full, so a change to either one must
    // be made here too.
    setup::CLanguageTable empty;
    EXPECT_EQ(OccupiedPortQuestion(empty, u"COM7"),
              u"The Port \"COM7\" has been occupied by others printer.\nDo you still want to save setting?\n"
              u"[Yes]: Add it. \n[No]: Back to setting dialog");
}

}  // namespace
}  // namespace editors
