// Tests of device entries: what the setup program writes and what the service objects read from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "common/config/ConfigKeys.h"
#include "common/config/DecimalText.h"
#include "common/config/DeviceEntry.h"
#include "common/config/ServiceEntry.h"
#include "platform/Registry.h"

using namespace common;
using platform::HKEY_LOCAL_MACHINE;
using platform::RegistryKey;

namespace {

// Runs device entry tests against a registry store in a temporary directory of their own, so they
// share no state with one another or with the machine's real settings. The tests mostly save
// through the setup program's functions and read back through those of the service objects. Where
// a state cannot come from a plain save, such as an empty value or a foreign entry, they edit the
// keys directly through OpenKey and PrinterPath.
class DeviceEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char dirTemplate[] = "/tmp/trw-config-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        platform::SetRegistryStorePath(m_dir + "/config.db");
    }
    void TearDown() override {
        // Faults are cleared here as well because a test that stops at a failed ASSERT may leave
        // one injected, which would then hit the next test.
        platform::ClearRegistryFaults();
        // The store is pointed away from the directory before the directory is deleted.
        platform::SetRegistryStorePath("");
        std::filesystem::remove_all(m_dir);
    }
    // Uses EXPECT because ASSERT does not compile in a function that returns a value; after a
    // failure the caller gets a key that is not open.
    static RegistryKey OpenKey(const std::u16string& path) {
        RegistryKey key;
        EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, path, platform::KEY_ALL_ACCESS), platform::ERROR_SUCCESS);
        return key;
    }
    static std::u16string PrinterPath(const std::u16string& name) {
        return std::u16string(kPrinterClassKey) + u"\\" + name;
    }
    std::string m_dir;
};

// Parsing skips a leading space, takes a sign and then digits up to the first other character, so
// "12ab" gives 12 and "9 9" gives 9. Text that does not start with a number gives 0, and numbers
// beyond the range of int stop at its limits. The last case shows that a digit outside ASCII does
// not count as one.
TEST(DecimalTextTest, LeadingDigitsGiveTheNumber) {
    struct Case {
        std::u16string text;
        int value;
    };
    const Case cases[] = {{u"", 0},
                          {u"115200", 115200},
                          {u"12ab", 12},
                          {u"x1", 0},
                          {u" 42", 42},
                          {u"-5", -5},
                          {u"+7", 7},
                          {u"9 9", 9},
                          {u"99999999999", INT_MAX},
                          {u"-99999999999", INT_MIN},
                          {u"٣", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(FormatDecimal(-52), u"-52");
}

TEST_F(DeviceEntryTest, DefaultPrinterEntryReadsBackWithItsDefaults) {
    PrinterEntry entry;
    entry.name = u"KT5500";
    ASSERT_TRUE(SavePrinterEntry(entry));

    PrinterServiceEntry read;
    ASSERT_TRUE(ReadPrinterEntryForService(u"kt5500", read));  // names are not case-sensitive
    // The path keeps the spelling of the request, not the one the entry was saved under.
    EXPECT_EQ(read.keyPath, u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\kt5500");
    EXPECT_EQ(read.Interface, u"COM1");
    EXPECT_EQ(read.BaudRate, 115200);
    EXPECT_EQ(read.PaperPrinterWidth, 5);
    EXPECT_EQ(read.Priority, 0);
    EXPECT_EQ(read.Model, 0);
    EXPECT_EQ(read.PortType, 0);
    EXPECT_EQ(read.FlowCtrl, 1);

    // Every value is text with its terminating zero, in the setup program's order, after the ProgID.
    RegistryKey key = OpenKey(PrinterPath(u"KT5500"));
    std::vector<std::u16string> names;
    for (const auto& value : key.EnumValues()) {
        EXPECT_EQ(value.type, platform::REG_SZ);
        EXPECT_EQ(value.data.size() % 2, 0u);
        EXPECT_EQ(value.data.back(), 0);
        names.push_back(value.name);
    }
    // The unnamed value comes first and holds the ProgID checked below.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"Baudrate", u"PaperPrinterWidth", u"Interface",
                                                  u"Priority", u"Model", u"PortType", u"FlowCtrl"}));
    EXPECT_EQ(key.QueryString(u""), u"Tarnwick.OPOS.POSPrinter");

    PrinterEntry loaded;
    // A value that differs from the default, so that 115200 afterwards must have come from the
    // store.
    loaded.baudRate = 1;
    ASSERT_TRUE(LoadPrinterEntry(u"KT5500", loaded));
    EXPECT_EQ(loaded.baudRate, 115200);
    EXPECT_EQ(loaded.interfaceName, u"COM1");
    EXPECT_EQ(loaded.flowCtrl, 1);
}

