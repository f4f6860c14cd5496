// Numbers in the configuration store are decimal text; these convert them both ways.
#pragma once

#include <string>
#include <string_view>

namespace common {

/// The number that the text's leading decimal digits give (after optional white space and one sign), 0 when
/// there are none; "12ab" gives 12, "" and "x1" give 0. Values beyond the 32-bit range are clamped.
int ParseDecimal(std::u16string_view text);

/// The text "%d" makes of the value.
std::u16string FormatDecimal(int value);

}  // namespace common
