// The data rules of the barcode symbologies.
#include "service_object/translation/BarcodeDataRules.h"

#include <algorithm>

#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/SymbolRaster.h"

namespace svc {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool AllOf(std::u16string_view data, bool (*accepts)(char16_t)) {
    return std::all_of(data.begin(), data.end(), accepts);
}

bool AllDigits(std::u16string_view data) { return AllOf(data, IsDigit); }

bool IsCode39Character(char16_t c) {
    return IsDigit(c) || (c >= u'A' && c <= u'Z') || std::u16string_view(u" -.$/+%").find(c) != std::u16string_view::npos;
}

bool IsCodabarStartStop(char16_t c) { return (c >= u'A' && c <= u'D') || (c >= u'a' && c <= u'd'); }

bool IsCodabarCharacter(char16_t c) {
    return IsDigit(c) || std::u16string_view(u"-$:/.+").find(c) != std::u16string_view::npos;
}

bool IsAscii(char16_t c) { return c < 0x80; }

/// Digits of a fixed-length number: `shortest` without its check digit, or one more with a check digit
/// that must be right (else a different code would print).
bool FixedNumber(std::u16string_view data, std::size_t shortest) {
    if (!AllDigits(data)) return false;
    if (data.size() == shortest) return true;
    return data.size() == shortest + 1 && CBarcodeDataRules::CheckDigit(data.substr(0, shortest)) == data.back();
}

/// UPC-E: six digits (number system 0), or the number system 0 in front, and the check digit behind.
bool UpcE(std::u16string_view data) {
    if (!AllDigits(data) || data.size() < 6 || data.size() > 8) return false;
    if (data.size() == 6) return true;
    if (data[0] != u'0') return false;  // the printer's UPC-E carries number system 0 only
    const std::u16string six(data.substr(1, 6));
    if (data.size() == 8) {
        // The check digit is the UPC-A one of the expanded number.
        const char16_t d6 = six[5];
        std::u16string expanded = u"0";
        if (d6 <= u'2') expanded += six.substr(0, 2) + d6 + u"0000" + six.substr(2, 3);
        else if (d6 == u'3') expanded += six.substr(0, 3) + u"00000" + six.substr(3, 2);
        else if (d6 == u'4') expanded += six.substr(0, 4) + u"00000" + six.substr(4, 1);
        else expanded += six.substr(0, 5) + u"0000" + d6;
        if (CBarcodeDataRules::CheckDigit(expanded) != data[7]) return false;
    }
    return true;
}

}  // namespace

char16_t CBarcodeDataRules::CheckDigit(std::u16string_view digits) {
    int sum = 0;
    // Weights 3, 1, 3, ... from the rightmost digit.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i] - u'0';
        sum += (i % 2 == 0) ? 3 * digit : digit;
    }
    return static_cast<char16_t>(u'0' + (10 - sum % 10) % 10);
}

long CBarcodeDataRules::Check(long symbology, std::u16string_view data) {
    bool ok = true;
    switch (symbology) {
        case PTR_BCS_UPCA:
            ok = FixedNumber(data, 11);
            break;
        case PTR_BCS_UPCE:
            ok = UpcE(data);
            break;
        case PTR_BCS_EAN8:
            ok = FixedNumber(data, 7);
            break;
        case PTR_BCS_EAN13:
            ok = FixedNumber(data, 12);
            break;
        case PTR_BCS_ITF:
            ok = AllDigits(data) && !data.empty() && data.size() % 2 == 0 && data.size() <= 254;
            break;
        case PTR_BCS_Codabar:
            ok = data.size() >= 2 && IsCodabarStartStop(data.front()) && IsCodabarStartStop(data.back()) &&
                 AllOf(data.substr(1, data.size() - 2), IsCodabarCharacter);
            break;
        case PTR_BCS_Code39: {
            std::u16string_view body = data;
            if (body.size() >= 2 && body.front() == u'*' && body.back() == u'*') body = body.substr(1, body.size() - 2);
            ok = !body.empty() && AllOf(body, IsCode39Character);
            break;
        }
        case PTR_BCS_Code93:
        case PTR_BCS_Code128:
            ok = !data.empty() && data.size() <= 255 && AllOf(data, IsAscii);
            break;
        case PTR_BCS_PDF417:
            ok = !data.empty();  // the symbol buffer's bound is the builder's
            break;
        case PTR_BCS_DATAMATRIX:
        case PTR_BCS_QRCODE:
        case PTR_BCS_UQRCODE:
        case PTR_BCS_AZTEC:
        case PTR_BCS_UPDF417: {
            // Any text, as UTF-8, that the symbol holds.
            SymbolMatrix matrix;
            ok = CSymbolRaster::Encode(symbology, platform::Utf16ToUtf8(data), matrix);
            break;
        }
        default:
            break;
    }
    return ok ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
}

std::u16string CBarcodeDataRules::PrinterForm(long symbology, std::u16string_view data) {
    if (Check(symbology, data) != OPOS_SUCCESS) return std::u16string(data);
    if (symbology == PTR_BCS_UPCE && data.size() > 6) return std::u16string(data.substr(1, 6));
    // The printer draws Code 39's start and stop characters itself.
    if (symbology == PTR_BCS_Code39 && data.size() >= 2 && data.front() == u'*' && data.back() == u'*') {
        return std::u16string(data.substr(1, data.size() - 2));
    }
    return std::u16string(data);
}

long CBarcodeDataRules::HoldHeight(long height, long mapMode) {
    if (CPrinterCommandSet::ToDots(static_cast<double>(height), mapMode) <= kMaxHeightDots) return height;
    long held = CPrinterCommandSet::FromDots(static_cast<double>(kMaxHeightDots), mapMode);
    // The conversions round: step to the largest value whose dots still fit.
    while (held > 0 && CPrinterCommandSet::ToDots(static_cast<double>(held), mapMode) > kMaxHeightDots) --held;
    while (CPrinterCommandSet::ToDots(static_cast<double>(held + 1), mapMode) <= kMaxHeightDots) ++held;
    return held;
}

long CBarcodeDataRules::CheckPrintData(std::u16string_view data) {
    std::u16string text(data);
    text.erase(std::remove(text.begin(), text.end(), u'\r'), text.end());
    CCheckValidate parser(nullptr);
    CCommandCodeArray list;
    parser.ParseData(0, text, &list, nullptr);
    for (int i = 0; i < list.GetCount(); ++i) {
        const std::u16string_view piece = list.GetText(i);
        if (!CCheckValidate::IsBarcodeSequence(piece)) continue;
        long symbology = 0, height = 0, width = 0, alignment = 0, textPosition = 0;
        std::u16string barcode;
        if (!CCheckValidate::ParseBarcodeSequence(piece, symbology, height, width, alignment, textPosition, barcode)) {
            continue;  // an incomplete parameter list is the parser's finding
        }
        if (Check(symbology, barcode) != OPOS_SUCCESS) return OPOS_E_ILLEGAL;
    }
    return OPOS_SUCCESS;
}

}  // namespace svc
