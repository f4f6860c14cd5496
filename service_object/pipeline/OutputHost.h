// What the output pipeline needs of the printer service object: its properties, as the pipeline reads and
// writes them.
#pragma once

#include <memory>
#include <string>

#include "service_object/pipeline/PrinterState.h"

namespace svc {

/// The printer service object's properties as the output pipeline uses them. Implemented by the service
/// object (core), which owns the pipeline. Called on the Control Object's thread and on the output worker;
/// every call is short and takes no lock the pipeline holds.
class IOutputHost {
public:
    virtual ~IOutputHost() = default;

    /// A snapshot of the properties as they are now.
    virtual std::unique_ptr<CPrinterState> MakeSnapshot() const = 0;
    /// AsyncMode is on.
    virtual bool IsAsyncMode() const = 0;
    /// The printer is Claimed and DeviceEnabled (read without a lock).
    virtual bool CanOutput() const = 0;
    /// The printer has the station (1, 2 or 4).
    virtual bool HasStation(long station) const = 0;
    /// The station check: 0 when the station can print, else the ResultCodeExtended (108 off or offline,
    /// 201 cover open, 202 to 204 paper empty).
    virtual long CheckStation(long station) const = 0;
    /// The State property.
    virtual void SetOutputState(long state) = 0;
    /// The OutputID property.
    virtual void SetOutputId(long id) = 0;
    /// ResultCode and ResultCodeExtended together; answers code.
    virtual long SetResult(long code, long extended) = 0;
    /// ErrorLevel, ErrorStation and ErrorString around an ErrorEvent (station and text are left alone when
    /// the level is PTR_EL_NONE).
    virtual void SetErrorProperties(long level, long station, const std::u16string& text) = 0;
    /// Reads FlagWhenIdle and clears it; true when it was set.
    virtual bool TakeFlagWhenIdle() = 0;
    /// Disabling, releasing or closing has asked the transfer in progress to stop: a request that failed
    /// to reach the printer now was stopped on purpose.
    virtual bool IsOutputStopping() { return false; }
};

}  // namespace svc
