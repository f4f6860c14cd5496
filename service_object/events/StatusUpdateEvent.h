// StatusUpdateEvent: a device status change reported to the application.
#pragma once

#include "service_object/events/OPOSEvent.h"

namespace svc {

/// "SOStatusUpdate"(Data).
class CStatusUpdateEvent : public COPOSEvent {
public:
    explicit CStatusUpdateEvent(long status) : COPOSEvent(kEventKindStatusUpdate), m_status(status) {}
    long GetStatus() const { return m_status; }

private:
    long m_status;
};

}  // namespace svc
