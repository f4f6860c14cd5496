// Texts and parsing of trw-pos: OPOS result codes named and explained, escape sequences in print text.
#pragma once

#include <string>
#include <string_view>

#include "tools/json/ToolJson.h"

namespace tools {

/// The OPOS constant of a result code ("OPOS_E_OFFLINE"); with OPOS_E_EXTENDED the extended code's constant
/// ("OPOS_EPTR_REC_EMPTY") when it has one.
std::string OposErrorName(long code, long extended = 0);
/// The constant and a one-line explanation: "OPOS_E_OFFLINE: the printer is off line or its cover is open".
std::string OposErrorText(long code, long extended = 0);
/// A StatusUpdate event's data in words ("cover open", "power: off line", ...).
std::string StatusUpdateText(long data);
/// Text with "\e" (and "\x1b") written as two or four characters turned into the ESC character; other
/// backslashes stay.
std::u16string ExpandEscapes(std::u16string text);
/// A whole decimal number (sign allowed); false for anything else.
bool ParseLong(const std::string& text, long& out);
/// A barcode symbology by name (upca, upce, ean8, ean13, itf, codabar, code39, code93, code128, pdf417) or
/// OPOS number.
bool Symbology(const std::string& text, long& out);

}  // namespace tools
