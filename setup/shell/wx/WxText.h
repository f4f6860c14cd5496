// Text between the presenters (UTF-16) and wx.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace setup {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);

}  // namespace setup
