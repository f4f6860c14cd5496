// The port service's log: one line an event, to standard error (the journal, under systemd) or a test's sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace portd {

/// Writes "trw-portd: <text>" as one line. Thread-safe.
void Log(std::string_view text);

/// Sends the lines to sink instead of standard error (an empty sink restores it); answers the previous sink.
using LogSink = std::function<void(const std::string&)>;
LogSink SetLogSink(LogSink sink);

}  // namespace portd
