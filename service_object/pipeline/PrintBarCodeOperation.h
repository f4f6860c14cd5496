// Request of PrintBarCode (kind 1).
#pragma once

#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

// Keeps one bar code request's arguments by value, so that it can wait in a station buffer or the
// worker's queue and still hand the model the same values when Execute runs.
class CPrintBarCodeOperation : public CPrintOperation {
public:
    CPrintBarCodeOperation(long station, std::u16string data, long symbology, long height, long width,
                           long alignment, long textPosition)
        : CPrintOperation(kOperationPrintBarCode, station),
          m_data(std::move(data)),
          m_symbology(symbology),
          m_height(height),
          m_width(width),
          m_alignment(alignment),
          m_textPosition(textPosition) {}

    // Progress() is not passed on, so the model gets no record from this call of how far an
    // earlier attempt got; nullptr means success.
    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) override {
        return model.ExecutePrintBarCode(GetStation(), m_data, m_symbology, m_height, m_width, m_alignment,
                                         m_textPosition, state);
    }

    std::u16string m_data;
    long m_symbology;
    long m_height;
    long m_width;
    long m_alignment;
    long m_textPosition;
};

}  // namespace svc
