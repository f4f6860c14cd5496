// The Test buttons end to end: entries written by the setup program, the page's Test, the installed Control
// Objects (created by class id from this build's registration), the service objects they load, and a
// simulated printer on a pseudo-terminal. Another process holding the printer is a real trw-pos.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "ServerRegistration.h"
#include "editors/DeviceTester.h"
#include "editors/PrnListDlg.h"
#include "editors/CDListDlg.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "tools/simulator/PrinterSimulator.h"

extern char** environ;

namespace editors {
namespace {

struct Message {
    std::u16string text, caption;
    unsigned style = 0;
};

class CRecordedMessages : public setup::IMessageBox {
public:
    CRecordedMessages() { setup::SetMessageBox(this); }
    ~CRecordedMessages() override { setup::SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string& caption, unsigned style) override {
        shown.push_back({text, caption, style});
        return setup::IDOK;
    }
    std::vector<Message> shown;
};

/// trw-pos watching the printer's events: it holds the printer opened, claimed and enabled until killed.
class CClaimHolder {
public:
    CClaimHolder(const std::filesystem::path& dir, const std::u16string& printer) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string store = "TRW_CONFIG_STORE=" + (dir / "config.db").string();
        const std::string locks = "TRW_LOCK_DIR=" + (dir / "locks").string();
        const std::string sysfs = "TRW_SYSFS_ROOT=/nonexistent-trw-sysfs";
        const std::string name = platform::Utf16ToUtf8(printer);
        char* argv[] = {const_cast<char*>(TRW_POS), const_cast<char*>("events"), const_cast<char*>(name.c_str()),
                        const_cast<char*>("--seconds"), const_cast<char*>("60"), nullptr};
        char* envp[] = {const_cast<char*>(store.c_str()), const_cast<char*>(locks.c_str()),
                        const_cast<char*>(sysfs.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, TRW_POS, &actions, nullptr, argv, envp) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // It says "watching" once the printer is claimed and enabled; anything else ends the wait.
        std::string said;
        char buffer[256];
        ssize_t n;
        while (said.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        m_output = out[0];  // kept open: the events it prints must not end it with a broken pipe
        m_holding = said.rfind("watching", 0) == 0;
    }
    ~CClaimHolder() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_holding = false;
};

class DeviceTestEndToEnd : public testing::CEditorStoreTest {
protected:
    void SetUp() override {
        CEditorStoreTest::SetUp();
        platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        m_texts.BuiltInTexts(nullptr);
        SavePrinter(u"Receipt", platform::Utf8ToUtf16(m_printer->LinkPath()), 0);
        SavePrinter(u"Chinese", platform::Utf8ToUtf16(m_printer->LinkPath()), 1);
        SavePrinter(u"Unplugged", platform::Utf8ToUtf16((m_dir / "no-such-port").string()), 0);
        CCashDrawerSetting drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Receipt";
        ASSERT_TRUE(drawer.Save());
    }
    void TearDown() override {
        m_printer.reset();
        platform::CoFreeUnusedLibraries();
        platform::SetUsbSysfsRoot("");
        CEditorStoreTest::TearDown();
    }
    static void SavePrinter(const std::u16string& name, const std::u16string& port, int model) {
        CPrinterSetting printer;
        printer.name = name;
        printer.interfaceName = port;
        printer.flowControl = 0;
        printer.model = model;
        ASSERT_TRUE(printer.Save());
    }

    /// Selects the entry on the printer page and presses Test; the message shown.
    Message PressPrinterTest(const std::u16string& name) {
        CPrnListDlg page(m_view, m_texts, nullptr, &m_tester);
        page.OnInitDialog();
        const auto names = m_view.Names();
        const auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end());
        m_view.SelectRow(static_cast<int>(it - names.begin()));
        m_messages.shown.clear();
        page.OnTest();
        EXPECT_EQ(m_messages.shown.size(), 1u);
        return m_messages.shown.empty() ? Message{} : m_messages.shown.back();
    }
    Message PressDrawerTest(const std::u16string& name) {
        CCDListDlg page(m_view, m_texts, nullptr, &m_tester);
        page.OnInitDialog();
        m_view.SelectRow(0);
        EXPECT_EQ(m_view.Names().at(0), name);
        m_messages.shown.clear();
        page.OnTest();
        EXPECT_EQ(m_messages.shown.size(), 1u);
        return m_messages.shown.empty() ? Message{} : m_messages.shown.back();
    }
    /// Whether the printer received the text; the simulator reads on its own thread, so this waits a while
    /// for it (a text that never comes costs the wait).
    bool Received(const std::string& text) const {
        for (int i = 0; i < 100; ++i) {
            if (ReceivedNow(text)) return true;
            platform::Sleep(20);
        }
        return false;
    }
    /// What the printer received so far holds the text (for texts that must not come: ask after one that came).
    bool ReceivedNow(const std::string& text) const {
        const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
        const std::string received(bytes.begin(), bytes.end());
        return received.find(text) != std::string::npos;
    }
    static void ExpectSuccess(const Message& message) {
        EXPECT_EQ(message.text, u"Success!");
        EXPECT_EQ(message.caption, u"Information");
        EXPECT_EQ(message.style, setup::MB_OK | setup::MB_ICONINFORMATION);
    }
    /// The error message names the step that failed and why, below the error line.
    static void ExpectError(const Message& message, const std::u16string& step) {
        EXPECT_EQ(message.text.rfind(u"Error executing test!\n\n" + step + u": ", 0), 0u)
            << platform::Utf16ToUtf8(message.text);
        EXPECT_EQ(message.caption, u"Information");
        EXPECT_EQ(message.style, setup::MB_OK | setup::MB_ICONERROR);
    }

