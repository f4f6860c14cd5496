// Request of PrintMemoryBitmap (kind 12).
#pragma once

#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

/// Holds its own copy of the bitmap data (the caller's buffer may be gone when a queued request runs).
class CPrintMemBmpOperation : public CPrintOperation {
public:
    CPrintMemBmpOperation(long station, std::u16string data, long type, long width, long alignment)
        : CPrintOperation(kOperationPrintMemoryBitmap, station),
          m_data(std::move(data)),
          m_type(type),
          m_width(width),
          m_alignment(alignment) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) override {
        return model.ExecutePrintMemoryBitmap(GetStation(), m_data, m_type, m_width, m_alignment, state);
    }

    std::u16string m_data;
    long m_type;
    long m_width;
    long m_alignment;
};

}  // namespace svc
