// Message boxes: the installed implementation, or one that answers without showing anything.
#include "shell/MessageBox.h"

namespace setup {
namespace {

IMessageBox* g_messageBox = nullptr;  // set by the program's start or a test, on the user-interface thread

}  // namespace

void SetMessageBox(IMessageBox* messageBox) {
    g_messageBox = messageBox;
}

int ShowMessage(const std::u16string& text, unsigned style, const std::u16string& caption) {
    if (g_messageBox == nullptr) {
        return (style & 0x0F) == MB_YESNO || (style & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    return g_messageBox->Show(text, caption, style);
}

}  // namespace setup
