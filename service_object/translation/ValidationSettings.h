// The printer property values that the escape sequence parser reads, filled by its caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

/// What CCheckValidate reads "from the printer properties". The translation layer sits below the properties,
/// so the model fills this record from them (under the properties' own lock) before it parses; the parser
/// keeps only a pointer and never changes it.
struct CValidationSettings {
    /// The printer model's row (never null; the KT5500's by default).
    const CPrinterModelInfo* model = &PrinterModelInfo(0);
    int characterSet = 437;      ///< the CharacterSet property (a Windows code page)
    int recLinesToPaperCut = 1;  ///< RecLinesToPaperCut, the feed of ESC|fP
    /// For ESC|N, the properties' settings command (NormalAttributes): the station font state, RecLineChars
    /// and the paper class (':', 'L', 'P' or 'R').
    CPrinterFontState stationFont;
    int recLineChars = 0;
    char paperClass = ':';
    /// The stored logo data, as stored (ESC|tL, ESC|bL); none when no logo is stored.
    std::optional<std::u16string> topLogo;
    std::optional<std::u16string> bottomLogo;
    /// The receipt error test of the properties: 0, or 108 (off line), 201 (cover open), 203 (out of paper).
    long receiptError = 0;
    /// The model's trace hook; may be empty.
    std::function<void(std::string_view)> trace;
};

}  // namespace svc
