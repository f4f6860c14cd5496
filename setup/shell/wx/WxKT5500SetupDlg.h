// The main window as a wx dialog (dialog 10000): a thin view of CKT5500SetupDlg.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/statusbr.h>

#include "shell/KT5500SetupDlg.h"
#include "shell/wx/WxLabelledDialog.h"
#include "shell/wx/WxTabCtrl.h"

namespace setup {

/// Controls sit where the dialog template puts them, in dialog units of the dialog font ("MS Sans Serif" 8,
/// or the system's sans-serif face at that size, then the language font), grown as a whole where a text needs
/// it. The window menu of the Part's platform is the context
/// menu here: a right click anywhere on the window offers "&About Me...".
class CWxKT5500SetupDlg : public wxDialog, public IKT5500SetupView {
public:
    explicit CWxKT5500SetupDlg(wxWindow* parent = nullptr);

    /// The presenter to report to; set before its OnInitDialog runs.
    void SetPresenter(CKT5500SetupDlg* presenter);

    void AddAboutCommand(const std::u16string& text, int commandId) override;
    void SetProgramIcon() override;
    void AddLanguage(const std::u16string& displayName) override;
    void SelectLanguage(int index) override;
    int SelectedLanguage() const override;
    ILabelledDialog& Labels() override { return m_labels; }
    ITabCtrlView& TabView() override { return *m_tab; }
    std::unique_ptr<ITabPage> CreatePage(int templateId) override;
    void ShowAbout() override;
    void Close() override;
    void ShowNotice(const std::u16string& text) override;

    CWxTabCtrl& TabControl() { return *m_tab; }
    wxChoice& LanguageChooser() { return *m_language; }
    /// The notice line; nullptr while there is no notice.
    wxStatusBar* NoticeBar() { return m_notice; }

private:
    /// Places the controls for their texts and font (and the notice line below them).
    void LayOutWindow();
    void OnContextMenu(wxContextMenuEvent& event);

    CWxLabelledDialog m_labels;
    CWxTabCtrl* m_tab = nullptr;
    wxChoice* m_language = nullptr;
    wxStatusBar* m_notice = nullptr;
    CKT5500SetupDlg* m_presenter = nullptr;
    wxString m_aboutText;
    int m_aboutCommand = -1;
};

}  // namespace setup
