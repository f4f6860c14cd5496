// trw-pos end to end: the command runs as its own process against a simulated printer, with this build's
// libraries registered in a store of the test's own.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "ServerRegistration.h"
#include "common/config/DeviceEntry.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "tools/pos/PosText.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

// What one run of the command left behind. The status stays -1 when the process did not exit
// normally, a value no exit status can have.
struct PosRun {
    int status = -1;
    std::string out;  ///< standard output
    std::string err;  ///< standard error
};

// The test process fills a store and runs a simulated printer; the command reads that store from
// its own process. The two meet only through the files in m_dir, the environment variables set by
// Pos and the printer's link.
class TrwPosTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-pos-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the directory's real name is in pattern
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::create_directories(m_dir / "locks");
        m_store = (m_dir / "config.db").string();
        // Points this process at the test's store; Pos hands the same path to the command. Both
        // have to agree, or the entries saved here would not be found there.
        platform::SetRegistryStorePath(m_store);
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        options.drawerOpenHigh = false;  // as the default drawer entry reads the sensor
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        // The same entry is saved a second time under another name with a port that does not
        // exist, to provoke the error for a missing device.
        printer.name = u"Unplugged";
        printer.interfaceName = platform::Utf8ToUtf16((m_dir / "no-such-port").string());
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Printer";
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }
    void TearDown() override {
        m_printer.reset();
        // Back to the defaults before the directory is deleted, so nothing later in this process
        // uses a store that is gone.
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        // With an error code, remove_all does not throw; a file that cannot be removed does not
        // turn into a test failure.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    /// Runs trw-pos with the arguments (shell words), standard input from `input`.
    PosRun Pos(const std::string& args, const std::string& input = {}, const std::string& prefix = {}) {
        const std::string in = (m_dir / "stdin").string(), out = (m_dir / "stdout").string(),
                          err = (m_dir / "stderr").string();
        std::ofstream(in) << input;
        const std::string command = prefix + " env TRW_CONFIG_STORE='" + m_store + "' TRW_LOCK_DIR='" + (m_dir / "locks").string() +
                                    "' TRW_SYSFS_ROOT=/nonexistent-trw-sysfs '" TRW_POS "' " + args + " <'" + in +
                                    "' >'" + out + "' 2>'" + err + "'";
        PosRun run;
        const int raw = std::system(command.c_str());
        // system returns a wait status; the command's exit code has to be taken out of it, and a
        // death by signal must not look like one.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }
    // A file that does not exist reads as an empty string, so this can be polled for output that
    // has yet to be written.
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    /// Whether the printer received the text (it may still be reading what trw-pos wrote: a while is given).
    bool Received(const std::string& text) const {
        for (int i = 0; i < 20; ++i) {
            if (Contains(m_printer->ReceivedBytes(), text)) return true;
            ::usleep(50000);
        }
        return false;
    }
    /// Whether the printer has received nothing of the text (after a moment for bytes on their way).
    bool NotReceived(const std::string& text) const {
        ::usleep(100000);
        return !Contains(m_printer->ReceivedBytes(), text);
    }
    // Searches raw bytes at any position, so text is found between printer commands, provided its
    // own bytes are not interrupted.
    static bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
        const std::vector<std::uint8_t> wanted(text.begin(), text.end());
        return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
    }

    std::filesystem::path m_dir;
    std::string m_store;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

TEST_F(TrwPosTest, PrintsTextFromStandardInputAndCuts) {
    // The doubled backslash puts a backslash and the letter e into the input, not an escape
    // character; turning that notation into commands is the work being tested.
    const PosRun run = Pos("print Printer", "Total  12.50\n\\e|bCThank you\\e|N\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("printed"), std::string::npos);
    EXPECT_TRUE(Received("Total  12.50"));
    EXPECT_TRUE(Received("Thank you"));
    EXPECT_TRUE(NotReceived("\\e|bC")) << "escape sequences are turned into commands";

    const PosRun json = Pos("--json print Printer --no-cut", "again\n");
    EXPECT_EQ(json.status, 0) << json.err;
    // The line is compared whole, so a new or renamed field fails here. The six characters are
    // "again" and its newline.
    EXPECT_EQ(json.out, "{\"ok\":true,\"characters\":6,\"characterSet\":437,\"cut\":false}\n");
}

TEST_F(TrwPosTest, StatusHealthAndStatistics) {
    m_printer->SetCoverOpen(true);
    // One call names a printer and a drawer, and each is reported in its own terms.
    const PosRun status = Pos("status Printer Drawer");
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("cover:  open"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("drawer: closed"), std::string::npos) << status.out;
    const PosRun json = Pos("status Printer --json");
    EXPECT_NE(json.out.find("\"coverOpen\":true"), std::string::npos) << json.out;
    // Closed again so that the health checks below meet a printer that is ready.
    m_printer->SetCoverOpen(false);

    const PosRun health = Pos("health Printer");
    EXPECT_EQ(health.status, 0) << health.err;
    EXPECT_EQ(health.out, "Internal Health Check: ON-LINE\n");
    const PosRun interactive = Pos("health Printer --level interactive");
    // A level the device does not support is an error from the device, status 1, and not a mistake
    // on the command line, status 2.
    EXPECT_EQ(interactive.status, 1);
    EXPECT_NE(interactive.err.find("OPOS_E_ILLEGAL: "), std::string::npos) << interactive.err;

    const PosRun stats = Pos("stats Printer --json");
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("UPOSStat"), std::string::npos) << stats.out;
}

TEST_F(TrwPosTest, OpensTheDrawerAndWaitsForItToClose) {
    // The drawer closes by itself after 800 ms: late enough to be seen open, and well within the
    // 5000 ms the command waits.
    m_printer->SetDrawerAutoClose(std::chrono::milliseconds(800));
    const PosRun run = Pos("drawer Drawer --wait --timeout 5000");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("drawer opened"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("drawer closed"), std::string::npos) << run.out;
    EXPECT_FALSE(m_printer->State().drawerOpen);
}

TEST_F(TrwPosTest, EachFailureIsOnePreciseLineAndNothingIsPrinted) {
    // Never created; the path is only needed to get the message for a missing picture.
    const std::string missingPicture = (m_dir / "logo.png").string();
    // Status 2 stands for a problem with the command line or its input, 4 for a name without an
    // entry, and 1 for a failure at the device or the data. Each message is the start of the line
    // expected after "trw-pos: ".
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"print Printer --nocut", 2, "unknown option --nocut"},
        {"print Printer --jsn", 2, "unknown option --jsn"},
        {"print Printer --height 80", 2, "--height is not an option of 'trw-pos print'"},
        {"barcode Printer 123 --height", 2, "--height needs a value"},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
        {"barcode Printer", 2, "a printer name and the barcode data are needed"},
        {"print Printer /nonexistent/receipt.txt", 2, "cannot read /nonexistent/receipt.txt"},
        {"picture Printer " + missingPicture, 2, "no such picture file: " + missingPicture},
        {"print NoSuchPrinter", 4, "no device entry named \"NoSuchPrinter\" in " + m_store},
        {"print Drawer", 2, "\"Drawer\" is a cash drawer: use 'trw-pos drawer Drawer'"},
        {"drawer Printer", 2, "\"Printer\" is a printer, not a cash drawer"},
        {"--store " + (m_dir / "typo.db").string() + " print Printer", 2,
         "no configuration store at " + (m_dir / "typo.db").string() + " (given by --store)"},
        {"status Unplugged", 1, "no such device " + (m_dir / "no-such-port").string()},
        {"barcode Printer ABCDEFGHIJKLM --symbology ean13", 1,
         "barcode refused, nothing printed: EAN-13 data is 12 digits, or 13 with the right check digit"},
        {"barcode Printer 123456 --symbology codabar", 1, "barcode refused, nothing printed: Codabar data starts and ends"},
        {"barcode Printer ABCDEFGHIJKLMNOPQRSTUVWXYZ --symbology microqr", 1,
         "barcode refused, nothing printed: the data, as UTF-8, is more than the symbol holds"},
    };
    for (const auto& c : cases) {
        // Clears what the run before left, so the checks at the end of the loop concern this case
        // alone.
        m_printer->ClearReceived();
        const PosRun run = Pos(c.args, "text\n");
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        // Finding the message at position 0 with rfind is a test for a prefix, so the error must
        // come first and not after some other output.
        EXPECT_EQ(run.err.rfind("trw-pos: " + c.message, 0), 0u) << c.args << ": " << run.err;
        // One line of its own; a usage line may follow a command line problem.
        const std::string first = run.err.substr(0, run.err.find('\n'));
        // The search starts at position 1, past the line's own beginning, so a hit would mean the
        // same line was printed twice.
        EXPECT_EQ(run.err.find(first, 1), std::string::npos) << c.args << ": " << run.err;
        if (c.status != 2) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
        }
        // Claim and enable set the printer up; no text and no symbol follows.
        EXPECT_TRUE(NotReceived("text")) << c.args;
        // The hexadecimal escape ends at the k, which is no hex digit, so these are the two bytes
        // 0x1D and 'k' that begin a barcode command.
        EXPECT_TRUE(NotReceived("\x1Dk")) << c.args;
    }
    // With --json the failure is written to standard output as one object. It carries the exit
    // code 4 as well as the step and the result code 109, which is OPOS_E_NOEXIST.
    const PosRun json = Pos("--json print NoSuchPrinter");
    EXPECT_EQ(json.status, 4);
    EXPECT_EQ(json.out.rfind("{\"ok\":false,\"error\":\"OPOS_E_NOEXIST\",\"message\":", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"exitCode\":4,\"step\":\"Open\",\"resultCode\":109,\"resultCodeExtended\":0}"),
              std::string::npos) << json.out;
}

