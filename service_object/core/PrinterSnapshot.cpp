// The snapshot of the printer properties that travels with each output request.
#include "service_object/core/PrinterProperties.h"

namespace svc {

// Copies the current printer settings by value into a new CPrinterState, so that later property
// changes do not alter what a request carries. The same fields are filled by the CPrinterState
// constructor that takes the properties; a field added to one has to be added to the other.
CPrinterState CPrinterProperties::Snapshot() const {
    CPrinterState state;
    state.m_characterSet = GetCharacterSet();
    state.m_mapCharacterSet = GetNumber(PIDXPtr_MapCharacterSet);
    // Line height and spacing are numbers in this mode's units, so the mode has to be copied along
    // with them.
    state.m_mapMode = GetMapMode();
    state.m_pageModeHorizontalPosition = GetNumber(PIDXPtr_PageModeHorizontalPosition);
    state.m_pageModePrintArea = GetText(PIDXPtr_PageModePrintArea);
    state.m_pageModePrintDirection = GetNumber(PIDXPtr_PageModePrintDirection);
    state.m_pageModeVerticalPosition = GetNumber(PIDXPtr_PageModeVerticalPosition);
    state.m_recCurrentCartridge = GetNumber(PIDXPtr_RecCurrentCartridge);
    state.m_recLetterQuality = GetRecLetterQuality();
    state.m_recLineChars = GetRecLineChars();
    state.m_recLineHeight = GetRecLineHeight();
    state.m_recLineSpacing = GetRecLineSpacing();
    state.m_fontState = GetStationFontState();
    state.m_rotation = GetCurrentRotation();
    return state;
}

}  // namespace svc
