// Conversion of print text (UTF-16) to the bytes of the printer's code page.
#include "service_object/translation/UnicodeConverter.h"

#include "platform/CodePage.h"

namespace svc {

// Converts UTF-16 text by two routes that both treat an empty result as failure. The
// fixed-encoding helpers go through ToCodePage, which takes the code page number as given and
// leaves the bytes alone. ConvertText wraps AppendConvertedText, which interprets a CharacterSet
// value and may mask bytes for the printer model.
std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToUtf8(std::u16string_view text) {
    return ToCodePage(text, 65001);
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToGbk(std::u16string_view text) {
    return ToCodePage(text, 936);
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToBig5(std::u16string_view text) {
    return ToCodePage(text, 950);
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToShiftJis(std::u16string_view text) {
    return ToCodePage(text, 932);
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToJis(std::u16string_view text) {
    return ToCodePage(text, 50222);
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ToCodePage(std::u16string_view text,
                                                                      int codePage) {
    Bytes bytes;
    // The sign is tested before the cast, since a negative number would become a large unsigned
    // code page.
    if (codePage <= 0 || !platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, bytes)) {
        return std::nullopt;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ConvertText(std::u16string_view text,
                                                                       int characterSet,
                                                                       const CPrinterModelInfo& model) {
    Bytes bytes;
    if (!AppendConvertedText(text, characterSet, model, bytes)) return std::nullopt;
    return bytes;
}

// Works at the end of the caller's buffer, so several texts can be gathered in one; bytes already
// there are neither masked nor removed.
bool CUnicodeConverter::AppendConvertedText(std::u16string_view text, int characterSet,
                                            const CPrinterModelInfo& model, Bytes& out) {
    int codePage = characterSet;
    if (characterSet == 50220) codePage = 50222;  // half-width katakana by SO/SI
    const std::size_t start = out.size();
    if (codePage <= 0 || !platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, out)) {
        // Drops whatever a failed conversion may have appended, which keeps the promise that false
        // adds nothing.
        out.resize(start);
        return false;
    }
    if (out.size() == start) return false;
    // 50220 has to be exempt because 0E and 0F are its katakana shifts; turned into spaces, they
    // would garble the text after them.
    const bool doubleByte = characterSet == 932 || characterSet == 936 || characterSet == 950 ||
                            characterSet == 50220 || characterSet == 65001;
    if (!doubleByte && model.masksModeSwitchBytes) {
        for (std::size_t i = start; i < out.size(); ++i) {
            const std::uint8_t b = out[i];
            // Replaces bytes one for one, so the length stays the same: 41 0E 42 becomes 41 20 42.
            out[i] = (b == 0x0E || b == 0x0F || b == 0x12 || b == 0x14) ? std::uint8_t{0x20} : b;
        }
    }
    return true;
}

}  // namespace svc
