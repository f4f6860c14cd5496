// Fakes of the shell's views and message boxes for presenter tests, and a language folder fixture.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StoreTest.h"
#include "shell/KT5500SetupDlg.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"

namespace setup::testing {

/// Records every message box; answers IDOK.
class CRecordingMessageBox : public IMessageBox {
public:
    // Puts itself in place for the whole process, so creating the object is all a test has to do.
    // Use one at a time: the destructor sets null and does not bring back a box that was installed
    // before.
    CRecordingMessageBox() { SetMessageBox(this); }
    ~CRecordingMessageBox() override { SetMessageBox(nullptr); }
    int Show(const std::u16string& text, const std::u16string& /*caption*/, unsigned style) override {
        // Text and style are added together, so styles[i] belongs to texts[i]. The caption is not
        // kept.
        texts.push_back(text);
        styles.push_back(style);
        return IDOK;
    }
    std::vector<std::u16string> texts;
    std::vector<unsigned> styles;
};

/// A dialog as a list of controls with their texts and fonts.
class CFakeDialog : public ILabelledDialog {
public:
    struct Item {
        Kind kind;
        int id;
        std::u16string text;
        // Empty until a font is set, so a test can tell a control that was left alone from one
        // that was given a font.
        std::optional<LanguageFont> font;
    };
    // The position in this list is the index that Controls() hands out and the setters take, so
    // the list must not be reordered between the two.
    std::vector<Item> items;
    std::u16string caption;
    std::optional<LanguageFont> dialogFont;

    // Gives a copy with kind and id only. Texts are left out, so code under test cannot read back
    // what a control shows.
    std::vector<Control> Controls() const override {
        std::vector<Control> controls;
        for (const Item& item : items) {
            controls.push_back(Control{item.kind, item.id});
        }
        return controls;
    }
    void SetControlText(std::size_t index, const std::u16string& text) override {
        // A wrong index throws and fails the test instead of writing past the list.
        items.at(index).text = text;
    }
    void SetControlFont(std::size_t index, const LanguageFont& font) override { items.at(index).font = font; }
    void SetDialogFont(const LanguageFont& font) override { dialogFont = font; }
    void SetCaption(const std::u16string& text) override { caption = text; }
    // Gives the first match, or null if there is none. Several controls may share the id -1, so it
    // suits only ids that are unique in the dialog. The pointer is valid until the list is
    // changed.
    const Item* ById(int id) const {
        for (const Item& item : items) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }
};

/// A page that logs its life into a shared journal ("show 15000#1", "destroy 15000#1").
class CFakePage : public ITabPage {
public:
    // The journal is held by reference and written to even by the destructor, so it has to outlive
    // the page.
    CFakePage(std::string name, std::vector<std::string>& journal, Rect rect)
        : m_name(std::move(name)), m_journal(journal), m_rect(rect) {}
    ~CFakePage() override { m_journal.push_back("destroy " + m_name); }
    void Show(bool show) override {
        shown = show;
        m_journal.push_back((show ? "show " : "hide ") + m_name);
    }
    Rect GetRect() const override { return m_rect; }
    void Move(const Rect& rect) override { m_rect = rect; }
    const std::string& Name() const { return m_name; }
    bool shown = false;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    Rect m_rect;
};

/// Tab strip with items 20 pixels high and 80 wide.
class CFakeTabView : public ITabCtrlView {
public:
    void InsertItem(int index, const std::u16string& title, int /*image*/) override {
        // The index may be at most the current number of tabs; a larger one is undefined here,
        // whereas SetItem throws. The current index is not moved when a tab goes in before it.
        titles.insert(titles.begin() + index, title);
    }
    void SetItem(int index, const std::u16string& title, int /*image*/) override { titles.at(index) = title; }
    void DeleteAllItems() override {
        titles.clear();
        // No tab is current after clearing, so whoever fills the strip again has to set the
        // selection itself.
        current = -1;
    }
    // Tab 0 spans 2 to 82 and tab 1 spans 82 to 162, so neighbours touch without a gap and start 2
    // pixels from the edge.
    Rect ItemRect(int index) const override { return Rect{2 + 80 * index, 2, 82 + 80 * index, 22}; }
    Rect ClientRect() const override { return Rect{0, 0, 600, 300}; }
    int CurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    void Redraw() override { ++redraws; }

