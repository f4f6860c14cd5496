// The main window as a wx dialog (dialog 10000): a thin view of CKT5500SetupDlg.
#include "shell/wx/WxKT5500SetupDlg.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "shell/wx/ProgramIcon.h"
#include "shell/wx/WxAboutDlg.h"
#include "shell/wx/WxPages.h"
#include "shell/wx/WxText.h"

namespace setup {

CWxKT5500SetupDlg::CWxKT5500SetupDlg(wxWindow* parent)
    : wxDialog(parent, IDD_KT5500SETUP_DIALOG, "Tarnwick Printers OPOS Setup", wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_labels(*this) {
    SetFont(MakeLanguageFont(LanguageFont{u"MS Sans Serif", 8}));
    SetClientSize(ConvertDialogToPixels(wxSize(463, 224)));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    // Creation order is the z-order that relabelling walks.
    m_tab = new CWxTabCtrl(this, IDC_TAB, at(7, 7), size(449, 190));
    new wxStaticText(this, wxID_ANY, "GUI Language:", at(7, 206), size(52, 8));
    m_language = new wxChoice(this, IDC_LANGUAGE, at(62, 203), size(120, 14));
    auto* update = new wxButton(this, IDC_UPDATE, "Update", at(190, 203), size(50, 14));
    auto* exit = new wxButton(this, IDC_EXIT, "Exit", at(406, 203), size(50, 14));

    m_language->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (m_presenter != nullptr) {
            m_presenter->OnSelChangeLanguage();
        }
    });
    update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_presenter != nullptr) {
            m_presenter->OnUpdate();
        }
    });
    exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_presenter != nullptr) {
            m_presenter->OnExit();
        }
    });
    Bind(wxEVT_CONTEXT_MENU, &CWxKT5500SetupDlg::OnContextMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        } else {
            Hide();
        }
    });
    Centre();
}

void CWxKT5500SetupDlg::SetPresenter(CKT5500SetupDlg* presenter) {
    m_presenter = presenter;
    m_tab->SetPresenter(presenter != nullptr ? &presenter->Tabs() : nullptr);
}

void CWxKT5500SetupDlg::AddAboutCommand(const std::u16string& text, int commandId) {
    m_aboutText = ToWx(text);
    m_aboutCommand = commandId;
}

void CWxKT5500SetupDlg::OnContextMenu(wxContextMenuEvent& /*event*/) {
    if (m_aboutCommand < 0) {
        return;
    }
    wxMenu menu;
    menu.Append(m_aboutCommand, m_aboutText);
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen != wxID_NONE && m_presenter != nullptr) {
        m_presenter->OnSysCommand(chosen);
    }
}

void CWxKT5500SetupDlg::SetProgramIcon() {
    SetIcons(ProgramIcons());
}

void CWxKT5500SetupDlg::AddLanguage(const std::u16string& displayName) {
    m_language->Append(ToWx(displayName));
}

void CWxKT5500SetupDlg::SelectLanguage(int index) {
    m_language->SetSelection(index);
}

int CWxKT5500SetupDlg::SelectedLanguage() const {
    return m_language->GetSelection();
}

std::unique_ptr<ITabPage> CWxKT5500SetupDlg::CreatePage(int templateId) {
    return std::make_unique<CWxTabPage>(MakePage(m_tab, templateId));
}

void CWxKT5500SetupDlg::ShowAbout() {
    CWxAboutDlg about(this);
    about.ShowModal();
}

void CWxKT5500SetupDlg::Close() {
    wxDialog::Close();
}

void CWxKT5500SetupDlg::ShowNotice(const std::u16string& text) {
    if (m_notice == nullptr) {
        const wxSize client = GetClientSize();
        m_notice = new wxStatusBar(this, wxID_ANY, 0);
        const int height = m_notice->GetSize().y;
        m_notice->SetSize(0, client.y, client.x, height);
        SetClientSize(client.x, client.y + height);
    }
    m_notice->SetStatusText(ToWx(text));
}

}  // namespace setup
