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
    /// How many of the request's printable bytes already reached the printer in an attempt that failed
    /// part-way; a retry sends only the rest. The one field that execution changes (the snapshot is otherwise
    /// read-only there), back to 0 once the request printed.
    mutable long m_bytesPrinted = 0;
    /// Set by a request whose bytes are gathered with others for fewer writes: where its printable bytes
    /// start in the gathered output (-1: not gathered), the printed count they start from, and how many there
    /// are. Whoever runs the gather takes them after the request and turns them into m_bytesPrinted once the
    /// gathered bytes went out (or broke off).
    mutable long long m_gatheredAt = -1;
    mutable long m_gatheredFrom = 0;
    mutable long m_gatheredLength = 0;
};

}  // namespace svc
