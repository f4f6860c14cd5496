// A private X server for tests that show windows: Xvfb on a display number it picks itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace setup::testing {

/// Starts Xvfb on a free display and stops it (by its process id) on destruction. Tests that need a display
/// skip, with Reason() as the message, when it cannot start.
class CXvfbDisplay {
public:
    CXvfbDisplay() = default;
    ~CXvfbDisplay();
    CXvfbDisplay(const CXvfbDisplay&) = delete;
    CXvfbDisplay& operator=(const CXvfbDisplay&) = delete;

    /// Starts the server with one screen of that size (24-bit colour); waits up to 10 s for it to be ready.
    bool Start(int width = 1280, int height = 1024);
    void Stop();

    /// The display name (":12"); empty before a successful Start.
    const std::string& Display() const { return m_display; }
    /// Why Start failed.
    const std::string& Reason() const { return m_reason; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_reason;
};

}  // namespace setup::testing