// One damaged printer entry is read in three ways: by the drawer service, the printer service and
// the setup program. Each has its own rule for empty or missing values, and the test pins down the
// differences.
TEST_F(DeviceEntryTest, EmptyValuesReadDifferentlyByPrinterAndDrawer) {
    PrinterEntry printer;
    printer.name = u"P1";
    printer.interfaceName = u"COM7";
    printer.model = 1;
    ASSERT_TRUE(SavePrinterEntry(printer));
    RegistryKey key = OpenKey(PrinterPath(u"P1"));
    for (const char16_t* name : {u"Baudrate", u"FlowCtrl", u"PortType"})
        ASSERT_EQ(key.SetString(name, u""), 0);
    ASSERT_EQ(key.SetString(u"PaperPrinterWidth", u"3mm"), 0);
    ASSERT_EQ(key.DeleteValue(u"Priority"), 0);  // missing altogether reads as empty

    DrawerEntry drawer;
    drawer.name = u"CD1";
    drawer.printer = u"P1";
    ASSERT_TRUE(SaveDrawerEntry(drawer));

    DrawerServiceEntry d;
    ASSERT_TRUE(ReadDrawerEntryForService(u"CD1", d));
    EXPECT_EQ(d.Printer, u"P1");
    EXPECT_EQ(d.PulseOnTime, u"52");
    EXPECT_EQ(d.PinOpen, 0);
    // The drawer entry names its printer P1, and the connection settings are taken from that
    // printer's entry.
    EXPECT_EQ(d.Interface, u"COM7");
    // For the drawer an empty Baudrate gives 115200 and an empty FlowCtrl gives 1, where the
    // printer service below reads both as 0.
    EXPECT_EQ(d.BaudRate, 115200);
    EXPECT_EQ(d.FlowCtrl, 1);
    EXPECT_EQ(d.Model, 1);
    EXPECT_EQ(d.PortType, 0);

    PrinterServiceEntry p;
    ASSERT_TRUE(ReadPrinterEntryForService(u"P1", p));
    EXPECT_EQ(p.BaudRate, 0);
    EXPECT_EQ(p.FlowCtrl, 0);
    // The stored "3mm" is read by its leading digits.
    EXPECT_EQ(p.PaperPrinterWidth, 3);
    EXPECT_EQ(p.Priority, 0);

    PrinterEntry loaded;  // the setup program: missing keeps the default, empty FlowCtrl gives 1
    loaded.priority = 1;
    ASSERT_TRUE(LoadPrinterEntry(u"P1", loaded));
    EXPECT_EQ(loaded.priority, 1);
    EXPECT_EQ(loaded.flowCtrl, 1);
    // Empty is not the same as missing here: the empty Baudrate overwrites the default with 0,
    // while the deleted Priority left the preset 1 alone.
    EXPECT_EQ(loaded.baudRate, 0);
    EXPECT_EQ(loaded.model, 1);
}

TEST_F(DeviceEntryTest, MissingEntriesAreNoService) {
    PrinterServiceEntry p;
    EXPECT_FALSE(ReadPrinterEntryForService(u"Nothing", p));
    EXPECT_FALSE(ReadPrinterEntryForService(u"", p));

    // P1 exists, so the failures in the loop come from the printer name in the drawer entry and
    // not from a lack of printers.
    PrinterEntry printer;
    printer.name = u"P1";
    ASSERT_TRUE(SavePrinterEntry(printer));
    DrawerServiceEntry d;
    // Covers an unknown printer, no printer, and two names that contain path separators. Saving
    // accepts them all as plain text in the value; it is the reading side that refuses them.
    for (const char16_t* target : {u"NoSuchPrinter", u"", u"P1\\..", u"..\\CashDrawer\\CD"}) {
        DrawerEntry drawer;
        drawer.name = u"CD";
        drawer.printer = target;
        ASSERT_TRUE(SaveDrawerEntry(drawer));
        EXPECT_FALSE(ReadDrawerEntryForService(u"CD", d)) << std::string(target, target + 3);
    }
    EXPECT_FALSE(ReadDrawerEntryForService(u"Missing", d));
    // A name is one key: a backslash would reach another key.
    EXPECT_FALSE(ReadPrinterEntryForService(u"P1\\Sub", p));
    // Saving refuses the backslash too when it is in the entry's own name, since that name becomes
    // a key.
    printer.name = u"A\\B";
    EXPECT_FALSE(SavePrinterEntry(printer));
}

// An entry is listed by the ProgID in its unnamed value, compared with case. A foreign ProgID, a
// key without one and one in lower case are therefore all left out.
TEST_F(DeviceEntryTest, ListShowsOnlyThisSystemsEntries) {
    PrinterEntry printer;
    for (const char16_t* name : {u"Zeta", u"alpha"}) {
        printer.name = name;
        ASSERT_TRUE(SavePrinterEntry(printer));
    }
    RegistryKey other;
    ASSERT_EQ(other.Create(HKEY_LOCAL_MACHINE, PrinterPath(u"Foreign")), 0);
    ASSERT_EQ(other.SetString(u"", u"OtherMaker.POSPrinter"), 0);
    RegistryKey noProgId;
    ASSERT_EQ(noProgId.Create(HKEY_LOCAL_MACHINE, PrinterPath(u"Bare")), 0);
    RegistryKey wrongCase;
    ASSERT_EQ(wrongCase.Create(HKEY_LOCAL_MACHINE, PrinterPath(u"Lower")), 0);
    ASSERT_EQ(wrongCase.SetString(u"", u"tarnwick.opos.posprinter"), 0);

    // The order ignores case: by character code "Zeta" would come before "alpha".
    EXPECT_EQ(ListEntries(DeviceClass::kPOSPrinter), (std::vector<std::u16string>{u"alpha", u"Zeta"}));
    EXPECT_TRUE(ListEntries(DeviceClass::kCashDrawer).empty());
}

