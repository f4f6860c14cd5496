// Request that prints a station's transaction buffer (kind 11); owns the buffer.
#pragma once

#include <memory>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/PrintOperationCollection.h"

namespace svc {

// Carries a detached transaction buffer through the pipeline as one request: running it lends the
// collection to the runner and returns the runner's results. Ownership stays here, so the buffer
// lives as long as the request does.
class CTransactionPrintOperation : public CPrintOperation {
public:
    // Pass a non-null collection; it is dereferenced later without a check.
    CTransactionPrintOperation(long station, std::unique_ptr<CPrintOperationCollection> collection)
        : CPrintOperation(kOperationTransactionPrint, station), m_collection(std::move(collection)) {}

    PrintResultsPtr Run(IRequestRunner& runner, IPrinterModel&) override {
        return runner.RunTransaction(*m_collection, false);
    }

    CPrintOperationCollection& GetCollection() { return *m_collection; }

private:
    std::unique_ptr<CPrintOperationCollection> m_collection;  ///< never null
};

}  // namespace svc
