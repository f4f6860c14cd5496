// ErrorEvent: an output error reported to the application, whose answer goes back to the producer.
#pragma once

#include "service_object/base/Opos.h"
#include "service_object/events/OPOSEvent.h"

namespace svc {

/// "SOError"(ResultCode, ResultCodeExtended, ErrorLocus, pErrorResponse). The response starts with the
/// producer's value; the application's answer travels back through the completion.
class CErrorEvent : public COPOSEvent {
public:
    CErrorEvent(long resultCodeExtended, long initialResponse)
        : COPOSEvent(kEventKindError),
          m_resultCodeExtended(resultCodeExtended),
          m_initialResponse(initialResponse) {}

    long GetResultCode() const { return OPOS_E_EXTENDED; }
    long GetResultCodeExtended() const { return m_resultCodeExtended; }
    long GetErrorLocus() const { return OPOS_EL_OUTPUT; }
    long GetInitialResponse() const { return m_initialResponse; }

private:
    long m_resultCodeExtended;
    long m_initialResponse;
};

}  // namespace svc
