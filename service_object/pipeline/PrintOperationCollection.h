// An owning, ordered collection of output requests (transaction buffers, batches and the worker's queue).
#pragma once

#include "service_object/base/ObjectCollection.h"
#include "service_object/pipeline/PrintOperation.h"

namespace svc {

/// Owns its operations. Without a lock unless CreateLock was called (the worker's queue has one).
class CPrintOperationCollection : public CObjectCollection {
public:
    CPrintOperationCollection() : CObjectCollection(kKindPrintOperationCollection) {}
    explicit CPrintOperationCollection(int kind) : CObjectCollection(kind) {}

    void AddOperation(std::unique_ptr<CPrintOperation> operation) { Add(std::move(operation)); }
    /// The operation at index, or nullptr.
    CPrintOperation* GetOperation(int index) const { return static_cast<CPrintOperation*>(GetAt(index)); }
    CPrintOperation* GetHeadOperation() const { return static_cast<CPrintOperation*>(GetHead()); }
};

}  // namespace svc
