// Diagnostics of the platform layer: operating system failures are logged once, with call, errno and path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Text from outside (a path, a name) made fit for one log line: control characters escaped (\n, \r, \t,
/// \xNN), cut after about maxBytes with "... (<size> bytes)" added.
std::string LogQuote(std::string_view text, std::size_t maxBytes);

/// Writes one line to standard error: "<call>(<path>): <strerror(err)> [errno <err>]", the path quoted with
/// LogQuote and cut to 256 bytes.
/// Thread-safe. Used by the POSIX implementations where an operating system call fails.
void LogOsError(std::string_view call, int err, std::string_view path = {});

/// Writes one free-form diagnostic line to standard error (thread-safe): always one line, control characters
/// escaped and cut to 2 KiB as LogQuote does.
void LogMessage(std::string_view text);

/// Where the lines go instead of standard error, for a program that reports failures in its own words;
/// none (nullptr) sends them to standard error again. The sink is called under the log's lock.
using LogSink = void (*)(std::string_view line);
void SetLogSink(LogSink sink);

}  // namespace platform
