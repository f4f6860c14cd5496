// Conversion of UTF-16 text to the bytes of a Windows code page (the platform's wide-to-multibyte service).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

/// Converts text to the code page as Windows' WideCharToMultiByte does with no flags and no default
/// character: a character without a mapping, and a lone surrogate, becomes the code page's default
/// character '?' (0x3F) and is no error (UTF-8 writes U+FFFD for a lone surrogate instead). A valid
/// surrogate pair counts as one character. The bytes are appended to out; usedDefault, when given,
/// tells whether a default character was written. Returns false, appending nothing, only when the code page
/// is not supported. Supported: 437, 850, 858, 860, 862, 864, 866, 932, 936, 950, 50220, 50222, 65001.
/// Thread-safe; tables are built on first use of a code page.
bool ConvertFromUtf16(UINT codePage, std::u16string_view text, std::vector<std::uint8_t>& out,
                      bool* usedDefault = nullptr);

/// Whether ConvertFromUtf16 knows the code page.
bool IsCodePageSupported(UINT codePage);

}  // namespace platform
