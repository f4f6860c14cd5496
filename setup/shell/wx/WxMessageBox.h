// Message boxes of the setup program shown as wx message dialogs.
#pragma once

#include "shell/MessageBox.h"

class wxWindow;

namespace setup {

/// Shows message boxes over the given parent (nullptr: the program's top window).
class CWxMessageBox : public IMessageBox {
public:
    explicit CWxMessageBox(wxWindow* parent = nullptr) : m_parent(parent) {}
    int Show(const std::u16string& text, const std::u16string& caption, unsigned style) override;

private:
    wxWindow* m_parent;
};

}  // namespace setup
