// Diagnostics of the platform layer: operating system failures are logged once, with call, errno and path.
#pragma once

#include <string_view>

namespace platform {

/// Writes one line to standard error: "<call>(<path>): <strerror(err)> [errno <err>]".
/// Thread-safe. Used by the POSIX implementations where an operating system call fails.
void LogOsError(std::string_view call, int err, std::string_view path = {});

/// Writes one free-form diagnostic line to standard error (thread-safe).
void LogMessage(std::string_view text);

}  // namespace platform