TEST_F(TrwPosTest, TwoDimensionalSymbologiesPrint) {
    for (const std::string name : {"qr", "datamatrix", "aztec", "microqr", "micropdf417"}) {
        m_printer->ClearReceived();
        const PosRun run = Pos("barcode Printer HELLO-42 --symbology " + name);
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_NE(run.out.find("barcode printed"), std::string::npos) << name << ": " << run.out;
        // Checks the amount only, not the symbol itself: 100 bytes are more than the eight
        // characters of data would account for as plain text.
        EXPECT_TRUE(m_printer->WaitForData(100, std::chrono::milliseconds(3000))) << name;
    }
}

TEST_F(TrwPosTest, PrinterConditionsAndPortProblemsSayWhatToDo) {
    // Each condition is set alone and lifted before the next, so the message can only come from
    // the one being tested.
    m_printer->SetPaperOut(true);
    PosRun run = Pos("print Printer", "Total 5.00\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("trw-pos: paper out: load paper into the printer", 0), 0u) << run.err;
    m_printer->SetPaperOut(false);
    m_printer->SetCoverOpen(true);
    run = Pos("barcode Printer 12345");
    EXPECT_EQ(run.err.rfind("trw-pos: the printer's cover is open: close it", 0), 0u) << run.err;
    m_printer->SetCoverOpen(false);
    // Looked at after paper and cover are in order again: the refused text must not be printed
    // late, once the printer is ready.
    EXPECT_TRUE(NotReceived("Total 5.00"));

    // Another application holds the printer while this one tries.
    const std::string holder = "'" TRW_POS "' events Printer --seconds 4";
    // The trailing ampersand leaves the holder running while the test goes on. Its output goes to
    // a file of its own, because Pos overwrites the usual ones.
    const std::string background = "TRW_CONFIG_STORE='" + m_store + "' TRW_LOCK_DIR='" + (m_dir / "locks").string() +
                                   "' TRW_SYSFS_ROOT=/nonexistent-trw-sysfs " + holder + " >'" +
                                   (m_dir / "holder.out").string() + "' 2>&1 &";
    ASSERT_EQ(std::system(background.c_str()), 0);
    // Waits up to 5 s until the holder says it is watching. Without this the print below could
    // claim the printer first and succeed.
    for (int i = 0; i < 50 && Slurp((m_dir / "holder.out").string()).find("watching") == std::string::npos; ++i) {
        ::usleep(100000);
    }
    m_printer->ClearReceived();
    run = Pos("print Printer", "Held\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("claimed by another application"), std::string::npos) << run.err;
    // However often the claim was tried, the user gets a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(NotReceived("Held"));
    ::sleep(4);

    // A port the user may not open: the driver's retries give one line that names the dialout group.
    if (::geteuid() == 0) {
        // Only root can change to another user, so this part is skipped for others. The file is
        // made with mode 0600 and stays root's, so user 65534 cannot open it.
        const std::string port = (m_dir / "ttyLocked").string();
        std::ofstream(port) << "";
        ::chmod(port.c_str(), 0600);
        common::PrinterEntry locked;
        locked.name = u"Locked";
        locked.flowCtrl = 0;
        locked.interfaceName = platform::Utf8ToUtf16(port);
        // Saved first, while the store is still handled by root. The modes set next let the other
        // user in: mkdtemp made the directory for its owner only, the store must be readable, and
        // locks are created in the last folder.
        ASSERT_TRUE(common::SavePrinterEntry(locked));
        ::chmod(m_dir.c_str(), 0755);
        ::chmod(m_store.c_str(), 0644);
        ::chmod((m_dir / "locks").c_str(), 0777);
        // Dropping the extra groups matters as well, since one of them could still grant access.
        run = Pos("print Locked", "x\n", "setpriv --reuid=65534 --regid=65534 --clear-groups");
        EXPECT_EQ(run.status, 1) << run.err;
        // The whole output is compared, so neither a line for each retry nor a second hint can
        // slip in.
        EXPECT_EQ(run.err, "trw-pos: permission denied on " + port +
                               ": add the user to the dialout group (sudo usermod -aG dialout $USER, then log in "
                               "again) (ClaimDevice: OPOS_E_FAILURE)\n");
    }
}

TEST_F(TrwPosTest, CharacterSetIsChosenForTheTextAndPicturesFitThePaper) {
    // The euro sign, three bytes in UTF-8, is missing from set 437, so 858 is chosen, where it is
    // the single byte 0xD5.
    PosRun run = Pos("--json print Printer --no-cut", "Total 5,00 \xE2\x82\xAC\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"characterSet\":858"), std::string::npos) << run.out;
    EXPECT_TRUE(Received("Total 5,00 \xD5"));
    // With the set fixed there are two kinds of loss: the snowman is in none of the printer's
    // sets, while the euro sign is missing only from 850. Both give a warning and the text is
    // still printed.
    run = Pos("print Printer --no-cut --character-set 850", "Snow \xE2\x98\x83 5 \xE2\x82\xAC\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: no character set of the printer (437,850,858,860,862,866) has '\xE2\x98\x83' (U+2603)"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("warning: character set 850 has no '\xE2\x82\xAC' (U+20AC)"), std::string::npos) << run.err;
    run = Pos("print Printer --character-set 1252", "x\n");
    // A set the printer does not have is a mistake in the command line, so it gives 2 and not a
    // warning.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("trw-pos: --character-set 1252 is not a character set of this printer", 0), 0u) << run.err;
    // 0xE9 before a newline is not valid UTF-8, so the input is read as Latin-1, where it is an
    // accented e; in set 437 that letter is 0x82.
    run = Pos("print Printer --no-cut", "Caf\xE9\n");  // Latin-1
    EXPECT_NE(run.err.find("warning: the text is not UTF-8; read as Latin-1"), std::string::npos) << run.err;
    EXPECT_TRUE(Received("Caf\x82"));  // 437

    platform::Picture wide;
    wide.width = 900;
    wide.height = 40;
    // The cast comes before the multiplication, so the product of 900 and 40 is formed in the
    // wider type.
    wide.pixels.assign(static_cast<std::size_t>(wide.width) * wide.height, 0x000000);
    const std::string picture = (m_dir / "wide.bmp").string();
    svc::testing::WriteFileBytes(picture, svc::testing::MakeBmp(wide));
    run = Pos("--json picture Printer " + picture);
    EXPECT_EQ(run.status, 0) << run.err;
    // 900 dots do not fit the line of 608, so the picture is reduced to the full line width.
    EXPECT_EQ(run.out, "{\"ok\":true,\"width\":608,\"lineWidth\":608,\"scaled\":true}\n");
    run = Pos("--json picture Printer " + picture + " --as-is");
    // With --as-is the width stays 900 and the output shows that it exceeds the line; the size is
    // reported and not corrected.
    EXPECT_EQ(run.out, "{\"ok\":true,\"width\":900,\"lineWidth\":608,\"scaled\":false}\n");
}

TEST_F(TrwPosTest, HelpOnEveryCommandAndNotInstalled) {
    // The empty string stands for the command without a subcommand, where --help must work too.
    for (const char* command : {"", "list", "print", "barcode", "picture", "status", "health", "stats", "drawer", "events"}) {
        const PosRun run = Pos(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("usage: trw-pos"), std::string::npos) << command;
    }
    const PosRun list = Pos("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("POSPrinter  Printer"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("CashDrawer  Drawer"), std::string::npos) << list.out;

    // The registration lies in the store the command reads, so removing it here makes the next run
    // behave as if the libraries were not installed.
    platform::RegistryTransaction wipe;
    ASSERT_EQ(platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, u"CLSID"), platform::ERROR_SUCCESS);
    // The removal has to be committed before the run, since the command opens the store from
    // another process.
    ASSERT_EQ(wipe.Commit(), platform::ERROR_SUCCESS);
    const PosRun run = Pos("print Printer", "x\n");
    // Status 3 is kept apart from 4: the entry "Printer" still exists, only the class behind it is
    // gone.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("REGDB_E_CLASSNOTREG"), std::string::npos) << run.err;
}

}  // namespace
