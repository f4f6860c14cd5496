// The raster encoder: stripes, slices, offsets, the two transfer modes and the direct mode's column
// compression.
#include "service_object/model/CorvPrinterBitmap.h"

#include <algorithm>
#include <cstdlib>

#include "service_object/base/Opos.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

// Encodes a dot image as command bytes and sends nothing itself. PrintImage puts the model's
// framing around the writes of SendRaster, which cuts the image into pages one line wide and each
// page into stripes. StripeData packs a stripe into three bytes per column; the stripe then goes
// out whole behind leading spaces, or through SendCompressed, which jumps over blank columns.
// Nothing is remembered between calls, so the same image and settings give the same writes, which
// a transfer resumed by byte count depends on.
void PutWord(CCorvPrinterBitmap::Bytes& out, long value) {
    // Low byte first: 576 is 0x0240 and goes out as 40 02. Higher bits are dropped, so the value
    // must fit in 16 bits.
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

long CCorvPrinterBitmap::OffsetDots(long alignment, long freeDots) {
    if (freeDots <= 0) return 0;
    switch (alignment) {
        case PTR_BM_LEFT:
            return 0;
        case PTR_BM_CENTER:
            return freeDots / 2;
        case PTR_BM_RIGHT:
            return freeDots;
        default:
            // Any other value is itself the distance: the sign is dropped and the free space is
            // the limit, so -40 with 30 dots free gives 30.
            return std::min(std::labs(alignment), freeDots);
    }
}

long CCorvPrinterBitmap::OffsetSpaces(long offsetDots) const {
    if (m_settings.charWidthDots <= 0 || offsetDots <= 0) return 0;
    // Rounds down to whole characters: 100 dots at 12 per character is 8 spaces, or 96 dots.
    long spaces = offsetDots / m_settings.charWidthDots;
    if (m_settings.degrees == 90 || m_settings.degrees == 270) {
        // Characters can be wider in turned printing.
        spaces = static_cast<long>(static_cast<double>(spaces) * m_settings.model->turnedSpaceScale);
    }
    return std::min(spaces, kMaxOffsetSpaces);
}

void CCorvPrinterBitmap::StripeData(const CRasterImage& image, int page, int stripe, long lineWidthDots,
                                    long columns, Bytes& data) {
    // The zeros matter: the loop only sets bits, and columns or rows outside the image stay blank
    // because nothing touches them.
    data.assign(static_cast<std::size_t>(columns) * 3, 0);
    const long firstX = static_cast<long>(page) * lineWidthDots;
    // On the last page only the rest of the image counts: 700 dots on a line of 576 leave 124 for
    // page 1.
    const long inside = std::clamp<long>(image.Width() - firstX, 0, columns);
    const int firstY = stripe * kStripeDots;
    const int rows = std::min(kStripeDots, image.Height() - firstY);
    const std::uint8_t* dots = image.Dots().data();
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* line =
            dots + static_cast<std::size_t>(firstY + r) * static_cast<std::size_t>(image.Width()) + firstX;
        // The top row is the highest bit of a column's first byte; row 10 falls in the second byte
        // as 0x20. More than 24 rows would run into the next column.
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (r & 7));
        std::uint8_t* column = data.data() + (r >> 3);
        for (long c = 0; c < inside; ++c) {
            column[c * 3] |= static_cast<std::uint8_t>(bit * line[c]);  // dots are 0 or 1: no branch
        }
    }
}

CCorvPrinterBitmap::Bytes CCorvPrinterBitmap::SendCompressed(const Bytes& data, std::uint8_t stripeMode) {
    Bytes out;
    const std::size_t columns = data.size() / 3;
    std::size_t sentUpTo = 0;  // columns before this one are sent or skipped
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    auto sendColumns = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        out.insert(out.end(), {0x1B, 0x2A, stripeMode});
        PutWord(out, static_cast<long>(to - from));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(from * 3),
                   data.begin() + static_cast<std::ptrdiff_t>(to * 3));
    };
    auto position = [&](std::size_t number) {  // a 1-based column number
        out.insert(out.end(), {0x1B, 0x24});
        PutWord(out, static_cast<long>(std::min<std::size_t>(number, kMaxColumnPosition)));
    };
    for (std::size_t i = 0; i < columns; ++i) {
        const bool empty = data[i * 3] == 0 && data[i * 3 + 1] == 0 && data[i * 3 + 2] == 0;
        if (empty) {
            if (runLength++ == 0) runStart = i;
            continue;
        }
        // A jump costs 9 bytes, 4 for the position and 5 for the next data header, as much as
        // three blank columns; shorter runs are therefore sent as data. With dots in columns 0 to
        // 4 and again from 10, columns 0 to 4 are sent, then position 11. Blank columns at the
        // very start send nothing before the jump.
        if (runLength >= 3) {
            sendColumns(sentUpTo, runStart);
            position(i + 1);
            sentUpTo = i;
        }
        runLength = 0;
    }
    // runLength still holds the blank columns at the end, which are left out. A wholly blank
    // stripe has last = 0 and yields only the command for position 1.
    const std::size_t last = columns - runLength;
    sendColumns(sentUpTo, last);
    position(last + 1);
    return out;
}

