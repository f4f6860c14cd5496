// The transaction and rotation buffers of one station.
#pragma once

#include <memory>

#include "service_object/base/Object.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/RotatePrintCollection.h"

namespace svc {

/// Either buffer is open while it exists. A buffer is owned here until it is detached and handed to the
/// request that prints it. No lock of its own: the printer service object guards its station buffers.
class CStationBufferPrinting : public CObject {
public:
    std::unique_ptr<CRotatePrintCollection> m_rotation;
    std::unique_ptr<CPrintOperationCollection> m_transaction;
};

}  // namespace svc
