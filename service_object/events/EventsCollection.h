// The event queue: an owning collection of kind 4.
#pragma once

#include "service_object/base/ObjectCollection.h"

namespace svc {

/// Queue of COPOSEvent objects waiting for delivery, in raising order.
class CEventsCollection : public CObjectCollection {
public:
    CEventsCollection() : CObjectCollection(kKindEventsCollection) {}
};

}  // namespace svc