    std::vector<std::u16string> titles;
    int current = -1;
    int redraws = 0;
};

/// The main window: labels as the template lays them out, the chooser, the tab strip and pages.
class CFakeSetupView : public IKT5500SetupView {
public:
    CFakeSetupView() {
        using Kind = ILabelledDialog::Kind;
        // The "GUI Language:" label has no id, so it can be relabelled only by a language file
        // with a text for -1. The tab control is of the other kind and takes neither text nor
        // font.
        labels.items = {{Kind::kOther, IDC_TAB, u"Tab1", {}},
                        {Kind::kStatic, -1, u"GUI Language:", {}},
                        {Kind::kComboBox, IDC_LANGUAGE, u"", {}},
                        {Kind::kButton, IDC_UPDATE, u"Update", {}},
                        {Kind::kButton, IDC_EXIT, u"Exit", {}}};
    }
    void AddAboutCommand(const std::u16string& text, int commandId) override {
        aboutText = text;
        aboutCommand = commandId;
    }
    void SetProgramIcon() override { iconSet = true; }
    void AddLanguage(const std::u16string& displayName) override { languages.push_back(displayName); }
    void SelectLanguage(int index) override { selected = index; }
    // Returns what SelectLanguage stored; a test can also set the member directly to stand in for
    // a user's choice.
    int SelectedLanguage() const override { return selected; }
    ILabelledDialog& Labels() override { return labels; }
    ITabCtrlView& TabView() override { return tabs; }
    std::unique_ptr<ITabPage> CreatePage(int templateId) override {
        // The number counts all pages made by this view, starting at 1. A page made again from
        // template 15000 gets a new name, such as "15000#2", so the journal shows whether a page
        // was reused or replaced.
        const std::string name = std::to_string(templateId) + "#" + std::to_string(++pagesMade);
        journal.push_back("create " + name);
        // The page refers to this view's journal, so all pages have to be destroyed before the
        // view is.
        return std::make_unique<CFakePage>(name, journal, Rect{0, 0, 500, 250});
    }
    void ShowAbout() override { ++aboutShown; }
    void Close() override { closed = true; }
    void ShowNotice(const std::u16string& text) override { notices.push_back(text); }

    CFakeDialog labels;
    CFakeTabView tabs;
    std::vector<std::u16string> languages;
    int selected = -1;
    std::u16string aboutText;
    int aboutCommand = 0;
    bool iconSet = false;
    int aboutShown = 0;
    bool closed = false;
    int pagesMade = 0;
    // Shared by the view and its pages, so creating, showing, hiding and destroying stand in the
    // order in which they happened.
    std::vector<std::string> journal;
    std::vector<std::u16string> notices;
};

/// A private store and a language folder in the test's temporary directory.
class CLanguageFolderTest : public svc::testing::CStoreTest {
protected:
    CLanguageFolderTest() : CStoreTest("setup-shell") {}
    void SetUp() override {
        // Runs before m_dir is used for the language folder.
        CStoreTest::SetUp();
        // Only the path is set; the folder comes into being with the first Write. Tests of the
        // template rely on it not being there yet.
        m_folder = m_dir / "Language";
        m_table.SetLanguageFolder(m_folder);
    }
    void Write(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(m_folder);
        // The stream is a temporary that closes at the end of the statement, so the whole content
        // is in the file when Write returns. An existing file is replaced.
        std::ofstream(m_folder / name, std::ios::binary | std::ios::trunc) << content;
    }
    /// A well-formed language file with an id, a display name and Str elements "id|eng|foreign".
    static std::string LanguageFile(const std::string& id, const std::string& name,
                                    const std::vector<std::string>& strs, const std::string& font = "") {
        std::string text =
            "<?xml version='1.0' encoding='UTF-8'?>\n<Language id='" + id + "' Name='" + name + "'>";
        text += font;
        for (const std::string& s : strs) {
            // For "10002|Exit|Beenden" a is 5 and b is 10: the id is the first 5 characters, Eng
            // the 4 from position 6, Foreign the rest from 11. In "11000||" both texts come out
            // empty. Both bars are needed: without the second, b + 1 wraps to 0 and Foreign
            // becomes the whole string.
            const auto a = s.find('|');
            const auto b = s.find('|', a + 1);
            text += "<Str ID='" + s.substr(0, a) + "' Eng='" + s.substr(a + 1, b - a - 1) + "' Foreign='" +
                    s.substr(b + 1) + "'/>";
        }
        return text + "</Language>\n";
    }

    std::filesystem::path m_folder;
    CLanguageTable m_table;
};

}  // namespace setup::testing
