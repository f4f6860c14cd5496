// Every dialog of the program in the shipped German and French language files, as real wx windows on a
// private Xvfb display: every label, button, check box and combo box holds its whole text (measured in its
// font), the pages keep their five buttons after Update to fonts of 8, 9 and 12 points, and each dialog is
// saved as a screenshot per language (<build>/tests/setup/screenshots/*_de.png, *_fr.png).
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/choice.h>

#include "EditorFakes.h"
#include "editors/CDListDlg.h"
#include "editors/PrnListDlg.h"
#include "editors/wx/WxCashDrawerDlg.h"
#include "editors/wx/WxEntryListPage.h"
#include "editors/wx/WxNamingDlg.h"
#include "editors/wx/WxPrinterDlg.h"
#include "netboard/wx/EthernetPropDialog.h"
#include "platform/Text.h"
#include "shell/KT5500SetupDlg.h"
#include "shell/LanguageTable.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxKT5500SetupDlg.h"
#include "shell/wx/WxLabelledDialog.h"
#include "shell/wx/WxText.h"
#include "wx/WxTestSession.h"

namespace editors {
namespace {

using Names = std::vector<std::u16string>;
// The folder comes from the build as a macro, so the tests read the language files of the source
// tree.
const std::filesystem::path kLanguages = TRW_LANGUAGES_DIR;

// Puts each problem on its own indented line, so that one failure message lists every control that
// is too small.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}

/// Every text of the window fits its control; the window's name says which one failed.
void ExpectFits(wxWindow& window, const std::string& name) {
    const auto problems = setup::ControlsThatDoNotFit(window);
    EXPECT_TRUE(problems.empty()) << name << ":" << Joined(problems);
}

// The parameter is a language code such as "de", which is also the file name without its
// extension. Each test of this fixture runs once per code with that language loaded.
class TranslationsTest : public testing::CEditorStoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CEditorStoreTest::SetUp();  // the test's own store
        // The folder has to be set before the load, which looks for the file by its bare name,
        // "de.xml" for the parameter "de". If the load fails, the ASSERT in SetUp keeps the test
        // body from running, so no dialog is measured with texts of another language.
        setup::LanguageTable().SetLanguageFolder(kLanguages);
        ASSERT_TRUE(
            setup::LanguageTable().LoadLanguage(platform::Utf8ToUtf16(std::string(GetParam()) + ".xml")));
        m_ports.serial = [] { return Names{u"COM1:", u"COM3:"}; };
        m_ports.parallel = [] { return Names{u"LPT1:"}; };
        m_ports.virtualPorts = [] { return Names{u"COM7:"}; };
        m_ports.usbPrinter = [] { return Names{u"COM9:"}; };
        // Gives one port a long description, so the fit check also covers a port text much wider
        // than a bare name. The port is asked for without its colon, unlike the names in the lists
        // above.
        m_ports.describe = [](const std::u16string& port) -> std::u16string {
            return port == u"COM3" ? u"/dev/ttyUSB0, FT232R USB UART" : u"";
        };
    }
    void TearDown() override {
        // The language table is shared by the tests of the process, so the language loaded in
        // SetUp is replaced here before the base class ends the store.
        setup::LanguageTable().LoadLanguage(u"");
        CEditorStoreTest::TearDown();
    }
    // Adds the language to the picture's name, for example "printer_serial" becomes
    // "printer_serial_de", so the two runs do not write the same name.
    std::string Shot(const std::string& dialog) const { return dialog + "_" + GetParam(); }
    static void Close(wxWindow* window) {
        window->Destroy();
        setup::testing::PumpEvents(50);
    }

    PortSource m_ports;
};

