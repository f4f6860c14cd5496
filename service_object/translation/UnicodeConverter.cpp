// Conversion of print text (UTF-16) to the bytes of the printer's code page.
#include "service_object/translation/UnicodeConverter.h"

#include "platform/CodePage.h"

namespace svc {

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
    if (codePage <= 0 || !platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, bytes)) {
        return std::nullopt;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::optional<CUnicodeConverter::Bytes> CUnicodeConverter::ConvertText(std::u16string_view text,
                                                                       int characterSet, int model) {
    switch (characterSet) {
        case 932:
            return ToShiftJis(text);
        case 936:
            return ToGbk(text);
        case 950:
            return ToBig5(text);
        case 50220:
            return ToJis(text);
        case 65001:
            return ToUtf8(text);
        default:
            break;
    }
    std::optional<Bytes> bytes = ToCodePage(text, characterSet);
    if (bytes && model != 1) {
        for (std::uint8_t& b : *bytes) {
            if (b == 0x0E || b == 0x0F || b == 0x12 || b == 0x14) b = 0x20;
        }
    }
    return bytes;
}

}  // namespace svc
