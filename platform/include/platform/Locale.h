// The user's locale as a Windows language id (LANGID), for programs whose language files are keyed by one.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

/// The Windows language id of a POSIX locale name ("en_US.UTF-8" 0x0409, "de_AT" 0x0C07, "sr_RS@latin"
/// 0x241A). The codeset is ignored; the modifier "latin" / "cyrillic" selects the script. A name whose
/// territory has no id of its own falls back to the language with its default territory ("de_XX" 0x0407).
/// "C", "POSIX", an empty name and a language without any id give 0x0409.
std::uint16_t LanguageIdFromLocaleName(std::string_view localeName);

/// The language id of the user's message locale: the first set, non-empty one of LC_ALL, LC_MESSAGES and
/// LANG (the order in which the C library chooses the message language).
std::uint16_t UserDefaultLanguageId();

}  // namespace platform
