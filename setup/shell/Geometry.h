// Rectangles in pixels, as the presenters compute page placement.
#pragma once

namespace setup {

/// A rectangle by its edges; right and bottom are outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

}  // namespace setup
