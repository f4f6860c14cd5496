// The snapshot of the printer properties that travels with each output request.
#include "service_object/core/PrinterState.h"

#include "service_object/core/PrinterProperties.h"

namespace svc {

// Builds the state directly from the properties, reading the same values as
// CPrinterProperties::Snapshot, so the two must be changed together. Members are initialised in
// the order the class declares them, whatever the order of this list; that does no harm because
// each initialiser reads only from properties and none from another member.
CPrinterState::CPrinterState(const CPrinterProperties& properties)
    : m_characterSet(properties.GetCharacterSet()),
      m_mapCharacterSet(properties.GetNumber(PIDXPtr_MapCharacterSet)),
      m_mapMode(properties.GetMapMode()),
      m_pageModeHorizontalPosition(properties.GetNumber(PIDXPtr_PageModeHorizontalPosition)),
      m_pageModePrintArea(properties.GetText(PIDXPtr_PageModePrintArea)),
      m_pageModePrintDirection(properties.GetNumber(PIDXPtr_PageModePrintDirection)),
      m_pageModeVerticalPosition(properties.GetNumber(PIDXPtr_PageModeVerticalPosition)),
      m_recCurrentCartridge(properties.GetNumber(PIDXPtr_RecCurrentCartridge)),
      m_recLetterQuality(properties.GetRecLetterQuality()),
      m_recLineChars(properties.GetRecLineChars()),
      m_recLineHeight(properties.GetRecLineHeight()),
      m_recLineSpacing(properties.GetRecLineSpacing()),
      m_fontState(properties.GetStationFontState()),
      m_rotation(properties.GetCurrentRotation()) {}

}  // namespace svc
