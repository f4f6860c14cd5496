// What the output worker needs of the printer service object: state, station checks, execution, events.
#pragma once

#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrintOperation.h"

namespace svc {

/// The printer service object as the output worker sees it. Called on the worker thread; the
/// implementation must not hold a lock of its own across the waits of ReportStationError.
class IOperationExecutor {
public:
    virtual ~IOperationExecutor() = default;

    /// The printer is Claimed and DeviceEnabled (read without a lock).
    virtual bool CanOutput() const = 0;
    /// The station check for a request's station: 0 when it can print, else the ResultCodeExtended
    /// (108 off or offline, 201 cover open, 202 to 204 paper empty).
    virtual long CheckOutputStation(long station) const = 0;
    /// Executes the request through the printer model; nullptr means success.
    virtual PrintResultsPtr Execute(CPrintOperation& operation) = 0;
    /// The ResultCodeExtended to report when a failed execution means the printer could not take the
    /// request (station not ready, link lost), so that it is kept and retried; 0 for any other failure.
    virtual long DeviceErrorOf(const CPrintResults& results, long station) const = 0;
    /// The State property (OPOS_S_BUSY while a request is handled, OPOS_S_IDLE after).
    virtual void SetOutputState(long state) = 0;
    /// Sets the error properties, raises the ErrorEvent (114, extended, OPOS_EL_OUTPUT) and waits until the
    /// application answered it or it was dropped; answers the response (extended when unchanged).
    virtual long ReportStationError(long station, long extended) = 0;
    /// Raises the OutputCompleteEvent of a request (does not wait).
    virtual void ReportOutputComplete(long outputId) = 0;
    /// ClearOutput after the application answered OPOS_ER_CLEAR.
    virtual void ClearAfterError() = 0;
    /// The queue ran empty: FlagWhenIdle handling.
    virtual void ReportIdle() = 0;
};

}  // namespace svc
