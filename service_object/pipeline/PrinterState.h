// The snapshot of the printer properties that travels with each output request.
#pragma once

#include <string>

#include "service_object/base/Object.h"
#include "service_object/translation/PrinterFontState.h"

namespace svc {

/// Copy of the properties an output request is executed with, taken when the request is made, so that a
/// later property change does not affect a queued request. A plain value: owned by its operation.
class CPrinterState : public CObject {
public:
    /// Every field 0 or empty; the properties fill a snapshot (CPrinterProperties::Snapshot).
    CPrinterState() = default;

    long m_characterSet = 0;
    long m_mapCharacterSet = 0;
    long m_mapMode = 0;
    long m_pageModeHorizontalPosition = 0;
    std::u16string m_pageModePrintArea;
    long m_pageModePrintDirection = 0;
    long m_pageModeVerticalPosition = 0;
    long m_recCurrentCartridge = 0;
    long m_recLetterQuality = 0;
    long m_recLineChars = 0;
    long m_recLineHeight = 0;
    long m_recLineSpacing = 0;
    /// The attribute changes of the request's data (filled while it is parsed; -1 where nothing changed).
    CPrinterFontState m_parseFontState;
    /// Copy of the station font state in force when the request was made.
    CPrinterFontState m_fontState;
    /// The rotation in force (RotatePrint).
    long m_rotation = 0;
};

}  // namespace svc
