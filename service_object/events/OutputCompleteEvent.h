// OutputCompleteEvent: an asynchronous output request finished.
#pragma once

#include "service_object/events/OPOSEvent.h"

namespace svc {

/// "SOOutputComplete"(OutputID).
class COutputCompleteEvent : public COPOSEvent {
public:
    explicit COutputCompleteEvent(long outputId)
        : COPOSEvent(kEventKindOutputComplete), m_outputId(outputId) {}
    long GetOutputId() const { return m_outputId; }

private:
    long m_outputId;
};

}  // namespace svc
