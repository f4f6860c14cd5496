// Message boxes of the setup program, shown through whatever the program or a test installs.
#pragma once

#include <string>

namespace setup {

// Buttons and icons (Windows numbering), and the answers.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_ICONERROR = 0x0010;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONWARNING = 0x0030;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

/// The program's caption of message boxes that name no caption of their own.
inline constexpr const char16_t* kProgramName = u"KT5500Setup";

/// Shows a modal message box and gives the answer (IDOK, IDYES, ...).
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual int Show(const std::u16string& text, const std::u16string& caption, unsigned style) = 0;
};

/// Installs the message box of the program (the wx one) or of a test; nullptr goes back to the default,
/// which shows nothing and answers IDOK (IDYES to a question). Not owned.
void SetMessageBox(IMessageBox* messageBox);

/// Shows a message box through the installed one.
int ShowMessage(const std::u16string& text, unsigned style = MB_OK,
                const std::u16string& caption = kProgramName);

}  // namespace setup
