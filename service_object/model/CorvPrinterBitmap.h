// The raster encoder: a prepared image as the printer's bit-image stripes, as the printer model's row says.
#pragma once

#include <cstdint>
#include <vector>

#include "service_object/model/RasterImage.h"
#include "service_object/translation/PrinterModelTable.h"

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
        /// The printer model's row: stripe mode, direct mode, framing, turned spaces (never null).
        const CPrinterModelInfo* model = &PrinterModelInfo(1);
        int codePage = 437;      ///< for the closing mode command of a framed image
        long lineWidthDots = 0;  ///< RecLineWidth in dots: the paper's printable width
        long charWidthDots = 0;  ///< the width of one character in dots (RecLineWidth / RecLineChars)
        long alignment = -1;     ///< PTR_BM_LEFT -1, PTR_BM_CENTER -2, PTR_BM_RIGHT -3, or a dot offset
        int degrees = 0;         ///< the image's rotation: 0, 90, 180 or 270
    };

    explicit CCorvPrinterBitmap(const Settings& settings) : m_settings(settings) {}

    /// Everything that prints the image: the mode frame where the dialect frames images (KT5500) or, on a
    /// printer that turns text (VX6300TH) with 180 degrees, upside-down printing turned off around the
    /// stripes (the image is already turned), and the stripes.
    Writes PrintImage(const CRasterImage& image) const;

    /// The stripes alone: an image wider than the paper prints in slices of lineWidthDots columns, one
    /// after the other; a narrower one is moved to its alignment with spaces. Buffered mode (a model without
    /// the direct mode, or with an offset): one write per stripe with the spaces, the bit-image header (the
    /// row's stripe mode), the data and a feed of 0. Direct mode (a model with it, without an offset: the
    /// KT5500): each stripe compressed, then a feed of 22.
    Writes SendRaster(const CRasterImage& image) const;

    /// The offset of a narrower image in dots, from the alignment and the paper's free width.
    static long OffsetDots(long alignment, long freeDots);
    /// The number of spaces that make the offset (turned by 90 or 270 degrees, times the row's turned space
    /// scale: 4/7 on the VX6300TH, whose spaces are wider then), at most kMaxOffsetSpaces.
    long OffsetSpaces(long offsetDots) const;

    /// One stripe's data (columns x 3 bytes) compressed for the direct mode: a run of three or more empty
    /// columns is skipped with a position command (1B 24, the 1-based column number after the run, at most
    /// 640); the columns between are sent as bit images (1B 2A stripeMode n). Trailing empty columns are
    /// dropped; the last position command names the column after the last one sent.
    static Bytes SendCompressed(const Bytes& data, std::uint8_t stripeMode);

    /// The stripe data of stripe `stripe` of slice `page`: `columns` columns of 3 bytes, a bit set for each
    /// black dot inside the image.
    static void StripeData(const CRasterImage& image, int page, int stripe, long lineWidthDots, long columns,
                           Bytes& data);

private:
    Settings m_settings;
};

}  // namespace svc
