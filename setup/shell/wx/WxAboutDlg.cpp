// The about box (dialog 100): icon, program version, OK. Not relabelled.
#include "shell/wx/WxAboutDlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "shell/KT5500SetupDlg.h"
#include "shell/MessageBox.h"
#include "shell/wx/ProgramIcon.h"

namespace setup {

CWxAboutDlg::CWxAboutDlg(wxWindow* parent)
    : wxDialog(parent, IDD_ABOUTBOX, "About VX6100Setup", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    // Sizes and positions are in dialog units, so the box follows the dialog's font. The controls
    // made below belong to the dialog, which deletes them.
    SetClientSize(ConvertDialogToPixels(wxSize(235, 55)));
    new wxStaticBitmap(this, wxID_ANY, ProgramBitmap(32), ConvertDialogToPixels(wxPoint(11, 17)));
    new wxStaticText(this, wxID_ANY, "KT5500Setup Version 1.1.0.0", ConvertDialogToPixels(wxPoint(40, 10)),
                     ConvertDialogToPixels(wxSize(119, 8)));
    auto* ok = new wxButton(this, IDOK, "OK", ConvertDialogToPixels(wxPoint(178, 7)),
                            ConvertDialogToPixels(wxSize(50, 14)));
    ok->SetDefault();
    SetAffirmativeId(IDOK);
    // Escape and the title bar's close box act as a press of OK.
    SetEscapeId(IDOK);
    // EndModal needs a dialog run by ShowModal, which then returns wxID_OK.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // Comes last because centring depends on the final size.
    CentreOnParent();
}

}  // namespace setup
