// Diagnostic lines of the platform layer, on standard error.
#include "platform/Log.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {
// Formats failed system calls and sends diagnostic lines to an installed sink or, with none, to
// standard error; one non-recursive mutex guards the sink and stays held while it runs, so a sink
// must not log or call SetLogSink itself.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}
LogSink g_sink = nullptr;  // guarded by LogLock
}  // namespace

// Gives lines such as "open(/tmp/a): No such file or directory [errno 2]".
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
    if (g_sink != nullptr) {
        g_sink(text);
        return;
    }
    std::fprintf(stderr, "trw: %.*s\n", static_cast<int>(text.size()), text.data());
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> guard(LogLock());
    g_sink = sink;
}

}  // namespace platform
