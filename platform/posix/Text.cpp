// Text helpers: UTF conversion by hand, case folding through ICU's simple folding.
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <limits>

namespace platform {

namespace {

// Converts text between UTF-8 and UTF-16, compares it without regard to case, and turns text into
// LONG and back. Utf8ToUtf16 and Utf16ToUtf8 accept all input and put U+FFFD where it is
// malformed. The WTF-8 pair instead carries lone surrogates through, and its decoder rejects
// malformed bytes. Encoding, folding and comparing all step through UTF-16 with NextCodePoint, and
// the functions share no mutable state.
constexpr char32_t kReplacement = 0xFFFD;

// Expects cp up to 0x10FFFF. U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D
// and lower ten 0x200 give DE00. A surrogate passed as cp is written as a single unit.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// U+20AC takes the three-byte form E2 82 AC. Surrogates are not refused: D800 becomes ED A0 80,
// which Utf16ToWtf8 relies on.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Next code point of UTF-16 text at pos (advanced); lone surrogates are returned as they are.
char32_t NextCodePoint(std::u16string_view text, std::size_t& pos) {
    // The caller must make sure that pos is inside the text.
    const char16_t c = text[pos++];
    if (IsHighSurrogate(c) && pos < text.size() && IsLowSurrogate(text[pos])) {
        const char16_t low = text[pos++];
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    return c;
}

// ASCII is folded without a call to ICU. Simple folding maps one code point to one code point, so
// U+00DF stays itself and does not become "ss".
char32_t Fold(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

// Reads leading white space, one optional sign and then digits, and stops at the first other
// character: " -12x" gives -12. Text without digits there, such as "" or "+-5", gives 0. Values
// out of range are clamped to the nearest end of LONG.
template <class Char>
LONG ParseLong(std::basic_string_view<Char> text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    // One above the maximum, because the magnitude of the minimum is one larger: with a 32-bit
    // LONG the limit is 2147483648, and its negative is exactly the minimum.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<LONG>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;  // keeps reading the digits without overflowing
    }
    if (negative) return static_cast<LONG>(-value);
    return value >= kLimit ? std::numeric_limits<LONG>::max() : static_cast<LONG>(value);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms of ASCII, and bytes from F5 up would lead
        // beyond U+10FFFF, so neither counts as a lead byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);  // stray continuation byte or invalid lead byte
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800. For E2 82 41 the
        // loop stops with j at 41, so the output is one U+FFFD followed by "A".
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the maximal bad subpart; resume at the first byte that did not fit.
            out.push_back(kReplacement);
            i = j;
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = NextCodePoint(text, pos);
        // NextCodePoint has already joined valid pairs, so a surrogate seen here is a lone one.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        AppendUtf8(out, cp);
    }
    return out;
}

// Keeps lone surrogates as three-byte sequences, so that Wtf8ToUtf16 gives back exactly the same
// UTF-16 text.
std::string Utf16ToWtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}

// Gives nullopt at the first malformed sequence, with no partial result. Encoded surrogates are
// accepted, and two halves in a row, ED A0 BD ED B8 80, come out as the pair D83D DE00, the same
// as F0 9F 98 80.
std::optional<std::u16string> Wtf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = lead;
        char32_t min = 0;
        if (lead < 0x80) {
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (extra > 0 && i + extra >= text.size()) return std::nullopt;  // truncated
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The lead byte tests above are loose: this line rejects overlong forms such as C0 80 and
        // leads such as F5 that go past U+10FFFF.
        if (cp < min || cp > 0x10FFFF) return std::nullopt;
        i += extra + 1;
        AppendUtf16(out, cp);
    }
    return out;
}

// Texts that CompareNoCase finds equal give identical results here, so the result can serve as a
// lookup key.
std::u16string FoldCase(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) AppendUtf16(out, Fold(NextCodePoint(text, pos)));
    return out;
}

// Orders by folded code point, not by UTF-16 unit or by locale: U+FF5E sorts before U+1F600
// although the unit D83D is smaller than FF5E. When one text is a prefix of the other, the shorter
// sorts first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = Fold(NextCodePoint(a, i));
        const char32_t y = Fold(NextCodePoint(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return CompareNoCase(a, b) == 0;
}

LONG TextToLong(std::u16string_view text) {
    return ParseLong(text);
}
LONG TextToLong(std::string_view text) {
    return ParseLong(text);
}

std::string LongToText8(LONG value) {
    return std::to_string(value);
}

std::u16string LongToText(LONG value) {
    const std::string s = LongToText8(value);
    // Digits and the minus sign are ASCII, so widening each char is a full conversion.
    return std::u16string(s.begin(), s.end());
}

}  // namespace platform
