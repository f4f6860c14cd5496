// Image preparation for the printer: a picture turned, scaled and dithered to black and white dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Picture.h"

namespace svc {

/// A prepared image: the picture after rotation, scaling and dithering, one byte a dot (1 black, 0 white),
/// rows from the top. Plain data: no printer, no file.
class CRasterImage {
public:
    /// The dithering mode of printing: error diffusion (the only mode there is).
    static constexpr int kDitherErrorDiffusion = 1;

    /// Outcomes of Prepare.
    static constexpr int kPrepared = 1;
    /// The scaled size is empty (a percentage that leaves no dot).
    static constexpr int kPrepareEmpty = -1;
    /// The scaled size is beyond the picture limits.
    static constexpr int kPrepareTooLarge = -3;

    explicit CRasterImage(int ditherMode = kDitherErrorDiffusion) : m_ditherMode(ditherMode) {}

    /// Turns the picture by degrees (counter-clockwise: 270 is a quarter turn to the right) about its centre,
    /// scales it by the two percentages (area averaging) and dithers it. The size is checked against the
    /// picture limits before any pixel memory is taken. Answers kPrepared or a failure code above.
    int Prepare(const platform::Picture& picture, long horizontalPercent, long verticalPercent, int degrees);

    /// The size of a picture scaled by a percentage (truncated), or -1 when it is beyond the side limit.
    static std::int64_t ScaledSize(std::int64_t size, long percent);

    // The steps, each usable on its own (tests and the renderer's comparison use them).
    /// The picture turned by degrees about its centre. Quarter turns are exact (the sides swap for 90 and
    /// 270); any other angle turns within the bounding box of the turned picture and fills the dots that no
    /// source pixel covers with white.
    static platform::Picture Rotate(const platform::Picture& picture, int degrees);
    /// The picture resampled to width x height by area averaging: each new pixel is the mean of the source
    /// pixels under it, each weighted by the share of its area that the new pixel covers, per colour
    /// channel, in exact integer arithmetic rounded half up. The same size returns the picture unchanged.
    static platform::Picture Scale(const platform::Picture& picture, int width, int height);
    /// Error diffusion of colour pixels (0x00BBGGRR) to dots, integer for integer as the printer's dithering
    /// does it: grey = (B + 4G + 2R) / 7, threshold 128, the error split between the next pixel on the row
    /// and the row below. Answers one byte a pixel, 1 black.
    static std::vector<std::uint8_t> DitherErrorDiffusion(const platform::Picture& picture);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int DitherMode() const { return m_ditherMode; }
    bool IsBlack(int x, int y) const {
        return m_dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                      static_cast<std::size_t>(x)] != 0;
    }
    /// The prepared dots, width x height, rows from the top, 1 black.
    const std::vector<std::uint8_t>& Dots() const { return m_dots; }

    /// Takes dots prepared elsewhere (tests of the raster encoder); dots.size() must be width x height.
    void SetDots(int width, int height, std::vector<std::uint8_t> dots);

private:
    int m_ditherMode;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_dots;
};

}  // namespace svc
