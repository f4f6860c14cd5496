// The printer properties' paper setting, line characters and MapMode conversion.
#include "service_object/core/PrinterProperties.h"

#include <cmath>
#include <limits>
#include <string>

#include "service_object/base/Opos.h"

namespace svc {
namespace {

std::u16string JoinNumbers(const std::array<long, 3>& numbers) {
    std::u16string text;
    for (long n : numbers) {
        if (!text.empty()) {
            text += u',';
        }
        for (char c : std::to_string(n)) {
            text += static_cast<char16_t>(c);
        }
    }
    return text;
}

/// Millimetres per MapMode unit; 0 for an unknown mode (dots have no factor).
double MillimetresPerUnit(long mapMode) {
    switch (mapMode) {
        case PTR_MM_TWIPS:
            return 0.017638888888888888;
        case PTR_MM_ENGLISH:
            return 0.0254;
        case PTR_MM_METRIC:
            return 0.01;
        default:
            return 0.0;
    }
}

// Adds 0.5 and truncates toward zero; results beyond the range of long are clamped to its ends, so that a
// metric at the type's limits converts to a defined value in every MapMode.
long RoundHalfUp(double value) {
    const double rounded = std::trunc(value + 0.5);
    if (rounded >= static_cast<double>(std::numeric_limits<long>::max()))
        return std::numeric_limits<long>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<long>::min()))
        return std::numeric_limits<long>::min();
    return static_cast<long>(rounded);
}

}  // namespace

void CPrinterProperties::ApplyPaperSetting() {
    const long setting = m_entry.paperSetting;
    const CPaperRow* row = GetModel().PaperRow(setting);
    if (row == nullptr) {
        // An unknown setting has no printing width, no line character list and no paper class.
        m_printingWidth = 0;
        StoreNumber(PIDXPtr_RecLineWidth, 0);
        return;
    }
    m_printingWidth = row->widthMm;
    m_paperClass = row->paperClass;
    SetText(PIDXPtr_RecLineCharsList, JoinNumbers(row->lineChars));
    StoreNumber(PIDXPtr_RecLineWidth, FromDots(row->widthMm * 8, GetMapMode()));
}

void CPrinterProperties::ConvertLineMetrics(long fromMode, long toMode) {
    for (long index : {PIDXPtr_JrnLineHeight, PIDXPtr_JrnLineSpacing, PIDXPtr_JrnLineWidth,
                       PIDXPtr_RecLineHeight, PIDXPtr_RecLineSpacing, PIDXPtr_RecLineWidth,
                       PIDXPtr_SlpLineHeight, PIDXPtr_SlpLineSpacing, PIDXPtr_SlpLineWidth}) {
        const long value = GetNumber(index);
        if (value != 0) {
            StoreNumber(index, FromDots(ToDots(value, fromMode), toMode));
        }
    }
}

long CPrinterProperties::ToDots(long value, long mapMode) {
    if (mapMode == PTR_MM_DOTS) {
        return value;
    }
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) {
        return 0;
    }
    return RoundHalfUp(static_cast<double>(value) * factor * 8.0);
}

long CPrinterProperties::FromDots(long dots, long mapMode) {
    if (mapMode == PTR_MM_DOTS) {
        return dots;
    }
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) {
        return 0;
    }
    return RoundHalfUp(static_cast<double>(dots) * 0.125 / factor);
}

const CPaperRow* CPrinterProperties::CurrentPaperRow() const {
    // The row the paper setting was applied from (none before, or for an unknown setting).
    if (GetPaperClass() == '\0') return nullptr;
    return GetModel().PaperRow(m_entry.paperSetting);
}

long CPrinterProperties::DoubleWideCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsSmallFont() ? row->wideSmallChars : row->WideChars();
}

long CPrinterProperties::SingleWidthCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsSmallFont() ? row->SmallChars() : row->NormalChars();
}

long CPrinterProperties::SmallFontCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsDoubleWide() ? row->wideSmallChars : row->SmallChars();
}

long CPrinterProperties::NormalFontCount(const CPrinterFontState& font) const {
    // With double wide set this is the double-wide count of the normal font (16, 21 or 25), so that a
    // double-wide line never claims more characters than a single-width one.
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsDoubleWide() ? row->WideChars() : row->NormalChars();
}

void CPrinterProperties::ApplyLineCharsToFont(long lineChars, CPrinterFontState& font) const {
    const char paperClass = GetPaperClass();
    enum class Size { kNone, kWide, kWideSmall, kNormal, kSmall } size = Size::kNone;
    if (paperClass == ':') {
        switch (lineChars) {
            case 16:
                size = Size::kWide;
                break;
            case 21:
                size = Size::kWideSmall;
                break;
            case 32:
                size = Size::kNormal;
                break;
            case 42:
                size = Size::kSmall;
                break;
            default:
                break;
        }
    } else if (paperClass == 'L' || paperClass == 'P' || paperClass == 'R') {
        switch (lineChars) {
            case 21:
            case 25:
                size = Size::kWide;
                break;
            case 28:
            case 29:
                size = Size::kWideSmall;
                break;
            case 42:
            case 50:
                size = Size::kNormal;
                break;
            case 56:
            case 67:
                size = Size::kSmall;
                break;
            default:
                break;
        }
    }
    switch (size) {
        case Size::kWide:
            font.SetSmallFont(0);
            font.SetDoubleWide(1);
            break;
        case Size::kWideSmall:
            font.SetSmallFont(1);
            font.SetDoubleWide(1);
            break;
        case Size::kNormal:
            font.ClearSize();
            break;
        case Size::kSmall:
            font.SetDoubleWide(0);
            font.SetSmallFont(1);
            break;
        case Size::kNone:
            break;
    }
}

}  // namespace svc
