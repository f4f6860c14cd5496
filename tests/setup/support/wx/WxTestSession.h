// wx on a private Xvfb display for the tests of the setup program's views, and screenshots of windows.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/window.h>

namespace setup::testing {

/// Starts Xvfb and wx on it, once per test process (later calls give the first answer). False, with the
/// reason, when no X server can be started.
bool StartGui(std::string* reason);

/// Handles pending events for about that long (windows get drawn).
void PumpEvents(int milliseconds = 300);

/// Saves what the window shows as a PNG: <build>/tests/setup/screenshots/<name>.png (the test's artifact);
/// gives the path, or an empty path when the picture could not be taken.
std::filesystem::path SaveScreenshot(wxWindow& window, const std::string& name);

}  // namespace setup::testing

/// Skips the test, with the reason, when no X server can be started; else wx is running on Xvfb.
#define TRW_REQUIRE_GUI()                                 \
    do {                                                  \
        std::string trwGuiReason;                         \
        if (!::setup::testing::StartGui(&trwGuiReason)) { \
            GTEST_SKIP() << trwGuiReason;                 \
        }                                                 \
    } while (false)
