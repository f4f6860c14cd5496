// trw-setup in the test process, on a private store: what each command stores (read back through the setup
// program's settings and port records), and refusals that write nothing.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StoreTest.h"
#include "common/ports/PortsManager.h"
#include "editors/CashDrawerSetting.h"
#include "editors/PrinterSetting.h"
#include "tools/regtool/RegFile.h"
#include "tools/setupcli/SetupCli.h"

namespace tools {
namespace {

using editors::CCashDrawerSetting;
using editors::CPrinterSetting;
using Names = std::vector<std::u16string>;

struct CliRun {
    int status = -1;
    std::string out, err;
};

class TrwSetupTest : public svc::testing::CStoreTest {
protected:
    TrwSetupTest() : CStoreTest("setupcli") {}

    static CliRun Setup(std::vector<std::string> args) {
        std::ostringstream out, err;
        CliRun run;
        run.status = RunSetupCommand(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }
    // Needs at least two words, because the failure message reads args.at(0) and args.at(1). A
    // failure is recorded without ending the test, so later checks still run against whatever was
    // stored.
    static void Ok(std::vector<std::string> args) {
        const CliRun run = Setup(args);
        EXPECT_EQ(run.status, kSetupExitOk) << args.at(0) << " " << args.at(1) << ": " << run.err;
    }
    // Loads the entry from the store on each call, so a check after a command sees the stored
    // values and not an older copy. If the entry is missing, the failure is recorded and the
    // object is returned all the same.
    static CPrinterSetting Printer(const std::u16string& name) {
        CPrinterSetting s;
        EXPECT_TRUE(s.Load(name)) << "no printer entry";
        return s;
    }
    static CCashDrawerSetting Drawer(const std::u16string& name) {
        CCashDrawerSetting s;
        EXPECT_TRUE(s.Load(name)) << "no drawer entry";
        return s;
    }
    /// The whole store as .reg text.
    static std::string Store() {
        std::ostringstream out;
        std::string error;
        EXPECT_TRUE(regtool::ExportRegistry(out, "", error)) << error;
        return out.str();
    }
};

TEST_F(TrwSetupTest, AddStoresEverySettingOfEachPortType) {
    Ok({"printer", "add"});  // the setup program's New: named after the model, every default
    const CPrinterSetting fresh = Printer(u"KT5500");
    EXPECT_EQ(fresh.interfaceName, u"COM1");
    EXPECT_EQ(fresh.baudRate, 115200);
    EXPECT_EQ(fresh.flowControl, 1);
    // Code 5 is the size that the list and show commands print as 82.5/76.
    EXPECT_EQ(fresh.paperCode, 5);

    Ok({"printer", "add", "Till", "--port", "/dev/ttyUSB0", "--baud", "9600", "--flow", "dtr/dsr", "--paper", "58/48",
        "--priority", "quality", "--alias", "Till 1", "--alias", "Front"});
    // The words become the stored numbers: dtr/dsr is 2 where the default RTS/CTS is 1, 58/48 is
    // paper code 0, and quality is 1 where speed is 0.
    const CPrinterSetting till = Printer(u"Till");
    EXPECT_EQ(till.interfaceName, u"/dev/ttyUSB0");
    EXPECT_EQ(till.baudRate, 9600);
    EXPECT_EQ(till.flowControl, 2);
    EXPECT_EQ(till.paperCode, 0);
    EXPECT_EQ(till.priority, 1);
    Names aliases = till.aliases;
    // Sorted so that the check does not depend on the order in which the store returns the
    // aliases.
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(aliases, (Names{u"Front", u"Till 1"}));

    // Printers behind the port service: the virtual port's record is written with the entry.
    Ok({"printer", "add", "Kitchen", "--model", "vx6300th", "--port-type", "ethernet", "--port", "COM7", "--ip",
        " 192.168.001.40 "});
    const CPrinterSetting kitchen = Printer(u"Kitchen");
    // The model was typed in lower case and is still recognised; 1 is the VX6300TH, 0 the KT5500.
    EXPECT_EQ(kitchen.model, 1);
    EXPECT_EQ(kitchen.EffectivePortType(), editors::kPortEthernet);
    // The address is normalised before it is stored: the outer blanks go and 001 becomes 1.
    EXPECT_EQ(kitchen.ipAddress, u"192.168.1.40");
    // No --ip-port was given, so this is the default port.
    EXPECT_EQ(kitchen.ipPort, 9100);
    common::CPortsManager record;
    // The record is found by the virtual port's name, not by the printer's. Fatal, because the two
    // checks below only mean something on a loaded record.
    ASSERT_TRUE(record.LoadConfig(u"COM7"));
    EXPECT_TRUE(record.IsEthernetLink());
    EXPECT_TRUE(record.GetModelFlag());

    // With a parallel printer --port names the virtual port that applications open, and --target
    // the real LPT port behind it.
    Ok({"printer", "add", "Back", "--port-type", "parallel", "--port", "COM8", "--target", "LPT1"});
    EXPECT_EQ(Printer(u"Back").targetPort, u"LPT1");
    Ok({"printer", "add", "Usb", "--port-type", "usb", "--port", "COM9"});
    EXPECT_EQ(Printer(u"Usb").EffectivePortType(), editors::kPortUsb);

    // A drawer starts from the first printer entry and is named after it, as in the dialog.
    Ok({"drawer", "add"});
    // The name is taken from the list because several printers exist by now and the test does not
    // fix which of them comes first. What it does fix is the relation between the two names:
    // printer plus "CD".
    const Names drawers = CCashDrawerSetting::ListEntries();
    ASSERT_EQ(drawers.size(), 1u);
    const CCashDrawerSetting drawer = Drawer(drawers[0]);
    EXPECT_EQ(drawer.name, drawer.printer + u"CD");
    // The default pulse time, as no --pulse was given.
    EXPECT_EQ(drawer.pulseOnTime, 52);
    Ok({"drawer", "add", "Safe", "--printer", "till", "--pulse", " 199 ", "--pin-low", "close"});
    const CCashDrawerSetting safe = Drawer(u"Safe");
    EXPECT_EQ(safe.printer, u"Till");  // the printer entry's own spelling
    // 199 is the highest value accepted, and the blanks around it are dropped.
    EXPECT_EQ(safe.pulseOnTime, 199);
    // close is stored as 1; the default, open, is 0.
    EXPECT_EQ(safe.pinLowMeaning, 1);
}

TEST_F(TrwSetupTest, SetCopyRenameAliasesAndRemove) {
    Ok({"printer", "add", "Till", "--alias", "Till 1"});
    Ok({"drawer", "add", "Cash", "--printer", "Till", "--alias", "Cash 1"});

    Ok({"printer", "set", "Till", "--baud", "57600"});  // a speed the setup program's list lacks
    EXPECT_EQ(Printer(u"Till").baudRate, 57600);
    Ok({"printer", "set", "Till", "--baud", "38400"});
    EXPECT_EQ(Printer(u"Till").baudRate, 38400);
    // set changes only the settings named on the command line, so the alias given at the start has
    // to survive both calls.
    EXPECT_EQ(Printer(u"Till").aliases, Names{u"Till 1"});  // kept

    Ok({"printer", "copy", "Till", "Spare"});
    EXPECT_EQ(Printer(u"Spare").baudRate, 38400);
    // An alias leads to one entry only, so a copy that took "Till 1" along would make it
    // ambiguous. The settings are copied, the aliases are not.
    EXPECT_TRUE(Printer(u"Spare").aliases.empty());

    // A renamed printer takes its aliases and its drawers along.
    Ok({"printer", "rename", "Till", "Front"});
    // Uses a bare object instead of Printer(), which would record a failure when the entry is
    // missing; here missing is the right answer.
    EXPECT_FALSE(CPrinterSetting().Load(u"Till"));
    EXPECT_EQ(Printer(u"Front").aliases, Names{u"Till 1"});
    // A drawer refers to its printer by name, so the rename has to rewrite the drawer as well, or
    // it would point at an entry that no longer exists.
    EXPECT_EQ(Drawer(u"Cash").printer, u"Front");

    Ok({"printer", "alias", "add", "Front", "Till 2", "Till 3"});
    Ok({"printer", "alias", "remove", "Front", "till 1"});  // letter case as the store compares names
    // Three aliases existed after the add: Till 1, Till 2 and Till 3. Removing "till 1" leaves the
    // other two, so the match ignores case.
    EXPECT_EQ(Printer(u"Front").aliases, (Names{u"Till 2", u"Till 3"}));

    Ok({"drawer", "rename", "Cash", "Drawer"});
    EXPECT_EQ(Drawer(u"Drawer").aliases, Names{u"Cash 1"});
    Ok({"drawer", "remove", "Drawer"});
    EXPECT_TRUE(CCashDrawerSetting::ListEntries().empty());
    // Aliases are checked apart from the entry list: one left behind would still lead to a drawer
    // that is gone.
    EXPECT_TRUE(CCashDrawerSetting::ReadAliases(u"Drawer").empty());
    Ok({"printer", "remove", "Front"});
    // Till became Front and Front is removed, which leaves only the copy. It was never tied to the
    // original.
    EXPECT_EQ(CPrinterSetting::ListEntries(), Names{u"Spare"});

    const CliRun shown = Setup({"printer", "show", "Spare"});
    // The speed of 38400 came over with the copy; the other values are the defaults. The
    // comparison is exact, so a change to a label or to the column width has to be made here too.
    EXPECT_EQ(shown.out,
              "Name:            Spare\nModel:           KT5500\nPaper size:      82.5/76\nPriority:        Speed\n"
              "Port type:       Serial\nPort:            COM1\nBaud rate:       38400\nFlow control:    RTS/CTS\n"
              "Aliases:         none\n");
}

TEST_F(TrwSetupTest, RefusalsSayWhyAndWriteNothing) {
    // These three entries are what the cases collide with: the name Till, its alias "Till 1",
    // Kitchen on COM2, and a drawer to change.
    Ok({"printer", "add", "Till", "--alias", "Till 1"});
    Ok({"printer", "add", "Kitchen", "--port", "COM2"});
    Ok({"drawer", "add", "Cash", "--printer", "Till"});
    // Taken once, before the first case. Each refusal must leave the store equal to this text,
    // which is also why the cases do not depend on their order.
    const std::string before = Store();

    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"printer", "add", "Bad\\Name"}, kSetupExitUsage, "must not contain a backslash"},
        {{"printer", "add", " Till"}, kSetupExitUsage, "must not begin or end with a blank"},
        {{"printer", "add", "Line\nBreak"}, kSetupExitUsage, "control character"},
        {{"printer", "add", "till"}, kSetupExitUsage, "An entry named \"till\" already exists"},
        {{"printer", "add", "X", "--alias", "A\\B"}, kSetupExitUsage, "Alias \"A\\B\": "},
        {{"printer", "add", "X", "--alias", "Till 1"}, kSetupExitUsage, "The alias \"Till 1\" already leads to \"Till\""},
        {{"printer", "add", "X", "--alias", "Kitchen"}, kSetupExitUsage, "\"Kitchen\" is the name of a printer entry"},
        {{"printer", "add", "X", "--port", "COM2"}, kSetupExitUsage, "already used by the printer \"Kitchen\"; add --share-port"},
        {{"printer", "set", "Till", "--port", "COM2"}, kSetupExitUsage, "already used by the printer \"Kitchen\""},
        {{"printer", "add", "X", "--model", "KT9"}, kSetupExitUsage, "--model: KT9 is not a model"},
        {{"printer", "add", "X", "--model", "VX6300TH", "--port-type", "parallel"}, kSetupExitUsage, "The VX6300TH has no parallel port."},
        {{"printer", "add", "X", "--model", "VX6300TH", "--paper", "80/72"}, kSetupExitUsage, "not a setting of the VX6300TH"},
        {{"printer", "add", "X", "--port-type", "ethernet"}, kSetupExitUsage, "An Ethernet printer needs --ip."},
        {{"printer", "add", "X", "--port-type", "ethernet", "--ip", "10.0.0.1"}, kSetupExitUsage, "An Ethernet printer needs --port"},
        {{"printer", "add", "X", "--port-type", "ethernet", "--ip", "0.0.0.0"}, kSetupExitUsage, "is not a printer's IP address"},
        {{"printer", "add", "X", "--port-type", "ethernet", "--ip", "10.0.0.256"}, kSetupExitUsage, "is not a printer's IP address"},
        {{"printer", "add", "X", "--port-type", "ethernet", "--ip", "10.0.0.1", "--ip-port", "0"}, kSetupExitUsage, "is not a TCP port"},
        {{"printer", "add", "X", "--port-type", "parallel", "--port", "COM5"}, kSetupExitUsage, "needs --target LPTn"},
        {{"printer", "add", "X", "--port-type", "usb"}, kSetupExitUsage, "A USB printer needs --port"},
        {{"printer", "set", "Kitchen", "--port-type", "usb"}, kSetupExitUsage, "A USB printer needs --port"},
        {{"printer", "add", "X", "--port-type", "usb", "--port", "COM5", "--baud", "9600"}, kSetupExitUsage, "--baud is a setting of serial printers only"},
        {{"printer", "add", "X", "--baud", "1234"}, kSetupExitUsage, "--baud: 1234 is not a speed of a serial port"},
        {{"printer", "add", "X", "--flow", "xon"}, kSetupExitUsage, "--flow: xon is not a flow control"},
        {{"printer", "add", "X", "--pulse", "50"}, kSetupExitUsage, "--pulse is not a printer setting"},
        {{"printer", "copy", "Till", "Kitchen"}, kSetupExitUsage, "An entry named \"Kitchen\" already exists"},
        {{"printer", "rename", "Till", "A\\B"}, kSetupExitUsage, "backslash"},
        {{"printer", "rename", "Nobody", "B"}, kSetupExitNoEntry, "There is no printer entry named \"Nobody\"."},
        {{"printer", "set", "Nobody", "--baud", "9600"}, kSetupExitNoEntry, "There is no printer entry named \"Nobody\"."},
        {{"printer", "remove", "Nobody"}, kSetupExitNoEntry, "There is no printer entry named \"Nobody\"."},
        {{"printer", "alias", "remove", "Till", "Nope"}, kSetupExitNoEntry, "\"Nope\" is not an alias of \"Till\"."},
        {{"drawer", "add", "D", "--pulse", "0"}, kSetupExitUsage, "--pulse 0: Please enter an integer between 1 and 199."},
        {{"drawer", "add", "D", "--pulse", "200"}, kSetupExitUsage, "Please enter an integer between 1 and 199."},
        {{"drawer", "add", "D", "--pulse", "12ms"}, kSetupExitUsage, "--pulse 12ms: Please enter an integer."},
        {{"drawer", "add", "D", "--pin-low", "high"}, kSetupExitUsage, "--pin-low: high is not open or close"},
        {{"drawer", "add", "D", "--printer", "Nobody"}, kSetupExitNoEntry, "There is no printer entry named \"Nobody\"."},
        {{"drawer", "add", "D", "--model", "KT5500"}, kSetupExitUsage, "--model is not a drawer setting"},
        {{"drawer", "set", "Cash"}, kSetupExitUsage, "'drawer set' needs at least one setting"},
        {{"drawer", "test", "Nobody"}, kSetupExitNoEntry, "There is no cash drawer entry named \"Nobody\"."},
        {{"printer", "show"}, kSetupExitUsage, "'printer show' takes one NAME"},
        {{"printer", "frob"}, kSetupExitUsage, "unknown printer command \"frob\""},
        {{"frob"}, kSetupExitUsage, "unknown command \"frob\""},
        {{}, kSetupExitUsage, "a command is needed"},
        {{"list", "--bogus"}, kSetupExitUsage, "unknown option --bogus"},
        {{"printer", "add", "X", "--port"}, kSetupExitUsage, "--port needs a value"},
    };
    // The checks do not stop the loop, so one run shows all the failing rows. If a row does write
    // something, the rows after it fail the store comparison too; the first one reported is the
    // one to look at.
    for (const auto& c : cases) {
        std::string line;
        // Only labels the failure messages; the command gets the separate words.
        for (const auto& a : c.args) line += a + " ";
        const CliRun run = Setup(c.args);
        EXPECT_EQ(run.status, c.status) << line << run.err;
        EXPECT_EQ(run.err.rfind("trw-setup: ", 0), 0u) << line;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << line << ": " << run.err;
        // Without --json a refusal goes to the error stream alone, so a script reading the output
        // gets nothing it could mistake for a result.
        EXPECT_TRUE(run.out.empty()) << line << ": " << run.out;
        // Comparing the full export also catches a half-done change, such as an alias or a port
        // record written before the refusal.
        EXPECT_EQ(Store(), before) << line;
    }
    // The same changes with the port shared on purpose are stored.
    Ok({"printer", "add", "X", "--port", "COM2", "--share-port"});
}

