// Request of MarkFeed (kind 7); station 0, it never enters a station buffer.
#pragma once

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

class CMarkFeedOperation : public CPrintOperation {
public:
    explicit CMarkFeedOperation(long type) : CPrintOperation(kOperationMarkFeed, 0), m_type(type) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState&) override {
        return model.ExecuteMarkFeed(m_type);
    }

    long m_type;
};

}  // namespace svc
