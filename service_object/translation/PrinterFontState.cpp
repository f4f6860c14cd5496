// The text attributes that a piece of print data changed.
#include "service_object/translation/PrinterFontState.h"

namespace svc {

// Keeps twelve attributes in one int array where -1 means untouched, so the same type can describe
// either a change or a full state. A change starts untouched, is filled through the setters, and
// Merge then lays it over another state. Raw reads can return -1, while the scale getters do not.
CPrinterFontState::CPrinterFontState() {
    for (int& field : m_fields) field = kUnchanged;
}

void CPrinterFontState::SetNormal() {
    m_fields[kBold] = 0;
    m_fields[kItalic] = 0;
    m_fields[kTypeface] = 1;
    m_fields[kUnderline] = 0;
    m_fields[kDoubleHigh] = 0;
    m_fields[kDoubleWide] = 0;
    m_fields[kScript] = 0;
    m_fields[kFurtherFlag] = 0;
    m_fields[kAlignment] = 0;
    // Left unchanged, so merging this state keeps the target's small font while resetting the
    // rest.
    m_fields[kSmallFont] = kUnchanged;
    m_fields[kHorizontalScale] = 1;
    m_fields[kVerticalScale] = 1;
}

void CPrinterFontState::CopyFrom(const CPrinterFontState& other) {
    for (int i = 0; i < kFieldCount; ++i) m_fields[i] = other.m_fields[i];
}

void CPrinterFontState::Merge(const CPrinterFontState& other) {
    for (int i = 0; i < kFieldCount; ++i) {
        // Bold 1 merged with -1 stays 1; merged with 0 it becomes 0, because 0 is a real "off".
        if (other.m_fields[i] != kUnchanged) m_fields[i] = other.m_fields[i];
    }
}

int CPrinterFontState::Get(Field field) const {
    if (field < 0 || field >= kFieldCount) return kUnchanged;
    return m_fields[field];
}

void CPrinterFontState::Set(Field field, int value) {
    // Keeps kFieldCount, itself a Field value, from writing past the array.
    if (field < 0 || field >= kFieldCount) return;
    m_fields[field] = value;
}

int CPrinterFontState::GetHorizontalScale() const {
    return m_fields[kHorizontalScale] < 1 ? 1 : m_fields[kHorizontalScale];
}

int CPrinterFontState::GetVerticalScale() const {
    return m_fields[kVerticalScale] < 1 ? 1 : m_fields[kVerticalScale];
}

void CPrinterFontState::ClearSize() {
    // Zeros rather than kUnchanged, so a later Merge of this state switches these sizes off in the
    // target.
    m_fields[kSmallFont] = 0;
    m_fields[kDoubleHigh] = 0;
    m_fields[kDoubleWide] = 0;
}

bool CPrinterFontState::IsSmallFont() const {
    return m_fields[kSmallFont] == 1 || m_fields[kScript] == 1 || m_fields[kFurtherFlag] == 1;
}

}  // namespace svc
