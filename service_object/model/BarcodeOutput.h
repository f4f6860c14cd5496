// The printer model's barcode collaborator: one barcode request to the printer.
#pragma once

#include <string>

#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/model/ModelContext.h"

namespace svc {

/// Prints barcodes. Runs on the Control Object's thread or the output worker, one request at a time.
class CBarcodeOutput : public CModelCollaborator {
public:
    using CModelCollaborator::CModelCollaborator;

    /// Sends, under the command lock, the height (from the request's MapMode, its low byte in dots), the
    /// module width 2 whatever width is asked for, the text position, the alignment (where the Model has
    /// it), the symbol and the return to left alignment. 108 without a byte sent when the receipt cannot
    /// print; 106 without a byte sent for data the symbol cannot carry whole; 111 when a setting or the
    /// symbol could not be written (a device failure, so that the output worker keeps the request). The
    /// width bounds a QR symbol's module size; a linear symbol does not use it.
    PrintResultsPtr ExecutePrintBarCode(long station, const std::u16string& data, long symbology, long height,
                                        long width, long alignment, long textPosition,
                                        const CPrinterState& state);
};

}  // namespace svc
