// Diagnostic lines of the platform layer, on standard error.
#include "platform/Log.h"

#include <algorithm>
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
LogSink g_sink = nullptr;  // guarded by LogLock

constexpr std::size_t kMaxPathBytes = 256;   // of a path quoted in a line
constexpr std::size_t kMaxLineBytes = 2048;  // of a whole line
}  // namespace

std::string LogQuote(std::string_view text, std::size_t maxBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 16);
    std::size_t i = 0;
    for (; i < text.size() && out.size() < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

void LogOsError(std::string_view call, int err, std::string_view path) {
    std::string line(call);
    if (!path.empty()) {
        line += "(";
        line += LogQuote(path, kMaxPathBytes);
        line += ")";
    }
    line += ": ";
    line += std::strerror(err);
    line += " [errno " + std::to_string(err) + "]";
    LogMessage(line);
}

void LogMessage(std::string_view text) {
    // One line, whatever the text quotes from outside: control characters escaped, the length bounded.
    const std::string line = LogQuote(text, kMaxLineBytes);
    std::lock_guard<std::mutex> guard(LogLock());
    if (g_sink != nullptr) {
        g_sink(line);
        return;
    }
    std::fprintf(stderr, "trw: %s\n", line.c_str());
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> guard(LogLock());
    g_sink = sink;
}

}  // namespace platform
