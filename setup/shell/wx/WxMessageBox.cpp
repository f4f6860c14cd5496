// Message boxes of the setup program shown as wx message dialogs.
#include "shell/wx/WxMessageBox.h"

#include <wx/msgdlg.h>

#include "shell/wx/WxText.h"

namespace setup {

// Turns a Windows-style message box request into a modal wx dialog and its answer back into an ID
// value. The low four bits of the style choose the buttons and the next four the icon; an unlisted
// button value gives a lone OK, an unlisted icon value no icon.
int CWxMessageBox::Show(const std::u16string& text, const std::u16string& caption, unsigned style) {
    long wxStyle = wxCENTRE;
    switch (style & 0x0F) {
        case MB_OKCANCEL:
            wxStyle |= wxOK | wxCANCEL;
            break;
        case MB_YESNO:
            wxStyle |= wxYES_NO;
            break;
        case MB_YESNOCANCEL:
            wxStyle |= wxYES_NO | wxCANCEL;
            break;
        default:
            wxStyle |= wxOK;
            break;
    }
    switch (style & 0xF0) {
        case MB_ICONERROR:
            wxStyle |= wxICON_ERROR;
            break;
        case MB_ICONQUESTION:
            wxStyle |= wxICON_QUESTION;
            break;
        case MB_ICONWARNING:
            wxStyle |= wxICON_WARNING;
            break;
        case MB_ICONINFORMATION:
            wxStyle |= wxICON_INFORMATION;
            break;
        default:
            break;
    }
    // Texts written for "\r\n" or "\n\r" line ends break the line once here.
    wxString shown = ToWx(text);
    // The pairs go before the lone "\r": the other way round, "a\r\nb" would become "a\n\nb". A
    // double break "\r\n\r\n" first becomes "\r\n\n" and then "\n\n", so it stays two breaks.
    shown.Replace("\n\r", "\n");
    shown.Replace("\r\n", "\n");
    shown.Replace("\r", "\n");
    wxMessageDialog dialog(m_parent, shown, ToWx(caption), wxStyle);
    switch (dialog.ShowModal()) {
        case wxID_YES:
            return IDYES;
        case wxID_NO:
            return IDNO;
        case wxID_CANCEL:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

}  // namespace setup
