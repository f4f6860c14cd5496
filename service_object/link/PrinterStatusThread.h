// The printer link's status thread: a worker thread whose body is the link's status loop.
#pragma once

#include <functional>
#include <utility>

#include "service_object/base/OPOSThread.h"

namespace svc {

/// The status thread of the printer link. The done event of its signals is set after each status delivery
/// to a receiver (auto-reset); WaitStatusDelivered waits on it. Started and stopped by the link only, under
/// the link's thread lock.
class CPrinterStatusThread : public COPOSThread {
public:
    /// Starts the status loop; false when a thread already runs or cannot be created. The body captures
    /// only shared state (the link's shared part and the signals), never the thread object.
    bool Start(std::function<platform::DWORD()> body) { return StartThread(std::move(body)); }
};

}  // namespace svc
