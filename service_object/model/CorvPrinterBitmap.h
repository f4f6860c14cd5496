// The raster encoder: a prepared image as the printer's bit-image stripes, in both command dialects.
#pragma once

#include <cstdint>
#include <vector>

#include "service_object/model/RasterImage.h"

namespace svc {

/// Turns a prepared image into the writes that print it. Plain code: the caller sends the writes, in order,
/// through the printer link under the command lock.
class CCorvPrinterBitmap {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Writes = std::vector<Bytes>;

    /// Stripes are 24 dots high; a stripe's columns are three bytes, top dot in the high bit.
    static constexpr int kStripeDots = 24;
    /// The largest column number the direct mode's position command takes.
    static constexpr int kMaxColumnPosition = 640;
    /// At most this many spaces move a stripe to its offset.
    static constexpr long kMaxOffsetSpaces = 256;

    struct Settings {
        int model = 1;           ///< 0 KT5500 (direct mode, framing), 1 VX6300TH (buffered mode)
        int codePage = 437;      ///< for the KT5500's closing mode command
        long lineWidthDots = 0;  ///< RecLineWidth in dots: the paper's printable width
        long charWidthDots = 0;  ///< the width of one character in dots (RecLineWidth / RecLineChars)
        long alignment = -1;     ///< PTR_BM_LEFT -1, PTR_BM_CENTER -2, PTR_BM_RIGHT -3, or a dot offset
        int degrees = 0;         ///< the image's rotation: 0, 90, 180 or 270
    };

    explicit CCorvPrinterBitmap(const Settings& settings) : m_settings(settings) {}

    /// Everything that prints the image: the KT5500's mode framing or, on the VX6300TH with 180 degrees,
    /// upside-down printing turned off around the stripes (the image is already turned), and the stripes.
    Writes PrintImage(const CRasterImage& image) const;

    /// The stripes alone: an image wider than the paper prints in slices of lineWidthDots columns, one
    /// after the other; a narrower one is moved to its alignment with spaces. Buffered mode (VX6300TH, or
    /// the KT5500 with an offset): one write per stripe with the spaces, the bit-image header, the data and
    /// a feed of 0. Direct mode (the KT5500 without an offset): each stripe compressed, then a feed of 22.
    Writes SendRaster(const CRasterImage& image) const;

    /// The offset of a narrower image in dots, from the alignment and the paper's free width.
    static long OffsetDots(long alignment, long freeDots);
    /// The number of spaces that make the offset (the VX6300TH turned by 90 or 270 degrees has wider
    /// spaces: 4/7 of the count), at most kMaxOffsetSpaces.
    long OffsetSpaces(long offsetDots) const;

    /// One stripe's data (columns x 3 bytes) compressed for the KT5500's direct mode: a run of three or more
    /// empty columns is skipped with a position command (1B 24, the 1-based column number after the run, at
    /// most 640); the columns between are sent as bit images (1B 2A 21 n). Trailing empty columns are
    /// dropped; the last position command names the column after the last one sent.
    static Bytes SendCompressed(const Bytes& data);

    /// The stripe data of stripe `stripe` of slice `page`: `columns` columns of 3 bytes, a bit set for each
    /// black dot inside the image.
    static void StripeData(const CRasterImage& image, int page, int stripe, long lineWidthDots, long columns,
                           Bytes& data);

private:
    Settings m_settings;
};

}  // namespace svc
