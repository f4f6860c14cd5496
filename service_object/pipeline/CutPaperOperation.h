// Request of CutPaper (kind 4); always for the receipt.
#pragma once

#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

// Holds a cut percentage until the request is executed, then hands it to the printer model.
class CCutPaperOperation : public CPrintOperation {
public:
    explicit CCutPaperOperation(long percentage)
        : CPrintOperation(kOperationCutPaper, PTR_S_RECEIPT), m_percentage(percentage) {}

    // The state snapshot is ignored; the percentage goes to the model as given, with no range
    // check here.
    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState&) override {
        return model.ExecuteCutPaper(m_percentage);
    }

    long m_percentage;
};

}  // namespace svc
