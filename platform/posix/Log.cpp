// Diagnostic lines of the platform layer, on standard error.
#include "platform/Log.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void LogOsError(std::string_view call, int err, std::string_view path) {
    std::string line(call);
    if (!path.empty()) {
        line += "(";
        line += path;
        line += ")";
    }
    line += ": ";
    line += std::strerror(err);
    line += " [errno " + std::to_string(err) + "]";
    LogMessage(line);
}

void LogMessage(std::string_view text) {
    std::lock_guard<std::mutex> guard(LogLock());
    std::fprintf(stderr, "trw: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace platform
