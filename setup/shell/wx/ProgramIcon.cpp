// The program's icon (icon 128): a receipt printer with a receipt coming out, drawn at the size asked for.
#include "shell/wx/ProgramIcon.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace setup {

wxBitmap ProgramBitmap(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    // Every pixel starts fully transparent, so what is not drawn on stays clear around the
    // printer.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            image.SetAlpha(x, y, 0);
        }
    }
    wxBitmap bitmap(image);
    {
        wxMemoryDC dc(bitmap);
        // Shapes are given on a 16 x 16 grid. At size 32 a unit is 2 pixels, so the receipt box
        // lies at (8, 2) and is 16 x 14; sides that round down to 0 are drawn 1 pixel long.
        const double u = size / 16.0;
        auto box = [&](double x, double y, double w, double h, const wxColour& fill) {
            dc.SetBrush(wxBrush(fill));
            dc.DrawRectangle(static_cast<int>(x * u), static_cast<int>(y * u),
                             std::max(1, static_cast<int>(w * u)), std::max(1, static_cast<int>(h * u)));
        };
        dc.SetPen(wxPen(wxColour(40, 40, 48)));
        box(4, 1, 8, 7, wxColour(255, 255, 255));     // receipt
        // Drawn after the receipt, which reaches down to 8, so the body from 6 covers its lower
        // end.
        box(1, 6, 14, 8, wxColour(70, 90, 130));      // printer body
        box(3, 7, 10, 2, wxColour(20, 24, 32));       // paper slot
        box(11, 11, 2, 1.5, wxColour(90, 210, 110));  // power lamp
        dc.SetPen(wxPen(wxColour(120, 120, 120)));
        for (int line = 0; line < 2; ++line) {
            const int y = static_cast<int>((3 + line * 2) * u);
            dc.DrawLine(static_cast<int>(5 * u), y, static_cast<int>(11 * u), y);
        }
        // The bitmap has to be released from the device context before it is handed on.
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap;
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    // Each size is drawn afresh, not scaled from another.
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace setup
