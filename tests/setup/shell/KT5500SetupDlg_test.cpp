// The main window's presenter with a fake view: start sequence, language choice, Update, Exit, about box,
// and a store or folder that cannot be written.
#include <unistd.h>

#include <gtest/gtest.h>

#include "ShellFakes.h"
#include "common/config/ConfigKeys.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace setup::testing {
namespace {

class MainWindowPresenterTest : public CLanguageFolderTest {
protected:
    /// One start of the program: a new table and window, as a new process has.
    struct Run {
        CFakeSetupView view;
        CLanguageTable table;
        std::unique_ptr<CKT5500SetupDlg> dialog;
    };
    std::unique_ptr<Run> Start(std::uint16_t systemLanguage = 0x0409) {
        auto run = std::make_unique<Run>();
        run->table.SetLanguageFolder(m_folder);
        run->dialog =
            std::make_unique<CKT5500SetupDlg>(run->view, run->table, SetupEnvironment{systemLanguage});
        run->dialog->OnInitDialog();
        return run;
    }
    static void StoreLanguage(const std::u16string& name) {
        CSysSetting setting;
        setting.SetLanguage(name);
        ASSERT_TRUE(setting.Save());
    }
    static std::u16string StoredLanguage() {
        CSysSetting setting;
        setting.Load();
        return setting.GetLanguage();
    }
};

TEST_F(MainWindowPresenterTest, FirstStartWithoutFolderUsesEnglishWritesTheTemplateAndListsItNextTime) {
    CRecordingMessageBox messages;
    auto first = Start();
    EXPECT_TRUE(first->view.languages.empty());
    EXPECT_EQ(first->view.selected, -1);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "def.xml"));
    EXPECT_EQ(first->view.labels.caption, u"Tarnwick Printers OPOS Setup");
    EXPECT_EQ(first->view.tabs.titles, (std::vector<std::u16string>{u"Printers", u"CashDrawer"}));
    EXPECT_EQ(first->view.aboutText, u"&About Me...");
    EXPECT_EQ(first->view.aboutCommand, 16);
    EXPECT_TRUE(first->view.iconSet);
    EXPECT_FALSE(first->view.labels.dialogFont.has_value());
    EXPECT_TRUE(first->view.notices.empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(first->view.journal,
              (std::vector<std::string>{"create 15000#1", "show 15000#1", "create 14000#2", "hide 14000#2"}));

    // Second start on a system whose language is 0x0409: "def.xml" is listed as "Default", loaded through
    // the id match (so its font is on every relabelled dialog) and shown as the language in force.
    auto second = Start(0x0409);
    EXPECT_EQ(second->view.languages, (std::vector<std::u16string>{u"Default"}));
    EXPECT_EQ(second->view.selected, 0);
    EXPECT_EQ(second->table.CurrentFileName(), u"def.xml");
    const LanguageFont templateFont{u"MS Sans Serif", 8};
    EXPECT_EQ(second->view.labels.dialogFont, templateFont);
    EXPECT_EQ(second->view.labels.ById(IDC_UPDATE)->font, templateFont);

    // On another system language nothing matches: built-in texts, no font.
    auto german = Start(0x0407);
    EXPECT_EQ(german->table.CurrentFileName(), u"");
    EXPECT_FALSE(german->view.labels.dialogFont.has_value());
}

TEST_F(MainWindowPresenterTest, TheStoredNameChoosesTheFileAndItsEntry) {
    Write("a.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden", "15000|Printers|Drucker"}));
    Write("b.xml", LanguageFile("x040c", "Français", {"10002|Exit|Quitter"}));
    StoreLanguage(u"b.xml");
    Start();  // writes def.xml
    auto run = Start();
    EXPECT_EQ(run->view.languages, (std::vector<std::u16string>{u"Deutsch", u"Français", u"Default"}));
    EXPECT_EQ(run->dialog->LanguageFileNames(),
              (std::vector<std::u16string>{u"a.xml", u"b.xml", u"def.xml"}));
    EXPECT_EQ(run->dialog->LanguageIds(), (std::vector<std::uint16_t>{0x0407, 0x040C, 0x0409}));
    EXPECT_EQ(run->view.selected, 1);
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Quitter");
}

TEST_F(MainWindowPresenterTest, AStoredNameWhoseFileWasDeletedSelectsNothingAndKeepsEnglish) {
    Write("fr.xml", LanguageFile("x0409", "Français", {"10002|Exit|Quitter"}));
    StoreLanguage(u"gone.xml");
    auto run = Start(0x0409);
    EXPECT_EQ(run->view.selected, -1);
    EXPECT_EQ(run->table.CurrentFileName(), u"");  // the stored name wins over the id match, and is missing
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Exit");
}

TEST_F(MainWindowPresenterTest, AStoredNameDifferingInCaseLoadsTheFileAndShowsIt) {
    Write("Deutsch.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden"}));
    StoreLanguage(u"deutsch.XML");
    auto run = Start();
    EXPECT_EQ(run->view.selected, 0);
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Beenden");
}

