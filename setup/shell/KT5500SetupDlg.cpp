// The main window: language chooser, Update and Exit, and the tab control with the printer and cash drawer
// pages.
#include "shell/KT5500SetupDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "shell/TextIds.h"

namespace setup {
namespace {

// Drives the main window through its view interface. At start it loads the stored choice, lists
// the language files, loads a language and builds the two tab pages from it. The file names, the
// language ids and the chooser's entries share one index, which turns a selection back into a
// file. Selecting a language only stores the choice; Update loads it and rebuilds the pages.
// Whatever cannot be stored is reported in a notice shown at most once.
bool HasXmlExtension(const std::u16string& name) {
    // More than four characters are required, so a file named just ".xml" does not count.
    return name.size() > 4 &&
           platform::EqualsNoCase(std::u16string_view(name).substr(name.size() - 4), u".xml");
}

}  // namespace

// The view and the table are kept by reference and must outlive this object.
CKT5500SetupDlg::CKT5500SetupDlg(IKT5500SetupView& view, CLanguageTable& table, SetupEnvironment environment)
    : m_view(view), m_table(table), m_environment(environment), m_tab(view.TabView()) {}

void CKT5500SetupDlg::OnInitDialog() {
    m_view.AddAboutCommand(m_table.TextOr(text_ids::kAboutMenu), IDM_ABOUTBOX);
    m_view.SetProgramIcon();
    // The setting has to be loaded before FillLanguageList, which compares each file with the
    // stored language.
    m_setting.Load();
    FillLanguageList();
    const bool templateWritten = m_table.WriteTemplate(kTemplateFileName);

    // A stored language comes first; the system's language id is consulted only when none is
    // stored.
    std::u16string name = m_setting.GetLanguage();
    if (name.empty()) {
        // The last file with the system's language id wins.
        for (std::size_t i = 0; i < m_languageIds.size(); ++i) {
            if (m_languageIds[i] == m_environment.systemLanguageId) {
                name = m_fileNames[i];
            }
        }
    }
    // Loaded before CreatePages, which takes the tab titles from the table.
    m_table.LoadLanguage(name);
    SelectActiveLanguage();
    // The about command's text, now in the chosen language.
    m_view.AddAboutCommand(m_table.TextOr(text_ids::kAboutMenu), IDM_ABOUTBOX);
    CreatePages();
    m_table.ApplyToDialog(m_view.Labels());

    // NoteUnkept shows only its first notice, so both possible failures are joined into one text
    // before it is called.
    std::u16string unkept;
    if (!CSysSetting::StoreWritable()) {
        unkept = StoreText();
    }
    if (!templateWritten) {
        const std::u16string folder = FormatText(m_table.TextOr(text_ids::kNoticeFolder),
                                                 {platform::Utf8ToUtf16(m_table.TemplateFolder().string())});
        unkept = unkept.empty() ? folder : FormatText(m_table.TextOr(text_ids::kNoticeAnd), {unkept, folder});
    }
    if (!unkept.empty()) {
        NoteUnkept(unkept);
    }
}

// Later calls return at once, so a failed save in OnSelChangeLanguage adds no second notice after
// one at start.
void CKT5500SetupDlg::NoteUnkept(const std::u16string& what) {
    if (m_noticeShown) {
        return;
    }
    m_noticeShown = true;
    m_view.ShowNotice(FormatText(m_table.TextOr(text_ids::kNoticeNotKept), {what}));
}

std::u16string CKT5500SetupDlg::StoreText() const {
    return FormatText(m_table.TextOr(text_ids::kNoticeStore), {platform::Utf8ToUtf16(platform::RegistryStorePath())});
}

// An exact match ends the search; otherwise the first match ignoring case is used. For
// "German.xml" in a list of "GERMAN.XML" and "German.xml", index 0 is noted first and index 1 then
// wins. With no match the chooser is left as it was.
void CKT5500SetupDlg::SelectActiveLanguage() {
    // The language in force, however it was chosen (stored, by the system's language, or by Update): its
    // file, found as the table found it (letter case ignored when the exact name is missing).
    const std::u16string& current = m_table.CurrentFileName();
    int chosen = -1;
    for (std::size_t i = 0; i < m_fileNames.size() && !current.empty(); ++i) {
        if (m_fileNames[i] == current) {
            chosen = static_cast<int>(i);
            break;
        }
        if (chosen < 0 && platform::EqualsNoCase(m_fileNames[i], current)) {
            chosen = static_cast<int>(i);
        }
    }
    if (chosen >= 0) {
        m_view.SelectLanguage(chosen);
    }
}

void CKT5500SetupDlg::FillLanguageList() {
    m_fileNames.clear();
    std::error_code error;
    // The error code forms do not throw: a folder that cannot be opened gives an empty list, and
    // an error midway keeps the names found so far.
    for (std::filesystem::directory_iterator it(m_table.LanguageFolder(), error), end; !error && it != end;
         it.increment(error)) {
        // Its own error code, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        std::u16string name = platform::Utf8ToUtf16(it->path().filename().string());
        if (HasXmlExtension(name)) {
            m_fileNames.push_back(std::move(name));
        }
    }
    // The folder lists in no particular order; name order keeps the chooser stable.
    std::sort(m_fileNames.begin(), m_fileNames.end());

    m_languageIds.clear();
    // Runs after the sort, so that ids and chooser entries are added in the final order of
    // m_fileNames.
    for (std::size_t i = 0; i < m_fileNames.size(); ++i) {
        auto [displayName, id] = m_table.ReadLanguageHeader(m_fileNames[i]);
        m_languageIds.push_back(static_cast<std::uint16_t>(id));
        m_view.AddLanguage(displayName);
        if (m_fileNames[i] == m_setting.GetLanguage()) {
            m_view.SelectLanguage(static_cast<int>(i));
        }
    }
    m_table.ApplyToDialog(m_view.Labels());
}

// The order fixes the tab indexes: 0 for the printer list, 1 for the cash drawer list. OnUpdate
// replaces the pages by these numbers.
void CKT5500SetupDlg::CreatePages() {
    m_tab.AddTab(m_view.CreatePage(IDD_PRNLIST), m_table.GetText(IDD_PRNLIST), 0);
    m_tab.AddTab(m_view.CreatePage(IDD_CDLIST), m_table.GetText(IDD_CDLIST), 0);
}

bool CKT5500SetupDlg::OnSysCommand(int commandId) {
    // Windows uses the low four bits of a system command internally, so they are masked off: 0x13
    // becomes 0x10, the about command's 16.
    if ((commandId & 0xFFF0) == IDM_ABOUTBOX) {
        m_view.ShowAbout();
        return true;
    }
    return false;
}

void CKT5500SetupDlg::OnSelChangeLanguage() {
    const int selected = m_view.SelectedLanguage();
    // The view reports -1 for no selection; nothing is stored then.
    if (selected < 0 || selected >= static_cast<int>(m_fileNames.size())) {
        return;
    }
    m_setting.SetLanguage(m_fileNames[static_cast<std::size_t>(selected)]);
    if (!m_setting.Save()) {
        NoteUnkept(StoreText());
    }
}

void CKT5500SetupDlg::OnUpdate() {
    const int selected = m_view.SelectedLanguage();
    if (selected < 0 || selected >= static_cast<int>(m_fileNames.size())) {
        ShowMessage(m_table.TextOr(text_ids::kNoLanguageChosen), MB_OK | MB_ICONERROR);
        return;
    }
    // The new language must be in force before the pages are created, as they label themselves and
    // their titles come from the table.
    m_table.LoadLanguage(m_fileNames[static_cast<std::size_t>(selected)]);
    m_table.ApplyToDialog(m_view.Labels());
    std::unique_ptr<ITabPage> old =
        m_tab.SetTab(0, m_view.CreatePage(IDD_PRNLIST), m_table.GetText(IDD_PRNLIST), 0);
    // SetTab hands back the page it replaced; the old printer page is destroyed here, before the
    // next page is created.
    old.reset();
    old = m_tab.SetTab(1, m_view.CreatePage(IDD_CDLIST), m_table.GetText(IDD_CDLIST), 0);
    old.reset();
}

void CKT5500SetupDlg::OnExit() {
    m_view.Close();
}

}  // namespace setup