CCorvPrinterBitmap::Writes CCorvPrinterBitmap::SendRaster(const CRasterImage& image) const {
    Writes writes;
    const long lineWidth = m_settings.lineWidthDots;
    // Also protects the divisions by the line width below; the caller gets an empty list.
    if (lineWidth <= 0 || image.Width() <= 0 || image.Height() <= 0) return writes;
    // Rounds the line up to a multiple of kStripeDots, so the columns sent can be a few more than
    // the line has.
    const long blocks = (lineWidth + kStripeDots - 1) / kStripeDots;
    const long columns = blocks * kStripeDots;
    const int stripes = (image.Height() + kStripeDots - 1) / kStripeDots;
    // Rounds up: 1200 dots on a line of 576 need 3 pages. An image of several pages has no free
    // space to align in, so its offset is 0.
    const int pages = static_cast<int>((image.Width() + lineWidth - 1) / lineWidth);
    const long offset = pages == 1 ? OffsetDots(m_settings.alignment, lineWidth - image.Width()) : 0;
    const long spaces = OffsetSpaces(offset);
    const CPrinterModelInfo& model = *m_settings.model;
    const auto stripeMode = static_cast<std::uint8_t>(model.rasterStripeMode);
    // Compressed stripes use positions counted from column 1 and have no place for an offset. The
    // test is on the dots, so an offset too small for one space also takes the whole-stripe form.
    const bool direct = model.rasterDirectMode && offset == 0;
    if (model.rasterDirectMode && !direct) writes.push_back({0x0A});

    Bytes data;
    for (int page = 0; page < pages; ++page) {
        for (int stripe = 0; stripe < stripes; ++stripe) {
            StripeData(image, page, stripe, lineWidth, columns, data);
            Bytes write;
            if (direct) {
                write = SendCompressed(data, stripeMode);
                write.insert(write.end(), {0x1B, 0x4A, 0x16});
            } else {
                // The 5 bytes are the stripe command with its column count, the 3 the command that
                // ends the stripe.
                write.reserve(static_cast<std::size_t>(spaces) + 5 + data.size() + 3);
                write.assign(static_cast<std::size_t>(spaces), 0x20);
                write.insert(write.end(), {0x1B, 0x2A, stripeMode});
                PutWord(write, columns);
                write.insert(write.end(), data.begin(), data.end());
                write.insert(write.end(), {0x1B, 0x4A, 0x00});
            }
            writes.push_back(std::move(write));
        }
    }
    return writes;
}

CCorvPrinterBitmap::Writes CCorvPrinterBitmap::PrintImage(const CRasterImage& image) const {
    const CPrinterModelInfo& model = *m_settings.model;
    const CPrinterCommandSet commands(model, m_settings.codePage);
    const bool framed = model.dialect->framesRaster;
    // Framing wins: a model whose dialect frames raster data never gets the upside-down pair.
    const bool upsideDown = !framed && model.rotatesText && m_settings.degrees == 180;
    Writes writes;
    Bytes framing;
    if (framed) {
        commands.ModePrefix(framing);
        writes.push_back(framing);
    } else if (upsideDown) {
        commands.UpsideDown(framing, false);
        writes.push_back(framing);
    }
    Writes stripes = SendRaster(image);
    writes.insert(writes.end(), std::make_move_iterator(stripes.begin()),
                  std::make_move_iterator(stripes.end()));
    // push_back copied the opening bytes, so the buffer can serve for the closing ones. Opening
    // and closing must stay paired under the same conditions.
    framing.clear();
    if (upsideDown) {
        commands.UpsideDown(framing, true);
        writes.push_back(framing);
    } else if (framed) {
        commands.ModeTrailer(framing);
        writes.push_back(framing);
    }
    return writes;
}

}  // namespace svc