TEST_P(TranslationsTest, PrinterDialogInEveryPortGroup) {
    TRW_REQUIRE_GUI();
    CPrinterSetting entry;
    entry.Reset();
    entry.interfaceName = u"COM3";
    auto* dialog = new CWxPrinterDlg(nullptr, entry, {}, -1, m_ports);
    dialog->Show();
    setup::testing::PumpEvents();
    auto* portType = static_cast<wxChoice*>(dialog->FindWindow(printer_ids::kPortType));
    const char* groups[] = {"serial", "parallel", "usb", "ethernet"};
    // One dialog goes through the four port types, so each layout is also tested as a change from
    // the one before. The loop counter is both the row in the port type list and the index into
    // groups, and the two must keep the same order.
    for (int type = 0; type < 4; ++type) {
        portType->SetSelection(type);
        // Selecting a row from code sends no event in wx, so the presenter is called directly to
        // lay out the group.
        dialog->Presenter().OnPortTypeChanged();
        setup::testing::PumpEvents();
        ExpectFits(*dialog, std::string("printer dialog, ") + groups[type]);
        if (type == 0 || type == 3) {
            EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, Shot(std::string("printer_") + groups[type]))
                             .empty());
        }
    }
    Close(dialog);
}

TEST_P(TranslationsTest, CashDrawerAndNamingDialogs) {
    TRW_REQUIRE_GUI();
    CCashDrawerSetting drawer;
    drawer.Reset();
    auto* cashDrawer = new CWxCashDrawerDlg(nullptr, drawer, true);
    cashDrawer->Show();
    setup::testing::PumpEvents();
    ExpectFits(*cashDrawer, "cash drawer dialog");
    EXPECT_FALSE(setup::testing::SaveScreenshot(*cashDrawer, Shot("cash_drawer")).empty());
    Close(cashDrawer);

    for (auto kind : {CWxNamingDlg::Kind::kAlias, CWxNamingDlg::Kind::kRename}) {
        auto* naming = new CWxNamingDlg(nullptr, kind);
        if (kind == CWxNamingDlg::Kind::kAlias) {
            // The presenter is needed only to fill in the texts. It ends with this block, and no
            // button handlers are connected to it, so the dialog is shown and measured without it.
            CInputLDN presenter(*naming, setup::LanguageTable());
            presenter.deviceName = u"Front counter KT5500";
            presenter.OnInitDialog();
        } else {
            CNewNameDlg presenter(*naming, setup::LanguageTable());
            presenter.oldName = u"Front counter KT5500";
            presenter.OnInitDialog();
        }
        naming->Show();
        setup::testing::PumpEvents();
        const std::string name = kind == CWxNamingDlg::Kind::kAlias ? "input_ldn" : "new_name";
        ExpectFits(*naming, name);
        EXPECT_FALSE(setup::testing::SaveScreenshot(*naming, Shot(name)).empty());
        Close(naming);
    }
}

TEST_P(TranslationsTest, EthernetDialogAfterASearchThatFoundNothing) {
    TRW_REQUIRE_GUI();
    netboard::BoardProtocol nothing;
    // Replaces the search with one that returns an empty list at once, so the test sends nothing
    // to the network and always reaches the "no board found" message.
    nothing.find = [](netboard::BoardFamily, const netboard::PumpFunction&, const netboard::StopFunction&) {
        return netboard::BoardList{};
    };
    auto* dialog = new netboard::CEthernetPropDialog(nullptr, 0, nothing, netboard::LanguageTableTexts());
    dialog->Show();
    dialog->Presenter().OnSearch();
    setup::testing::PumpEvents();
    // The dialog says so (the line wrapped to the dialog's width).
    wxString status = dialog->FindWindow(netboard::ethernet_ids::kStatus)->GetLabel();
    // The wrapped label has line breaks where the text was split, while the language table holds
    // it unbroken. Turning the breaks back into blanks makes the two comparable.
    status.Replace("\n", " ");
    EXPECT_EQ(status, setup::ToWx(setup::LanguageTable().GetText(netboard::ethernet_ids::kNoBoardFoundText)));
    ExpectFits(*dialog, "Ethernet dialog");
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, Shot("ethernet")).empty());
    Close(dialog);
}

