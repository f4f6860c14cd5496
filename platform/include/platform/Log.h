// Diagnostics of the platform layer: operating system failures are logged once, with call, errno and path.
#pragma once

#include <string_view>

namespace platform {

/// Writes one line to standard error: "<call>(<path>): <strerror(err)> [errno <err>]".
/// Thread-safe. Used by the POSIX implementations where an operating system call fails.
void LogOsError(std::string_view call, int err, std::string_view path = {});

/// Writes one free-form diagnostic line to standard error (thread-safe).
void LogMessage(std::string_view text);

/// Where the lines go instead of standard error, for a program that reports failures in its own words;
/// none (nullptr) sends them to standard error again. The sink is called under the log's lock.
using LogSink = void (*)(std::string_view line);
void SetLogSink(LogSink sink);

}  // namespace platform