// An alias is a value of the class key, with the alias as its name and the entry's name as its
// data. The test follows these values through saving, saving again and removal, with a second
// entry and a near match that must stay untouched.
TEST_F(DeviceEntryTest, AliasesFollowTheirEntry) {
    PrinterEntry a;
    a.name = u"A";
    a.aliases = {u"FrontDesk", u"Kitchen", u""};  // the empty alias is skipped
    ASSERT_TRUE(SavePrinterEntry(a));
    PrinterEntry b;
    b.name = u"B";
    b.aliases = {u"Bar"};
    ASSERT_TRUE(SavePrinterEntry(b));
    RegistryKey classKey = OpenKey(kPrinterClassKey);
    // Written directly to get an alias for "a", which must not be taken for one of entry "A".
    ASSERT_EQ(classKey.SetString(u"Upper", u"a"), 0);  // aliases match the name exactly

    EXPECT_EQ(ReadAliases(DeviceClass::kPOSPrinter, u"A"),
              (std::vector<std::u16string>{u"FrontDesk", u"Kitchen"}));
    // A value with an empty name would be the unnamed value of the class key, so its absence shows
    // that the empty alias was not written.
    EXPECT_EQ(classKey.QueryString(u""), std::nullopt);

    a.aliases = {u"Kitchen", u"Office"};  // saving replaces the aliases
    ASSERT_TRUE(SavePrinterEntry(a));
    PrinterEntry loaded;
    ASSERT_TRUE(LoadPrinterEntry(u"A", loaded));
    // FrontDesk is gone because the second save did not list it.
    EXPECT_EQ(loaded.aliases, (std::vector<std::u16string>{u"Kitchen", u"Office"}));

    ASSERT_TRUE(RemoveEntry(DeviceClass::kPOSPrinter, u"A"));
    EXPECT_TRUE(ReadAliases(DeviceClass::kPOSPrinter, u"A").empty());
    // Removing "A" leaves the alias of "a" and that of entry B in place.
    EXPECT_EQ(classKey.QueryString(u"Upper"), u"a");
    EXPECT_EQ(ReadAliases(DeviceClass::kPOSPrinter, u"B"), std::vector<std::u16string>{u"Bar"});
    EXPECT_FALSE(LoadPrinterEntry(u"A", loaded));
    // Removing an entry that is already gone reports failure.
    EXPECT_FALSE(RemoveEntry(DeviceClass::kPOSPrinter, u"A"));

    DrawerEntry drawer;
    drawer.name = u"CD";
    drawer.aliases = {u"Till"};
    ASSERT_TRUE(SaveDrawerEntry(drawer));
    ASSERT_TRUE(RemoveEntry(DeviceClass::kCashDrawer, u"CD"));
    // With its one entry removed, the class key holds no values, so the alias Till went too.
    EXPECT_TRUE(OpenKey(kDrawerClassKey).EnumValues().empty());
}

// A save is all or nothing: wherever it fails, the old baud rate and the old alias must both still
// be there, with no mix of old and new.
TEST_F(DeviceEntryTest, FailedSaveChangesNothing) {
    PrinterEntry entry;
    entry.name = u"P";
    entry.aliases = {u"Old"};
    ASSERT_TRUE(SavePrinterEntry(entry));

    entry.baudRate = 9600;
    entry.aliases = {u"New"};
    for (int write = 1; write <= 12; ++write) {  // fail each write of the save in turn, then the commit
        // Odd rounds inject "full" and even rounds "readonly", so both kinds of failure are met
        // along the way.
        ASSERT_TRUE(platform::InjectRegistryFault(write % 2 ? "full" : "readonly", write));
        EXPECT_FALSE(SavePrinterEntry(entry)) << write;
        // The fault is lifted before reading back, so the checks see the stored state and not a
        // second failure.
        platform::ClearRegistryFaults();
        PrinterEntry loaded;
        ASSERT_TRUE(LoadPrinterEntry(u"P", loaded));
        EXPECT_EQ(loaded.baudRate, 115200) << write;
        EXPECT_EQ(loaded.aliases, std::vector<std::u16string>{u"Old"}) << write;
    }
    // The same entry saves once no fault is set, which shows that the failures came from the
    // faults; it also stores the 9600 checked at the end.
    ASSERT_TRUE(SavePrinterEntry(entry));

    ASSERT_TRUE(platform::InjectRegistryFault("readonly", -1));
    // The removal fails, so entry P must still be there for the read that follows.
    EXPECT_FALSE(RemoveEntry(DeviceClass::kPOSPrinter, u"P"));
    PrinterServiceEntry read;  // the service objects still read what they may not write
    ASSERT_TRUE(ReadPrinterEntryForService(u"P", read));
    EXPECT_EQ(read.BaudRate, 9600);
}

}  // namespace
