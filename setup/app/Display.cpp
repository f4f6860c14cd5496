// Whether the setup program has a display to open, asked before the toolkit starts.
#include "app/Display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace setup {

// Tries X first by really opening and closing a connection, then falls back to checking that the
// Wayland socket file exists, without connecting to it.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    if (x != nullptr && *x != '\0') {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        std::filesystem::path socket = wayland;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // A relative name such as wayland-0 is looked up under XDG_RUNTIME_DIR; an absolute path
        // stands as given.
        if (socket.is_relative() && runtime != nullptr) {
            socket = std::filesystem::path(runtime) / socket;
        }
        std::error_code error;
        return std::filesystem::is_socket(socket, error);
    }
    return false;
}

}  // namespace setup
