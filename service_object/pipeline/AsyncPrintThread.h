// The asynchronous output thread of the printer service object.
#pragma once

#include "service_object/base/OPOSThread.h"

namespace svc {

/// The output worker, started at OpenService and stopped at Close.
///
/// For now its body only waits until it is stopped: the operation queue and the execution of queued
/// requests join it together with the output pipeline.
class CAsyncPrintThread : public COPOSThread {
public:
    CAsyncPrintThread() = default;

    /// Starts the worker body; false when it already runs or cannot start.
    bool Start();
};

}  // namespace svc
