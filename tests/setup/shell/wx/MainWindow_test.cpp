// The main window and the about box as real wx windows on a private Xvfb display: created, relabelled from a
// language file, read back through wx, and saved as screenshots.
#include <fstream>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "StoreTest.h"
#include "platform/Text.h"
#include "shell/KT5500SetupDlg.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "shell/SysSetting.h"
#include "shell/wx/WxAboutDlg.h"
#include "shell/wx/WxKT5500SetupDlg.h"
#include "shell/wx/WxText.h"
#include "wx/WxTestSession.h"

namespace {

using setup::testing::SaveScreenshot;

// Runs the real presenter on the real wx window, with the language file in the test's own folder
// and the chosen language in the configuration store. Each view is made on the heap and ended
// through wx's Destroy. Its presenter is a local of an inner block, attached before OnInitDialog
// and detached before the block ends, so that the view never holds a pointer to a dead presenter.
class MainWindowTest : public svc::testing::CStoreTest {
protected:
    MainWindowTest() : CStoreTest("setup-gui") {}

    // Has an entry for each text the first start reads back: the title, both buttons and the two
    // tabs. It must be called before OnInitDialog, which fills the language list and applies the
    // stored choice.
    void WriteGerman() {
        std::filesystem::create_directories(m_dir / "Language");
        std::ofstream(m_dir / "Language" / "deutsch.xml")
            << "<?xml version='1.0' encoding='UTF-8'?>\n"
               "<Language id='x0407' Name='Deutsch'><Font Name='DejaVu Sans' Size='9'/>\n"
               "<Str ID='10000' Eng='Tarnwick Printers OPOS Setup' Foreign='Tarnwick Drucker "
               "OPOS-Einrichtung'/>\n"
               "<Str ID='10002' Eng='Exit' Foreign='Beenden'/>\n"
               "<Str ID='10003' Eng='Update' Foreign='Übernehmen'/>\n"
               "<Str ID='15000' Eng='Printers' Foreign='Drucker'/>\n"
               "<Str ID='14000' Eng='CashDrawer' Foreign='Geldlade'/>\n"
               "</Language>\n";
    }
};

TEST_F(MainWindowTest, StartsRelabelledFromTheStoredLanguageAndSwitchesBackOnUpdate) {
    TRW_REQUIRE_GUI();
    WriteGerman();
    setup::CSysSetting setting;
    setting.SetLanguage(u"deutsch.xml");
    // This object is not handed to the presenter, so the choice reaches it only by way of the
    // store.
    ASSERT_TRUE(setting.Save());

    setup::CLanguageTable table;
    table.SetLanguageFolder(m_dir / "Language");
    auto* view = new setup::CWxKT5500SetupDlg();
    {
        // The presenter keeps working on the view and the table given here, so both have to
        // outlive it; the inner block ends it before view->Destroy().
        setup::CKT5500SetupDlg presenter(*view, table, setup::SetupEnvironment{0x0409});
        // The two need each other: the presenter is built on the view, and the view then gets the
        // presenter to pass its events to.
        view->SetPresenter(&presenter);
        presenter.OnInitDialog();
        view->Show();
        setup::testing::PumpEvents();

        // FromUTF8 makes the comparison independent of the locale wx would otherwise use to
        // convert a narrow string. It matters for the "Ü" of the button below.
        EXPECT_EQ(view->GetTitle(), wxString::FromUTF8("Tarnwick Drucker OPOS-Einrichtung"));
        EXPECT_EQ(view->FindWindow(setup::IDC_EXIT)->GetLabel(), "Beenden");
        EXPECT_EQ(view->FindWindow(setup::IDC_UPDATE)->GetLabel(), wxString::FromUTF8("Übernehmen"));
        EXPECT_EQ(view->TabControl().ItemTitle(0), "Drucker");
        EXPECT_EQ(view->TabControl().ItemTitle(1), "Geldlade");
        // On the first start def.xml is written after the list was filled: one entry, chosen.
        EXPECT_EQ(view->LanguageChooser().GetCount(), 1u);
        EXPECT_EQ(view->LanguageChooser().GetStringSelection(), "Deutsch");
        EXPECT_EQ(view->GetFont().GetFaceName(), "DejaVu Sans");
        // An empty path means that no picture could be taken or saved, so this also checks that
        // the window covers some part of the screen.
        EXPECT_FALSE(SaveScreenshot(*view, "main_window_german").empty());

        // The printer page is shown, the cash drawer page hidden; a click on the second tab swaps them.
        ASSERT_NE(view->FindWindow(setup::IDD_PRNLIST), nullptr);
        EXPECT_TRUE(view->FindWindow(setup::IDD_PRNLIST)->IsShown());
        EXPECT_FALSE(view->FindWindow(setup::IDD_CDLIST)->IsShown());
        // The click goes through the tab control and on to the page switching, so this covers the
        // wiring as well as the presenter.
        view->TabControl().ClickTab(1);
        EXPECT_FALSE(view->FindWindow(setup::IDD_PRNLIST)->IsShown());
        EXPECT_TRUE(view->FindWindow(setup::IDD_CDLIST)->IsShown());
        view->SetPresenter(nullptr);
    }
    // Comes after the presenter is gone, and the pump after it lets the deletion happen before a
    // second window is made.
    view->Destroy();
    setup::testing::PumpEvents(50);

    // Second start: def.xml is listed; choosing it and pressing Update brings the built-in English back.
    view = new setup::CWxKT5500SetupDlg();
    {
        // A fresh table carries no texts over from the first start, so what the window shows comes
        // from what this presenter loads.
        setup::CLanguageTable second;
        second.SetLanguageFolder(m_dir / "Language");
        setup::CKT5500SetupDlg presenter(*view, second, setup::SetupEnvironment{0x0409});
        view->SetPresenter(&presenter);
        presenter.OnInitDialog();
        view->Show();
        wxChoice& chooser = view->LanguageChooser();
        // deutsch.xml and the def.xml that the first start left in the folder.
        ASSERT_EQ(chooser.GetCount(), 2u);
        const int english = chooser.FindString("Default");
        ASSERT_NE(english, wxNOT_FOUND);
        // Setting the selection from code sends no event in wx, so the presenter's handler is
        // called by hand on the next line.
        chooser.SetSelection(english);
        presenter.OnSelChangeLanguage();
        // The window is relabelled here; the checks after it cover the same title, buttons and
        // tabs that were German on the first start.
        presenter.OnUpdate();
        setup::testing::PumpEvents();
        EXPECT_EQ(view->GetTitle(), "Tarnwick Printers OPOS Setup");
        EXPECT_EQ(view->FindWindow(setup::IDC_EXIT)->GetLabel(), "Exit");
        EXPECT_EQ(view->FindWindow(setup::IDC_UPDATE)->GetLabel(), "Update");
        EXPECT_EQ(view->TabControl().ItemTitle(0), "Printers");
        EXPECT_EQ(view->TabControl().ItemTitle(1), "CashDrawer");
        EXPECT_FALSE(SaveScreenshot(*view, "main_window_default").empty());

        // The one notice of a store that cannot be written: a status line below the controls.
        const int height = view->GetClientSize().y;
        view->ShowNotice(
            u"Settings will not be kept: the configuration store (/var/lib/trwprn/config.db) "
            u"cannot be written.");
        ASSERT_NE(view->NoticeBar(), nullptr);
        EXPECT_GT(view->GetClientSize().y, height);
        EXPECT_TRUE(view->NoticeBar()->GetStatusText().StartsWith("Settings will not be kept"));
        EXPECT_FALSE(SaveScreenshot(*view, "main_window_notice").empty());

        // Exit ends the modal window with the cancel result.
        view->Hide();
        // ShowModal blocks until the window is ended, so OnExit is queued first and runs inside
        // the modal loop. Capturing the presenter by reference holds because ShowModal returns
        // before the block ends.
        view->CallAfter([&presenter] { presenter.OnExit(); });
        EXPECT_EQ(view->ShowModal(), wxID_CANCEL);
        view->SetPresenter(nullptr);
    }
    view->Destroy();
    setup::testing::PumpEvents(50);
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersion) {
    TRW_REQUIRE_GUI();
    auto* about = new setup::CWxAboutDlg(nullptr);
    about->Show();
    setup::testing::PumpEvents();
    EXPECT_EQ(about->GetTitle(), "About VX6100Setup");
    EXPECT_NE(about->FindWindow(setup::IDOK), nullptr);
    bool versionShown = false;
    for (wxWindow* child : about->GetChildren()) {
        // The version text is looked for by its exact label among the direct children. The cast
        // comes first, so that a button or other control with the same label does not count.
        versionShown |= dynamic_cast<wxStaticText*>(child) != nullptr &&
                        child->GetLabel() == "KT5500Setup Version 1.1.0.0";
    }
    EXPECT_TRUE(versionShown);
    EXPECT_FALSE(SaveScreenshot(*about, "about_box").empty());
    about->Destroy();
    setup::testing::PumpEvents(50);
}

}  // namespace
