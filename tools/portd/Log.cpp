// The port service's log lines.
#include "tools/portd/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace portd {
namespace {

std::mutex g_mutex;
LogSink g_sink;  // guarded by g_mutex

}  // namespace

void Log(std::string_view text) {
    const std::string line = "trw-portd: " + std::string(text);
    std::lock_guard guard(g_mutex);
    if (g_sink) {
        g_sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard guard(g_mutex);
    return std::exchange(g_sink, std::move(sink));
}

}  // namespace portd
