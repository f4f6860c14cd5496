// trw-setup as its own process: an entry made on the command line is what the setup program's printer page
// lists and what an application prints on (trw-pos, through the Control Objects, on a simulated printer);
// the tests of the command line run through the Control Objects as the Test buttons do.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "ServerRegistration.h"
#include "editors/PrnListDlg.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

struct CliRun {
    // Stays -1 when the program did not end by an ordinary exit, so a crash cannot pass for one of
    // the expected exit codes.
    int status = -1;
    std::string out, err;
};

class TrwSetupEndToEnd : public editors::testing::CEditorStoreTest {
protected:
    void SetUp() override {
        CEditorStoreTest::SetUp();
        // A fatal failure here skips the test body, yet TearDown still runs. m_printer may then be
        // null, which reset() accepts.
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
    }
    void TearDown() override {
        m_printer.reset();
        platform::CoFreeUnusedLibraries();
        CEditorStoreTest::TearDown();
    }

    /// Runs a program of this build with the arguments (shell words) on the test's store and locks.
    CliRun Program(const char* program, const std::string& args, const std::string& input = {}) {
        const std::string in = (m_dir / "stdin").string(), out = (m_dir / "stdout").string(),
                          err = (m_dir / "stderr").string();
        // The temporary stream is closed at the end of this statement, so the input is complete on
        // disk before the shell opens it.
        std::ofstream(in) << input;
        // The assignments before the program's name apply to that one child process only. Paths
        // are quoted here, but args goes in as it is and the shell splits it, so a caller has to
        // quote a word with a blank itself, as in 'Till 1'.
        const std::string command = "TRW_CONFIG_STORE='" + (m_dir / "config.db").string() + "' TRW_LOCK_DIR='" +
                                    m_lockDir.string() + "' TRW_SYSFS_ROOT=/nonexistent-trw-sysfs '" + program + "' " +
                                    args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        CliRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be unpacked
        // before it can be compared.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }
    CliRun Setup(const std::string& args) { return Program(TRW_SETUP, args); }
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Polls up to 100 times, 20 ms apart, so about 2 s at most: the program may have exited before
    // the simulator has taken in its last bytes. The whole record is searched each time, which
    // finds a text that arrived in several pieces.
    bool Received(const std::string& text) const {
        for (int i = 0; i < 100; ++i) {
            const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
            if (std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos) return true;
            platform::Sleep(20);
        }
        return false;
    }

    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

TEST_F(TrwSetupEndToEnd, EntryMadeOnTheCommandLineIsListedByThePageAndPrints) {
    const CliRun add = Setup("printer add Receipt --port '" + m_printer->LinkPath() + "' --flow none --alias 'Till 1'");
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.out, "Added printer \"Receipt\".\n");
    // Without a name the drawer attaches to the only printer entry and becomes "ReceiptCD", the
    // name tested further down.
    ASSERT_EQ(Setup("drawer add").status, 0);

    // The setup program's printer page lists it.
    setup::CLanguageTable texts;
    texts.BuiltInTexts(nullptr);
    // The page runs in this process and reads what the child process stored, so the rows prove
    // that the entry went through the store.
    editors::testing::CFakeListView view;
    editors::CPrnListDlg page(view, texts, nullptr);
    page.OnInitDialog();
    // Fatal, because the checks below index the first row.
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0][0], u"Receipt");
    EXPECT_EQ(view.rows[0][1], platform::Utf8ToUtf16(m_printer->LinkPath()));
    EXPECT_EQ(view.rows[0][5], u"KT5500");

    // An application prints on it, by its alias too.
    const CliRun print = Program(TRW_POS, "print 'Till 1'", "Printed through the new entry\n");
    EXPECT_EQ(print.status, 0) << print.err;
    EXPECT_TRUE(Received("Printed through the new entry"));

    // The Test buttons' tests from the command line.
    const CliRun test = Setup("printer test Receipt");
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(test.out, "Success!\n");
    EXPECT_EQ(Setup("printer test Receipt --json").out, "{\"ok\":true,\"message\":\"Success!\"}\n");
    EXPECT_TRUE(Received("If you can see this text it means the OPOS driver has been installed properly."));
    const CliRun drawer = Setup("drawer test ReceiptCD");
    EXPECT_EQ(drawer.status, 0) << drawer.err;
    EXPECT_TRUE(m_printer->State().drawerOpen);
}

TEST_F(TrwSetupEndToEnd, FailedTestsSayWhichStepFailedAndWhy) {
    // Adding succeeds although nothing exists at the path; the port only matters once the test
    // claims the device.
    ASSERT_EQ(Setup("printer add Unplugged --port '" + (m_dir / "no-such-port").string() + "'").status, 0);
    const CliRun test = Setup("printer test Unplugged");
    EXPECT_EQ(test.status, 1);
    EXPECT_EQ(test.out, "Error executing test!\n");
    // rfind with position 0 is a prefix test. The prefix ends inside the result code's name, so
    // the check fixes the failing step but not the exact code.
    EXPECT_EQ(test.err.rfind("trw-setup: ClaimDevice: OPOS_E_", 0), 0u) << test.err;
    const CliRun json = Setup("printer test Unplugged --json");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.rfind("{\"ok\":false,\"error\":\"OPOS_E_", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"exitCode\":1,\"step\":\"ClaimDevice\",\"resultCode\":1"), std::string::npos) << json.out;

    // With the class registrations deleted and committed, the next child process fails before it
    // reaches any device step. That gives status 3, apart from the 1 of a failed step.
    platform::RegistryTransaction wipe;
    ASSERT_EQ(platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, u"CLSID"), platform::ERROR_SUCCESS);
    ASSERT_EQ(wipe.Commit(), platform::ERROR_SUCCESS);
    const CliRun missing = Setup("printer test Unplugged");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("the OPOS Control Object cannot be created: REGDB_E_CLASSNOTREG"), std::string::npos)
        << missing.err;
}

}  // namespace
