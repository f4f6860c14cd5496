// The about box (dialog 100): icon, program version, OK. Not relabelled.
#pragma once

#include <wx/dialog.h>

namespace setup {

class CWxAboutDlg : public wxDialog {
public:
    explicit CWxAboutDlg(wxWindow* parent);
};

}  // namespace setup
