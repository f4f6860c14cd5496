// Request of PrintBitmap (kind 2).
#pragma once

#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

// Keeps a bitmap request's file name and layout arguments until the model prints it, at once or
// later from a buffer or the queue.
class CPrintBitmapOperation : public CPrintOperation {
public:
    CPrintBitmapOperation(long station, std::u16string fileName, long width, long alignment)
        : CPrintOperation(kOperationPrintBitmap, station),
          m_fileName(std::move(fileName)),
          m_width(width),
          m_alignment(alignment) {}

    // Progress() goes along so that a retry can resume after the printable bytes that already
    // reached the printer.
    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) override {
        return model.ExecutePrintBitmap(GetStation(), m_fileName, m_width, m_alignment, state, Progress());
    }

    std::u16string m_fileName;
    long m_width;
    long m_alignment;
};

}  // namespace svc
