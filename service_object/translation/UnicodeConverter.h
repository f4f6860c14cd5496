// Conversion of print text (UTF-16) to the bytes of the printer's code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "service_object/translation/PrinterModelTable.h"

namespace svc {

/// Stateless converter on the platform's code page service. A character without a mapping becomes the code
/// page's default character '?'; a result of none means the conversion could not be made (an unknown code
/// page), which the text output reports as OPOS_E_FAILURE. The result holds every converted byte, without a
/// terminating zero: an embedded U+0000 stays a 00 byte and the text after it is kept. Thread-safe.
class CUnicodeConverter {
public:
    using Bytes = std::vector<std::uint8_t>;

    static std::optional<Bytes> ToUtf8(std::u16string_view text);
    static std::optional<Bytes> ToGbk(std::u16string_view text);
    static std::optional<Bytes> ToBig5(std::u16string_view text);
    static std::optional<Bytes> ToShiftJis(std::u16string_view text);
    /// Code page 50222: ISO-2022 Japanese with half-width katakana shifted by SO/SI.
    static std::optional<Bytes> ToJis(std::u16string_view text);
    /// None as well when the text converts to no bytes at all (an empty text).
    static std::optional<Bytes> ToCodePage(std::u16string_view text, int codePage);

    /// The text output's selection by the CharacterSet property: 932 Shift-JIS, 936 GBK, 950 Big5, 50220 the
    /// JIS form of 50222, 65001 UTF-8, any other value that code page; for those other code pages on a
    /// printer whose row masks the mode switch bytes (all but the VX6300TH) every byte 0E, 0F, 12 or 14
    /// becomes 20, since they switch print modes there.
    static std::optional<Bytes> ConvertText(std::u16string_view text, int characterSet,
                                            const CPrinterModelInfo& model);
    /// ConvertText appending to the caller's buffer (no allocation per text); false, appending nothing, where
    /// ConvertText gives none.
    static bool AppendConvertedText(std::u16string_view text, int characterSet,
                                    const CPrinterModelInfo& model, Bytes& out);
};

}  // namespace svc
