// The asynchronous output thread of the printer service object.
#include "service_object/pipeline/AsyncPrintThread.h"

namespace svc {

bool CAsyncPrintThread::Start() {
    // The body holds only the shared signals, so a body abandoned at Stop never touches this object.
    std::shared_ptr<Signals> signals = GetSignals();
    return StartThread([signals]() -> platform::DWORD {
        const platform::HANDLE handles[2] = {signals->wake, signals->stop};
        while (!signals->StopRequested()) {
            platform::WaitForMultipleObjects(2, handles, false, platform::INFINITE);
        }
        return 0;
    });
}

}  // namespace svc