/// The language file with another font size (and a display name that says it).
void WriteSized(const std::filesystem::path& folder, const std::string& language, int size) {
    std::ifstream in(kLanguages / (language + ".xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    // The shipped file must contain exactly this text, since the result of find is used unchecked.
    // Only the first match is replaced.
    const std::string font = "Size=\"9\"";
    xml.replace(xml.find(font), font.size(), "Size=\"" + std::to_string(size) + "\"");
    const std::string name = "<Name>";
    xml.insert(xml.find(name) + name.size(), std::to_string(size) + " ");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement and can be loaded right away. For "de" and 12 it is "de12.xml".
    std::ofstream(folder / (language + std::to_string(size) + ".xml")) << xml;
}

TEST_P(TranslationsTest, MainWindowAndPagesKeepEveryButtonAfterUpdate) {
    TRW_REQUIRE_GUI();
    CPrinterSetting printer;
    printer.name = u"KT5500";
    ASSERT_TRUE(printer.Save());
    const std::filesystem::path folder = m_dir / "Language";
    std::filesystem::create_directories(folder);
    for (int size : {8, 9, 12}) WriteSized(folder, GetParam(), size);
    setup::CLanguageTable& table = setup::LanguageTable();
    // From here on the table looks in the test's own folder, which must happen before the
    // presenter below collects the file names for the chooser.
    table.SetLanguageFolder(folder);
    RegisterEntryPages();

    auto* view = new setup::CWxKT5500SetupDlg();
    {
        // The presenter lives in this inner block and the window lives longer. That is why the
        // window is given a null presenter at the end of the block, before the presenter is
        // destroyed.
        setup::CKT5500SetupDlg presenter(*view, table, setup::SetupEnvironment{0x0409});
        view->SetPresenter(&presenter);
        presenter.OnInitDialog();
        view->Show();
        const auto& files = presenter.LanguageFileNames();
        // Going from 12 back to 9 points checks that the layout also shrinks again, not only that
        // it grows.
        for (int size : {8, 9, 12, 9}) {
            const std::string file = std::string(GetParam()) + std::to_string(size) + ".xml";
            const auto at = std::find(files.begin(), files.end(), platform::Utf8ToUtf16(file));
            ASSERT_NE(at, files.end()) << file;
            // A file's place in the presenter's list is also its row in the chooser. The selection
            // sends no event, so the two presenter calls below stand for choosing the language and
            // then pressing Update, in that order.
            view->LanguageChooser().SetSelection(static_cast<int>(at - files.begin()));
            presenter.OnSelChangeLanguage();
            presenter.OnUpdate();
            setup::testing::PumpEvents();
            SCOPED_TRACE(file);
            ExpectFits(*view, "main window");
            const wxRect tab(wxPoint(), view->TabControl().GetClientSize());
            // Both pages are checked in each round, although one of them is behind the other tab.
            // This works because IsShown on a button reports the button's own flag, not that of
            // its page.
            for (int pageId : {setup::IDD_PRNLIST, setup::IDD_CDLIST}) {
                wxWindow* page = view->FindWindow(pageId);
                ASSERT_NE(page, nullptr);
                EXPECT_TRUE(tab.Contains(page->GetRect()))
                    << pageId << ": the page lies outside the tab control";
                const wxRect inside(wxPoint(), page->GetClientSize());
                const int first = pageId == setup::IDD_PRNLIST ? prn_list_ids::kNew : cd_list_ids::kNew;
                // Relies on the five buttons of a page having consecutive ids that start at its
                // New button.
                for (int button = first; button < first + 5; ++button) {
                    wxWindow* control = page->FindWindow(button);
                    ASSERT_NE(control, nullptr) << button;
                    EXPECT_TRUE(control->IsShown()) << button;
                    EXPECT_TRUE(inside.Contains(control->GetRect())) << button << " lies outside its page";
                }
                ExpectFits(*page, "page " + std::to_string(pageId));
            }
            if (size == 9) {
                view->TabControl().ClickTab(0);
                EXPECT_FALSE(setup::testing::SaveScreenshot(*view, Shot("main_window")).empty());
                view->TabControl().ClickTab(1);
                EXPECT_FALSE(setup::testing::SaveScreenshot(*view, Shot("main_window_drawers")).empty());
                // Goes back to the first tab, so the next font size starts from the same page.
                view->TabControl().ClickTab(0);
            }
            if (size == 12) {
                EXPECT_FALSE(setup::testing::SaveScreenshot(*view, Shot("main_window_12pt")).empty());
            }
        }
        view->SetPresenter(nullptr);
    }
    view->Destroy();
    setup::testing::PumpEvents(50);
}

// A further shipped language is tested by adding its code here. The code also becomes part of the
// test's name, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shipped, TranslationsTest, ::testing::Values("de", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

}  // namespace
}  // namespace editors
