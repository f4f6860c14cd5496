// The program's icon (icon 128), drawn at the size asked for.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace setup {

wxBitmap ProgramBitmap(int size);
/// The icon at 16 and 32 pixels (small and big window icon).
wxIconBundle ProgramIcons();

}  // namespace setup
