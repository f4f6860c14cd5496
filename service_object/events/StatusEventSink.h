// The sink through which the properties' status handling and the output worker raise OPOS events.
#pragma once

namespace svc {

/// Raises events toward the application. Callable from any thread; no lock of the caller may be held
/// while a raise waits. Implemented by CEventInterface.
class IStatusEventSink {
public:
    virtual ~IStatusEventSink() = default;

    /// Queues a StatusUpdateEvent with the status value.
    virtual void RaiseStatusUpdate(long status, bool wait) = 0;
    /// Queues an ErrorEvent (ResultCode OPOS_E_EXTENDED, ErrorLocus OPOS_EL_OUTPUT). response holds the
    /// initial ErrorResponse; with wait true the call returns once the event was delivered (the application's
    /// answer is then in *response) or dropped (cleared, delivery stopped: *response keeps its value).
    /// Without wait, *response is read at once and never written.
    virtual void RaiseError(long resultCodeExtended, long* response, bool wait) = 0;
    /// Queues an OutputCompleteEvent with the output id.
    virtual void RaiseOutputComplete(long outputId, bool wait) = 0;
    /// Holds events back while frozen; releasing resumes delivery in order.
    virtual void SetFrozen(bool frozen) = 0;
    /// Deletes every queued event (of every kind); producers waiting on one are released.
    virtual void ClearEvents() = 0;
};

}  // namespace svc