    std::unique_ptr<sim::CPrinterSimulator> m_printer;
    setup::CLanguageTable m_texts;
    testing::CFakeListView m_view;
    CControlDeviceTester m_tester;
    CRecordedMessages m_messages;
};

const std::string kEnglishLine = "If you can see this text it means the OPOS driver has been installed properly.";
const std::string kChineseLine = "如果您看到此打印的字符串，就说明OPOS 驱动已被成功安装了。";

TEST_F(DeviceTestEndToEnd, PrinterTestPrintsTheEnglishTextAndReleasesThePrinter) {
    ExpectSuccess(PressPrinterTest(u"Receipt"));
    EXPECT_TRUE(Received(kEnglishLine));
    EXPECT_FALSE(ReceivedNow(kChineseLine));
    // Released and closed: the printer can be claimed again at once, by the test or anyone else.
    m_printer->ClearReceived();
    ExpectSuccess(PressPrinterTest(u"Receipt"));
    EXPECT_TRUE(Received(kEnglishLine));
}

TEST_F(DeviceTestEndToEnd, VX6300THEntryGetsTheTwoLanguageTextInUtf8) {
    ExpectSuccess(PressPrinterTest(u"Chinese"));
    EXPECT_TRUE(Received(kEnglishLine));
    EXPECT_TRUE(Received(kChineseLine));  // the UTF-8 bytes themselves reach the printer
}

TEST_F(DeviceTestEndToEnd, PrinterWhosePortIsAbsentFailsAndIsReleased) {
    ExpectError(PressPrinterTest(u"Unplugged"), u"ClaimDevice");
    const DeviceTestResult result = RunPrinterTest(u"Unplugged", u"KT5500");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.failedStep, "ClaimDevice");
    EXPECT_NE(result.resultCode, 0);
    // Nothing of the failed test is left behind: the claim lock and the link are free for a good entry.
    ExpectSuccess(PressPrinterTest(u"Receipt"));
}

TEST_F(DeviceTestEndToEnd, DrawerTestOpensTheDrawer) {
    ExpectSuccess(PressDrawerTest(u"Drawer"));
    EXPECT_TRUE(m_printer->State().drawerOpen);
}

TEST_F(DeviceTestEndToEnd, BothTestsFailWhileAnotherProcessHoldsThePrinter) {
    {
        CClaimHolder other(m_dir, u"Receipt");
        ASSERT_TRUE(other.Holding());
        m_printer->ClearReceived();
        ExpectError(PressPrinterTest(u"Receipt"), u"ClaimDevice");
        EXPECT_FALSE(ReceivedNow(kEnglishLine));
        EXPECT_EQ(RunPrinterTest(u"Receipt", u"KT5500").failedStep, "ClaimDevice");

        ExpectError(PressDrawerTest(u"Drawer"), u"ClaimDevice");
        const DeviceTestResult drawer = RunDrawerTest(u"Drawer");
        EXPECT_EQ(drawer.failedStep, "ClaimDevice");
        EXPECT_FALSE(m_printer->State().drawerOpen);  // OpenDrawer was never called
    }
    // Once the other process is gone both work again.
    ExpectSuccess(PressPrinterTest(u"Receipt"));
    ExpectSuccess(PressDrawerTest(u"Drawer"));
}

TEST_F(DeviceTestEndToEnd, WithoutTheControlObjectsBothTestsFail) {
    platform::CoFreeUnusedLibraries();
    platform::SetRegistryStorePath((m_dir / "without-registration.db").string());
    SavePrinter(u"Receipt", platform::Utf8ToUtf16(m_printer->LinkPath()), 0);
    const Message message = PressPrinterTest(u"Receipt");
    EXPECT_EQ(message.text.rfind(u"Error executing test!\n\nthe OPOS Control Object cannot be created: ", 0), 0u);
    const DeviceTestResult result = RunPrinterTest(u"Receipt", u"KT5500");
    EXPECT_EQ(result.failedStep, "create");
    EXPECT_NE(result.detail.find("not registered"), std::string::npos) << result.detail;
    EXPECT_EQ(RunDrawerTest(u"Drawer").failedStep, "create");
    EXPECT_TRUE(m_printer->ReceivedBytes().empty());
}

}  // namespace
}  // namespace editors
