// The main window: language chooser, Update and Exit, and the tab control with the printer and cash drawer
// pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/LabelledDialog.h"
#include "shell/SysSetting.h"
#include "shell/TabCtrlEx.h"

namespace setup {

class CLanguageTable;

// Ids of the main window (dialog 10000) and its controls, and of the about box.
inline constexpr int IDD_KT5500SETUP_DIALOG = 10000;
inline constexpr int IDC_TAB = 10001;
inline constexpr int IDC_EXIT = 10002;
inline constexpr int IDC_UPDATE = 10003;
inline constexpr int IDC_LANGUAGE = 10005;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDM_ABOUTBOX = 16;  ///< the about command of the window menu
inline constexpr int IDR_MAINFRAME = 128;
/// The page templates: printer list and cash drawer list.
inline constexpr int IDD_PRNLIST = 15000;
inline constexpr int IDD_CDLIST = 14000;

inline constexpr const char16_t* kTemplateFileName = u"def.xml";

/// The main window as its presenter sees it.
class IKT5500SetupView {
public:
    virtual ~IKT5500SetupView() = default;
    /// Adds the about command (text, command id) to the window's menu; a second call replaces its text.
    virtual void AddAboutCommand(const std::u16string& text, int commandId) = 0;
    /// Sets the big and the small window icon (icon 128).
    virtual void SetProgramIcon() = 0;
    /// Appends a display name to the language chooser.
    virtual void AddLanguage(const std::u16string& displayName) = 0;
    virtual void SelectLanguage(int index) = 0;
    /// The chosen entry; -1 for none.
    virtual int SelectedLanguage() const = 0;
    /// The window as the language table relabels it.
    virtual ILabelledDialog& Labels() = 0;
    /// The tab control's view (the presenter's CTabCtrlEx drives it).
    virtual ITabCtrlView& TabView() = 0;
    /// Creates page templateId as a child of the tab control; the page relabels itself.
    virtual std::unique_ptr<ITabPage> CreatePage(int templateId) = 0;
    /// Shows the about box modally.
    virtual void ShowAbout() = 0;
    /// Closes the window: the dialog ends with the cancel result.
    virtual void Close() = 0;
    /// A line of information for the user that stays visible (the window's status line).
    virtual void ShowNotice(const std::u16string& text) = 0;
};

/// What the main window learns from the system.
struct SetupEnvironment {
    std::uint16_t systemLanguageId = 0x0409;  ///< the user's default language id
};

/// The behaviour of the main window.
class CKT5500SetupDlg {
public:
    CKT5500SetupDlg(IKT5500SetupView& view, CLanguageTable& table, SetupEnvironment environment);

    /// The start sequence: window menu, icon, setting, language list, template, language, pages, relabelling.
    void OnInitDialog();
    /// A command of the window menu; true when handled (the about command), false for the default handling.
    bool OnSysCommand(int commandId);
    /// The language chooser's selection changed: the choice is stored at once.
    void OnSelChangeLanguage();
    /// Update: load the chosen language, relabel, rebuild both pages.
    void OnUpdate();
    /// Exit: close the window.
    void OnExit();

    const std::vector<std::u16string>& LanguageFileNames() const { return m_fileNames; }
    const std::vector<std::uint16_t>& LanguageIds() const { return m_languageIds; }
    const CSysSetting& Setting() const { return m_setting; }
    CTabCtrlEx& Tabs() { return m_tab; }

private:
    void FillLanguageList();
    void CreatePages();
    void NoteUnkept(const std::u16string& what);
    /// Selects the chooser's entry of the language file in force.
    void SelectActiveLanguage();
    std::u16string StoreText() const;

    IKT5500SetupView& m_view;
    CLanguageTable& m_table;
    SetupEnvironment m_environment;
    std::vector<std::u16string> m_fileNames;   // language files, in listing order
    std::vector<std::uint16_t> m_languageIds;  // parallel to m_fileNames
    CSysSetting m_setting;
    CTabCtrlEx m_tab;
    bool m_noticeShown = false;
};

}  // namespace setup
