// The requests made from one PrintNormal call, executed as one (kind 13).
#pragma once

#include <memory>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/PrintOperationCollection.h"

namespace svc {

/// Owns its collection. Execution removes each request as soon as it printed, so a batch that is retried
/// after a failure goes on with the request that failed and never prints a piece twice.
class CBatchPrintOperation : public CPrintOperation {
public:
    explicit CBatchPrintOperation(long station)
        : CPrintOperation(kOperationBatchPrint, station),
          m_collection(std::make_unique<CPrintOperationCollection>()) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState&) override {
        return model.ExecuteTransaction(*m_collection, true);
    }

    CPrintOperationCollection& GetCollection() { return *m_collection; }

private:
    std::unique_ptr<CPrintOperationCollection> m_collection;  ///< never null
};

}  // namespace svc
