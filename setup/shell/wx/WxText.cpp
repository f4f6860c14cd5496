// Text between the presenters (UTF-16) and wx.
#include "shell/wx/WxText.h"

#include "platform/Text.h"

namespace setup {

wxString ToWx(std::u16string_view text) {
    return wxString::FromUTF8(platform::Utf16ToUtf8(text));
}

std::u16string FromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return platform::Utf8ToUtf16(std::string_view(utf8.data(), utf8.length()));
}

}  // namespace setup
