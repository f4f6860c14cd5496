// The process-wide factory behind CreateSerialDevice: termios devices unless a test installs its own.
#include <mutex>
#include <utility>

#include "platform/SerialDevice.h"

namespace platform {
namespace {
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}
// Guarded by FactoryLock(); set by tests, read by every port open.
std::function<std::unique_ptr<SerialDevice>()>& Factory() {
    static std::function<std::unique_ptr<SerialDevice>()> factory;
    return factory;
}
}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice() {
    std::function<std::unique_ptr<SerialDevice>()> factory;
    {
        std::lock_guard<std::mutex> guard(FactoryLock());
        factory = Factory();
    }
    if (factory) {
        return factory();
    }
    return CreatePosixSerialDevice();
}

void SetSerialDeviceFactory(std::function<std::unique_ptr<SerialDevice>()> factory) {
    std::lock_guard<std::mutex> guard(FactoryLock());
    Factory() = std::move(factory);
}

}  // namespace platform