TEST_F(MainWindowPresenterTest, WithoutAStoredNameTheLastFileWithTheSystemIdWins) {
    Write("a.xml", LanguageFile("x0407", "Erste", {"10002|Exit|Erste"}));
    Write("b.xml", LanguageFile("1031", "Zweite", {"10002|Exit|Zweite"}));
    Write("c.xml", LanguageFile("x040c", "Autre", {"10002|Exit|Autre"}));
    auto run = Start(0x0407);
    EXPECT_EQ(run->table.CurrentFileName(), u"b.xml");
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Zweite");
    EXPECT_EQ(run->view.selected, 1);  // the language in force is the one shown
}

TEST_F(MainWindowPresenterTest, AChoiceIsStoredAtOnceAndUsedByTheNextStartWithoutUpdate) {
    Write("a.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden"}));
    auto run = Start();
    run->view.selected = 0;
    run->dialog->OnSelChangeLanguage();
    EXPECT_EQ(StoredLanguage(), u"a.xml");
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Exit");  // nothing relabelled before Update
    auto next = Start();
    EXPECT_EQ(next->view.selected, 0);
    EXPECT_EQ(next->view.labels.ById(IDC_EXIT)->text, u"Beenden");
}

TEST_F(MainWindowPresenterTest, UpdateLoadsTheChoiceRelabelsAndReplacesBothPages) {
    Write("a.xml",
          LanguageFile("x0407", "Deutsch",
                       {"10000|x|Einrichtung", "10002|Exit|Beenden", "15000|x|Drucker", "14000|x|Geldlade"}));
    auto run = Start();
    run->view.journal.clear();
    run->view.selected = 0;
    run->dialog->OnUpdate();
    EXPECT_EQ(run->view.labels.caption, u"Einrichtung");
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Beenden");
    EXPECT_EQ(run->view.tabs.titles, (std::vector<std::u16string>{u"Drucker", u"Geldlade"}));
    // The current page (0) is swapped visibly; the other new page stays hidden; old pages are destroyed.
    EXPECT_EQ(run->view.journal,
              (std::vector<std::string>{"create 15000#3", "hide 15000#1", "show 15000#3", "destroy 15000#1",
                                        "create 14000#4", "hide 14000#4", "destroy 14000#2"}));
    EXPECT_TRUE(StoredLanguage().empty());  // Update does not store anything

    // Without a chosen entry: an invalid-argument error and no change.
    CRecordingMessageBox messages;
    run->view.selected = -1;
    run->view.journal.clear();
    run->dialog->OnUpdate();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(u"Invalid argument"), std::u16string::npos);
    EXPECT_TRUE(run->view.journal.empty());
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Beenden");
}

TEST_F(MainWindowPresenterTest, WindowMenuAboutAndExit) {
    auto run = Start();
    EXPECT_TRUE(run->dialog->OnSysCommand(16));
    EXPECT_TRUE(run->dialog->OnSysCommand(16 | 0x0F));  // low four bits are ignored
    EXPECT_FALSE(run->dialog->OnSysCommand(0xF060));    // everything else: default handling
    EXPECT_EQ(run->view.aboutShown, 2);
    EXPECT_FALSE(run->view.closed);
    run->dialog->OnExit();
    EXPECT_TRUE(run->view.closed);
}

TEST_F(MainWindowPresenterTest, AStoreOrFolderThatCannotBeWrittenIsSaidOnceAndTheProgramKeepsWorking) {
    Write("a.xml", LanguageFile("x0407", "Deutsch", {"10002|Exit|Beenden"}));
    StoreLanguage(u"a.xml");
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const bool folderLocked = ::access(m_folder.c_str(), W_OK) != 0;  // root writes anyway
    platform::InjectRegistryFault("readonly", -1);

    auto run = Start();
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Beenden");  // reading still works
    if (folderLocked) {
        ASSERT_EQ(run->view.notices.size(), 1u);
        EXPECT_NE(run->view.notices[0].find(u"Settings will not be kept"), std::u16string::npos);
        EXPECT_NE(run->view.notices[0].find(u"language folder"), std::u16string::npos);
    }
    // A choice that cannot be stored: one notice in all, the session goes on with the choice.
    run->view.selected = 1;
    run->dialog->OnSelChangeLanguage();
    run->view.selected = 0;
    run->dialog->OnSelChangeLanguage();
    ASSERT_EQ(run->view.notices.size(), 1u);
    EXPECT_NE(run->view.notices[0].find(u"Settings will not be kept"), std::u16string::npos);
    run->dialog->OnUpdate();
    EXPECT_EQ(run->view.labels.ById(IDC_EXIT)->text, u"Beenden");

    platform::ClearRegistryFaults();
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(StoredLanguage(), u"a.xml");
}

}  // namespace
}  // namespace setup::testing