TEST_F(TrwSetupTest, ListShowsThePagesRowsAndHelpIsComplete) {
    Ok({"printer", "add", "Till", "--alias", "Till 1"});
    Ok({"printer", "add", "厨房", "--port-type", "ethernet", "--ip", "10.0.0.5", "--port", "COM7"});
    Ok({"drawer", "add", "Cash", "--printer", "Till"});
    const CliRun list = Setup({"list"});
    EXPECT_EQ(list.status, kSetupExitOk);
    // Columns are as wide as their widest cell plus two blanks, and a Chinese character counts as
    // two columns: 厨房 fills the same four as "Till". The Ethernet printer shows its address and
    // virtual port but no speed, and a row without aliases ends without trailing blanks.
    EXPECT_EQ(list.out,
              "Name  Port                 Baudrate  Paper Size  Priority  Model   Aliases\n"
              "Till  COM1                 115200    82.5/76     Speed     KT5500  Till 1\n"
              "厨房  10.0.0.5:9100->COM7            82.5/76     Speed     KT5500\n"
              "\n"
              "Name  Pulse Time  Pin Low Meaning  Attached To Printer  Aliases\n"
              "Cash  52          Open             Till\n");
    // One JSON shape with trw-pos: the stored values under their names, numbers as numbers.
    EXPECT_EQ(Setup({"list", "drawers", "--json"}).out,
              "{\"ok\":true,\"drawers\":[{\"class\":\"CashDrawer\",\"name\":\"Cash\",\"printer\":\"Till\","
              "\"pinOpen\":0,\"pulseOnTime\":52,\"aliases\":[]}]}\n");
    // JSON gives the stored values as they are, so the Ethernet printer still reports a baudRate
    // and a flowCtrl, which the table leaves out. The name appears as plain UTF-8, not as escapes.
    EXPECT_EQ(Setup({"printer", "show", "厨房", "--json"}).out,
              "{\"ok\":true,\"class\":\"POSPrinter\",\"name\":\"厨房\",\"model\":0,\"paperPrinterWidth\":5,"
              "\"priority\":0,\"portType\":3,\"interface\":\"COM7\",\"baudRate\":115200,\"flowCtrl\":1,"
              "\"aliases\":[],\"ipAddress\":\"10.0.0.5\",\"ipPort\":9100}\n");
    // Every verb that reports answers in JSON, failures too.
    EXPECT_EQ(Setup({"printer", "alias", "add", "Till", "Till 2", "--json"}).out,
              "{\"ok\":true,\"message\":\"Aliases of \\\"Till\\\": Till 1, Till 2.\"}\n");
    const CliRun missing = Setup({"printer", "remove", "Nobody", "--json"});
    // The status is the same with and without --json, and exitCode repeats it in the answer: 4 for
    // a missing entry. The message moves to the output, so a caller has one stream to parse.
    EXPECT_EQ(missing.status, kSetupExitNoEntry);
    EXPECT_EQ(missing.out, "{\"ok\":false,\"error\":\"NO_ENTRY\",\"message\":\"There is no printer entry named "
                           "\\\"Nobody\\\".\",\"exitCode\":4}\n");

    // Help is recognised at each depth. "drawer add" alone would create an entry, so --help has to
    // win over the command before it.
    for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"printer", "--help"},
                                                 {"drawer", "add", "--help"}, {"help"}}) {
        const CliRun run = Setup(help);
        EXPECT_EQ(run.status, kSetupExitOk);
        EXPECT_EQ(run.out.rfind("usage: trw-setup", 0), 0u) << run.out;
    }
}

}  // namespace
}  // namespace tools
