// Text normalisation of printed texts: carriage returns out, runs of blank lines cut down.
#pragma once

#include <string>
#include <string_view>

namespace svc {

/// The form in which PrintNormal and PrintImmediate texts reach the printer. A text of two or more characters
/// loses every carriage return, each run of three line feeds becomes one (left to right, no overlap), and the
/// blank lines at its front and back (lines ending with a line feed that are otherwise white space) are
/// dropped. So "Total\n\n" prints as "Total\n", "\n\nTotal" as "Total" and a text of blank lines prints
/// nothing. A text of one character (a single line feed feeds one line) is kept as it is.
std::u16string NormalizeText(std::u16string_view text);

}  // namespace svc
