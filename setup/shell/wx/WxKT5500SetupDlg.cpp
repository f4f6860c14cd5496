// The main window as a wx dialog (dialog 10000): a thin view of CKT5500SetupDlg.
#include "shell/wx/WxKT5500SetupDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "shell/wx/ProgramIcon.h"
#include "shell/wx/WxAboutDlg.h"
#include "shell/wx/WxPages.h"
#include "shell/TextIds.h"
#include "shell/wx/WxDialogLayout.h"
#include "shell/wx/WxText.h"

namespace setup {

CWxKT5500SetupDlg::CWxKT5500SetupDlg(wxWindow* parent)
    : wxDialog(parent, IDD_KT5500SETUP_DIALOG, "Tarnwick Printers OPOS Setup", wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_labels(*this) {
    SetFont(MakeLanguageFont(LanguageFont{u"MS Sans Serif", 8}));

    // Creation order is the z-order that relabelling walks; the label's id is its text's.
    m_tab = new CWxTabCtrl(this, IDC_TAB);
    new wxStaticText(this, text_ids::kGuiLanguageLabel, "GUI Language:");
    m_language = new wxChoice(this, IDC_LANGUAGE);
    auto* update = new wxButton(this, IDC_UPDATE, "Update");
    auto* exit = new wxButton(this, IDC_EXIT, "Exit");
    LayOutWindow();
    m_labels.OnRelabelled([this] { LayOutWindow(); });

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

void CWxKT5500SetupDlg::LayOutWindow() {
    // The template's window of 463 x 224 dialog units: the tab control (7, 7, 449 x 190) above one row of
    // "GUI Language:", the chooser, Update and, at the right, Exit (from y 203, 14 high). Each of the row
    // grows to its text and pushes the next along; the window widens only when the row needs it.
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };
    wxWindow* label = FindWindow(text_ids::kGuiLanguageLabel);
    wxWindow* update = FindWindow(IDC_UPDATE);
    wxWindow* exit = FindWindow(IDC_EXIT);
    auto width = [&](wxWindow* control, int units) { return std::max(du(units, 0).x, TextFitSize(*control).x); };
    int rowHeight = du(0, 14).y;
    for (wxWindow* control : {label, static_cast<wxWindow*>(m_language), update, exit})
        rowHeight = std::max(rowHeight, TextFitSize(*control).y);
    const wxSize margin = du(7, 7);
    const int labelWidth = width(label, 52), chooserWidth = width(m_language, 120);
    const int updateWidth = width(update, 50), exitWidth = width(exit, 50);
    const int chooserX = margin.x + labelWidth + du(3, 0).x;
    const int updateX = chooserX + chooserWidth + du(8, 0).x;
    const int clientWidth = std::max(du(463, 0).x, updateX + updateWidth + du(8, 0).x + exitWidth + margin.x);
    const int rowY = margin.y + du(0, 196).y;
    const int labelHeight = TextFitSize(*label).y;
    m_tab->SetSize(margin.x, margin.y, clientWidth - 2 * margin.x, du(0, 190).y);
    label->SetSize(margin.x, rowY + (rowHeight - labelHeight) / 2, labelWidth, labelHeight);
    m_language->SetSize(chooserX, rowY, chooserWidth, rowHeight);
    update->SetSize(updateX, rowY, updateWidth, rowHeight);
    exit->SetSize(clientWidth - margin.x - exitWidth, rowY, exitWidth, rowHeight);
    const int noticeHeight = m_notice != nullptr ? m_notice->GetSize().y : 0;
    const int height = rowY + rowHeight + margin.y;
    if (m_notice != nullptr) m_notice->SetSize(0, height, clientWidth, noticeHeight);
    SetClientSize(clientWidth, height + noticeHeight);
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

void CWxKT5500SetupDlg::SelectLanguage(int index) {
    m_language->SetSelection(index);
}

int CWxKT5500SetupDlg::SelectedLanguage() const {
    return m_language->GetSelection();
}

std::unique_ptr<ITabPage> CWxKT5500SetupDlg::CreatePage(int templateId) {
    // Made at the size of the page area, so that the page is whole where the tab control puts it.
    wxWindow* page = MakePage(m_tab, templateId);
    page->SetSize(m_tab->PageAreaSize());
    return std::make_unique<CWxTabPage>(page);
}

void CWxKT5500SetupDlg::AddLanguage(const std::u16string& displayName) {
    m_language->Append(ToWx(displayName));
    LayOutWindow();  // the chooser fits its longest name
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
        m_notice = new wxStatusBar(this, wxID_ANY, 0);
        LayOutWindow();  // the line goes below the controls
    }
    m_notice->SetStatusText(ToWx(text));
}

}  // namespace setup
