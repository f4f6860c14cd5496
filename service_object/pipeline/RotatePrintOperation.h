// Request that prints a station's rotation buffer (kind 9); owns the buffer.
#pragma once

#include <memory>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/RotatePrintCollection.h"

namespace svc {

// Carries a detached rotation buffer through the pipeline as one request: running it passes the
// collection by reference to the runner, whose results become the request's own.
class CRotatePrintOperation : public CPrintOperation {
public:
    // The collection must not be null, because Run and GetCollection dereference it without a
    // check.
    CRotatePrintOperation(long station, std::unique_ptr<CRotatePrintCollection> collection)
        : CPrintOperation(kOperationRotatePrint, station), m_collection(std::move(collection)) {}

    PrintResultsPtr Run(IRequestRunner& runner, IPrinterModel&) override {
        return runner.RunRotation(*m_collection);
    }

    CRotatePrintCollection& GetCollection() { return *m_collection; }

private:
    std::unique_ptr<CRotatePrintCollection> m_collection;  ///< never null
};

}  // namespace svc
