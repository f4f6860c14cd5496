// Whether the setup program has a display to open, asked before the toolkit starts.
#pragma once

namespace setup {

/// True when a display the toolkit can open is there: the X server of DISPLAY answers, or the Wayland socket
/// of WAYLAND_DISPLAY exists. GTK checks no earlier than the first window it makes and then ends the
/// process with a trap, so the program asks first.
bool HasDisplay();

}  // namespace setup
