// The printer code page for a text: which of the printer's character sets can print it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools::pos {

struct CharacterSetChoice {
    long characterSet = 0;          ///< 0 when the list is empty
    std::vector<char32_t> missing;  ///< characters of the text the chosen set cannot print, each once
    std::vector<char32_t> nowhere;  ///< those of them no set of the list can print
};

/// The first character set of the list that can print every character of the text; when none can, the
/// one that prints the most distinct characters (the first of equals).
CharacterSetChoice ChooseCharacterSet(const std::vector<long>& list, std::u16string_view text);

/// What the given set cannot print of the text (and which of it no set of the list can print).
CharacterSetChoice CheckCharacterSet(const std::vector<long>& list, long characterSet, std::u16string_view text);

/// The numbers of a CharacterSetList ("437,850,858").
std::vector<long> ParseCharacterSetList(std::u16string_view list);

/// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);
/// Latin-1 bytes as text (each byte the character of the same number).
std::u16string Latin1ToUtf16(std::string_view bytes);

/// A character for a message: '€' (U+20AC).
std::string CharacterName(char32_t c);

}  // namespace tools::pos
