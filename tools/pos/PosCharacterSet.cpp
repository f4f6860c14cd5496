// The printer code page for a text.
#include "tools/pos/PosCharacterSet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace tools::pos {
namespace {

/// The distinct characters of the text (surrogate pairs joined), in order of first appearance.
std::vector<char32_t> Characters(std::u16string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate without its partner is kept as it is and counts as a character of its own.
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Takes the second unit as well, moving i past it. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// The reverse of the joining in Characters: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
// and lower ten bits 0x200 give D83D DE00.
std::u16string Unit(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

bool Prints(long characterSet, char32_t c) {
    std::vector<std::uint8_t> bytes;
    bool usedDefault = false;
    // A conversion can succeed by writing a substitute character, so usedDefault has to be false
    // as well.
    return platform::ConvertFromUtf16(static_cast<platform::UINT>(characterSet), Unit(c), bytes, &usedDefault) &&
           !usedDefault;
}

std::vector<char32_t> Missing(long characterSet, const std::vector<char32_t>& characters) {
    std::vector<char32_t> out;
    for (char32_t c : characters) {
        if (!Prints(characterSet, c)) out.push_back(c);
    }
    return out;
}

}  // namespace

CharacterSetChoice CheckCharacterSet(const std::vector<long>& list, long characterSet, std::u16string_view text) {
    CharacterSetChoice choice;
    choice.characterSet = characterSet;
    choice.missing = Missing(characterSet, Characters(text));
    // The list is searched just for characters the chosen set lacks. With an empty list all of
    // them end up in nowhere.
    for (char32_t c : choice.missing) {
        if (std::none_of(list.begin(), list.end(), [c](long set) { return Prints(set, c); })) choice.nowhere.push_back(c);
    }
    return choice;
}

CharacterSetChoice ChooseCharacterSet(const std::vector<long>& list, std::u16string_view text) {
    const std::vector<char32_t> characters = Characters(text);
    long best = 0;
    // One more than the highest possible count, so the first set is taken even if it prints none
    // of the characters. The strict comparison below then keeps the earlier of two equal sets.
    std::size_t bestMissing = characters.size() + 1;
    for (long set : list) {
        const std::size_t missing = Missing(set, characters).size();
        if (missing < bestMissing) {
            best = set;
            bestMissing = missing;
        }
        if (missing == 0) break;
    }
    // An empty list leaves best at 0. The result then has empty missing and nowhere lists although
    // no character was tested, so a caller has to look at characterSet first.
    if (best == 0) return {};
    return CheckCharacterSet(list, best, text);
}

std::vector<long> ParseCharacterSetList(std::u16string_view list) {
    std::vector<long> out;
    long value = 0;
    bool digits = false;
    // The added comma closes the last number, so "437,850" needs no special step after the loop.
    for (char16_t c : std::u16string(list) + u",") {
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            digits = true;
        } else if (c == u',') {
            // Without digits since the last comma nothing is stored, so an empty list gives no
            // entries and "437,,850" gives two.
            if (digits) out.push_back(value);
            value = 0;
            digits = false;
        }
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A
        // continuation byte (0x80 to 0xBF) or 0xF8 and above matches no pattern and gives 0.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
        }
        if (length == 2 && b < 0xC2) return false;  // overlong
        i += length;
    }
    return true;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out;
    // The step through unsigned char matters where char is signed: 0xE9 would otherwise be
    // extended to 0xFFE9 instead of 0x00E9.
    for (char b : bytes) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
    return out;
}

std::string CharacterName(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // Control characters would disturb the message line, so they appear by number alone: a line
    // feed is U+000A.
    if (c < 0x20 || c == 0x7F) return code;
    return "'" + platform::Utf16ToUtf8(Unit(c)) + "' (" + code + ")";
}

}  // namespace tools::pos
