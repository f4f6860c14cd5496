// trw-pos end to end: the command runs as its own process against a simulated printer, with this build's
// libraries registered in a store of the test's own.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ServerRegistration.h"
#include "common/config/DeviceEntry.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "tools/pos/PosText.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

struct PosRun {
    int status = -1;
    std::string out;  ///< standard output
    std::string err;  ///< standard error
};

class TrwPosTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-pos-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::create_directories(m_dir / "locks");
        m_store = (m_dir / "config.db").string();
        platform::SetRegistryStorePath(m_store);
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        printer.name = u"Unplugged";
        printer.interfaceName = platform::Utf8ToUtf16((m_dir / "no-such-port").string());
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Printer";
        drawer.pinOpen = 1;
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }
    void TearDown() override {
        m_printer.reset();
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    /// Runs trw-pos with the arguments (shell words), standard input from `input`.
    PosRun Pos(const std::string& args, const std::string& input = {}) {
        const std::string in = (m_dir / "stdin").string(), out = (m_dir / "stdout").string(),
                          err = (m_dir / "stderr").string();
        std::ofstream(in) << input;
        const std::string command = "TRW_CONFIG_STORE='" + m_store + "' TRW_LOCK_DIR='" + (m_dir / "locks").string() +
                                    "' TRW_SYSFS_ROOT=/nonexistent-trw-sysfs '" TRW_POS "' " + args + " <'" + in +
                                    "' >'" + out + "' 2>'" + err + "'";
        PosRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool Received(const std::string& text) const {
        const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }

    std::filesystem::path m_dir;
    std::string m_store;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

TEST_F(TrwPosTest, PrintsTextFromStandardInputAndCuts) {
    const PosRun run = Pos("print Printer", "Total  12.50\n\\e|bCThank you\\e|N\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("printed"), std::string::npos);
    EXPECT_TRUE(Received("Total  12.50"));
    EXPECT_TRUE(Received("Thank you"));
    EXPECT_FALSE(Received("\\e|bC")) << "escape sequences are turned into commands";

    const PosRun json = Pos("--json print Printer --no-cut", "again\n");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"ok\":true,\"characters\":6,\"cut\":false}\n");
}

TEST_F(TrwPosTest, StatusHealthAndStatistics) {
    m_printer->SetCoverOpen(true);
    const PosRun status = Pos("status Printer Drawer");
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("cover:  open"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("drawer: closed"), std::string::npos) << status.out;
    const PosRun json = Pos("status Printer --json");
    EXPECT_NE(json.out.find("\"coverOpen\":true"), std::string::npos) << json.out;
    m_printer->SetCoverOpen(false);

    const PosRun health = Pos("health Printer");
    EXPECT_EQ(health.status, 0) << health.err;
    EXPECT_EQ(health.out, "Internal Health Check: ON-LINE\n");
    const PosRun interactive = Pos("health Printer --level interactive");
    EXPECT_EQ(interactive.status, 1);
    EXPECT_NE(interactive.err.find("OPOS_E_ILLEGAL: "), std::string::npos) << interactive.err;

    const PosRun stats = Pos("stats Printer --json");
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("UPOSStat"), std::string::npos) << stats.out;
}

TEST_F(TrwPosTest, OpensTheDrawerAndWaitsForItToClose) {
    m_printer->SetDrawerAutoClose(std::chrono::milliseconds(800));
    const PosRun run = Pos("drawer Drawer --wait --timeout 5000");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("drawer opened"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("drawer closed"), std::string::npos) << run.out;
    EXPECT_FALSE(m_printer->State().drawerOpen);
}

TEST_F(TrwPosTest, ErrorsAreNamedAndExplained) {
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"print NoSuchPrinter", 1, "Open \"NoSuchPrinter\": OPOS_E_NOEXIST: no device entry has this name"},
        {"status Unplugged", 1, "ClaimDevice: OPOS_E_FAILURE: the device failed"},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
        {"barcode Printer", 2, "a printer name and the barcode data are needed"},
        {"print Printer /nonexistent/receipt.txt", 2, "cannot read /nonexistent/receipt.txt"},
    };
    for (const auto& c : cases) {
        const PosRun run = Pos(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
    const PosRun json = Pos("--json print NoSuchPrinter");
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"error\":\"OPOS_E_NOEXIST\""), std::string::npos) << json.out;
    EXPECT_EQ(tools::OposErrorText(108), "OPOS_E_OFFLINE: the printer is off line or its cover is open");
    EXPECT_EQ(tools::OposErrorText(114, 203), "OPOS_EPTR_REC_EMPTY: the receipt paper is out");
}

TEST_F(TrwPosTest, HelpOnEveryCommandAndNotInstalled) {
    for (const char* command : {"", "list", "print", "barcode", "picture", "status", "health", "stats", "drawer", "events"}) {
        const PosRun run = Pos(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("usage: trw-pos"), std::string::npos) << command;
    }
    const PosRun list = Pos("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("POSPrinter  Printer"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("CashDrawer  Drawer"), std::string::npos) << list.out;

    platform::RegistryTransaction wipe;
    ASSERT_EQ(platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, u"CLSID"), platform::ERROR_SUCCESS);
    ASSERT_EQ(wipe.Commit(), platform::ERROR_SUCCESS);
    const PosRun run = Pos("print Printer", "x\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("REGDB_E_CLASSNOTREG"), std::string::npos) << run.err;
}

}  // namespace
