// Text helpers: UTF-8 <-> UTF-16 conversion, case-insensitive comparison, decimal numbers in text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

/// UTF-8 to UTF-16. Invalid, overlong or truncated sequences and encoded surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
/// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-16 to WTF-8: UTF-8 in which a lone surrogate is kept, encoded as its own three bytes, so that any
/// UTF-16 text (names in the configuration store, for one) survives the round trip unchanged.
std::string Utf16ToWtf8(std::u16string_view text);
/// WTF-8 (or plain UTF-8) back to UTF-16; the inverse of Utf16ToWtf8. Strict: an overlong form, a truncated
/// sequence, an invalid lead or continuation byte or a code point above U+10FFFF gives nullopt. Encoded
/// surrogates are accepted and become the UTF-16 unit they stand for.
std::optional<std::u16string> Wtf8ToUtf16(std::string_view text);

/// Simple case folding of every code point (Unicode simple folding: ASCII, Latin-1, Greek, Cyrillic, ...).
/// Surrogate pairs are folded as one code point; lone surrogates are kept.
std::u16string FoldCase(std::u16string_view text);
/// True when both texts are equal after simple case folding.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
/// <0, 0, >0 comparing the simply folded code points (a stable order for lists sorted without case).
int CompareNoCase(std::u16string_view a, std::u16string_view b);

/// Decimal text to a 32-bit long, read like _wtol: leading blanks skipped, an optional sign, then the leading
/// decimal digits; 0 when there are none; anything after the digits is ignored. Saturates at the LONG
/// limits on overflow.
LONG TextToLong(std::u16string_view text);
LONG TextToLong(std::string_view text);

/// A long as decimal text ("-12", "0").
std::u16string LongToText(LONG value);
std::string LongToText8(LONG value);

}  // namespace platform
