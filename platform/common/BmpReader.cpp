// Our BMP reader: the file header, the info header of any version, the colour table and the pixel rows.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "platform/Picture.h"

namespace platform {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;  // the first with the three colour masks inside
constexpr std::uint32_t kLargestHeaderSize = 1024;

std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint32_t Colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

/// One colour mask of a bit-field image: where the channel sits and how to bring it to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // the largest value after the shift

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;  // a mask with gaps still reads within 0..max
    }
    std::uint32_t Read(std::uint32_t value) const {
        if (max == 0) return 0;
        const std::uint32_t v = (value & mask) >> shift;
        return static_cast<std::uint32_t>((std::uint64_t{v} * 255 + max / 2) / max);
    }
};

}  // namespace

bool IsPictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kPictureMaxSide && height <= kPictureMaxSide &&
           width * height <= kPictureMaxPixels;
}

namespace {

/// What the file and info headers say.
struct BmpHeader {
    std::uint32_t offBits = 0;
    std::uint32_t headerSize = 0;
    bool core = false;  // the 12-byte header of the first version
    std::int64_t width = 0;
    std::int64_t height = 0;  // positive; topDown keeps the sign
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t clrUsed = 0;
};

/// The colours of the pixels: the table of an indexed image, the channels of a 16- or 32-bit one.
struct BmpColours {
    std::array<std::uint32_t, 256> table{};  // entries past the file's table stay black
    std::array<std::uint32_t, 3> masks{};
    std::size_t tableEnd = 0;  // where the colour table (or the masks after the header) ends
};

PictureStatus ReadHeader(std::span<const std::uint8_t> b, BmpHeader& h) {
    if (b.size() < kFileHeaderSize + 4 || b[0] != 'B' || b[1] != 'M') return PictureStatus::BadFormat;
    h.offBits = U32(b, 10);
    h.headerSize = U32(b, 14);
    h.core = h.headerSize == kCoreHeaderSize;
    if (!h.core && (h.headerSize < kInfoHeaderSize || h.headerSize > kLargestHeaderSize))
        return PictureStatus::BadFormat;
    if (b.size() < kFileHeaderSize + h.headerSize) return PictureStatus::BadFormat;

    std::uint32_t planes = 0;
    if (h.core) {
        h.width = U16(b, 18);
        h.height = U16(b, 20);
        planes = U16(b, 22);
        h.bitCount = U16(b, 24);
    } else {
        h.width = static_cast<std::int32_t>(U32(b, 18));
        h.height = static_cast<std::int32_t>(U32(b, 22));
        planes = U16(b, 26);
        h.bitCount = U16(b, 28);
        h.compression = U32(b, 30);
        h.clrUsed = U32(b, 46);
    }
    h.topDown = h.height < 0;
    h.height = std::abs(h.height);
    if (planes != 1 || h.width <= 0 || h.height == 0) return PictureStatus::BadFormat;
    switch (h.bitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (h.compression != kBiRgb) return PictureStatus::BadFormat;
            break;
        case 16:
        case 32:
            if (h.compression != kBiRgb && h.compression != kBiBitFields) return PictureStatus::BadFormat;
            if (h.core) return PictureStatus::BadFormat;
            break;
        default:
            return PictureStatus::BadFormat;
    }
    if (!IsPictureSizeAllowed(h.width, h.height)) return PictureStatus::TooLarge;
    return PictureStatus::Ok;
}

PictureStatus ReadColours(std::span<const std::uint8_t> b, const BmpHeader& h, BmpColours& c) {
    // The colour masks: inside the header from the second version on, else right after a 40-byte header.
    std::size_t tableStart = kFileHeaderSize + h.headerSize;
    if (h.compression == kBiBitFields) {
        std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        if (h.headerSize < kV2HeaderSize) {
            if (b.size() < tableStart + 12) return PictureStatus::BadFormat;
            tableStart += 12;
        }
        c.masks = {U32(b, at), U32(b, at + 4), U32(b, at + 8)};
    } else if (h.bitCount == 16) {
        c.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (h.bitCount == 32) {
        c.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    }

    // The colour table of an indexed image: biClrUsed entries, or 2 to the power of the depth.
    c.tableEnd = tableStart;
    if (h.bitCount <= 8) {
        const std::uint32_t full = 1u << h.bitCount;
        const std::uint32_t count = h.clrUsed == 0 ? full : h.clrUsed;
        if (count > full) return PictureStatus::BadFormat;
        const std::size_t entrySize = h.core ? 3 : 4;
        c.tableEnd = tableStart + count * entrySize;
        if (c.tableEnd > b.size()) return PictureStatus::BadFormat;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = tableStart + i * entrySize;
            c.table[i] = Colour(b[at + 2], b[at + 1], b[at]);
        }
    }
    return PictureStatus::Ok;
}

/// Turns the pixel rows into colours, one row at a time.
class RowDecoder {
public:
    RowDecoder(const BmpHeader& h, const BmpColours& c)
        : m_bitCount(h.bitCount),
          m_width(h.width),
          m_table(c.table),
          m_red(c.masks[0]),
          m_green(c.masks[1]),
          m_blue(c.masks[2]),
          m_plain32(h.bitCount == 32 && c.masks[0] == 0x00FF0000 && c.masks[1] == 0x0000FF00 &&
                    c.masks[2] == 0xFF) {}

    void Decode(const std::uint8_t* row, std::uint32_t* target) const {
        switch (m_bitCount) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / static_cast<int>(m_bitCount);
                const std::uint32_t indexMask = (1u << m_bitCount) - 1;
                for (std::int64_t x = 0; x < m_width; ++x) {
                    const int slot = static_cast<int>(x % perByte);
                    const int shift = 8 - static_cast<int>(m_bitCount) * (slot + 1);
                    target[x] = m_table[(row[x / perByte] >> shift) & indexMask];
                }
                break;
            }
            case 16:
                for (std::int64_t x = 0; x < m_width; ++x) {
                    const std::uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
                    target[x] = Masked(v);
                }
                break;
            case 24:
                for (std::int64_t x = 0; x < m_width; ++x) {
                    const std::uint8_t* p = row + 3 * x;
                    target[x] = Colour(p[2], p[1], p[0]);
                }
                break;
            case 32:
                for (std::int64_t x = 0; x < m_width; ++x) {
                    const std::uint8_t* p = row + 4 * x;
                    // The fourth byte of a plain 32-bit pixel is not used.
                    target[x] = m_plain32 ? Colour(p[2], p[1], p[0])
                                          : Masked(U32(std::span<const std::uint8_t>(p, 4), 0));
                }
                break;
        }
    }

private:
    std::uint32_t Masked(std::uint32_t v) const {
        return Colour(m_red.Read(v), m_green.Read(v), m_blue.Read(v));
    }

    std::uint32_t m_bitCount;
    std::int64_t m_width;
    const std::array<std::uint32_t, 256>& m_table;
    Channel m_red;
    Channel m_green;
    Channel m_blue;
    bool m_plain32;
};

}  // namespace

PictureStatus DecodeBmp(std::span<const std::uint8_t> b, Picture& out) {
    out = Picture{};
    BmpHeader h;
    PictureStatus status = ReadHeader(b, h);
    if (status != PictureStatus::Ok) return status;
    BmpColours colours;
    status = ReadColours(b, h, colours);
    if (status != PictureStatus::Ok) return status;

    // The pixel rows: at offBits (0 in some writers' files: right after the table), each row padded to four
    // bytes; the last row's padding may be missing.
    const std::size_t pixelStart = h.offBits == 0 ? colours.tableEnd : h.offBits;
    if (pixelStart < colours.tableEnd || pixelStart > b.size()) return PictureStatus::BadFormat;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(h.width) * h.bitCount;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t needed = stride * static_cast<std::uint64_t>(h.height - 1) + (rowBits + 7) / 8;
    if (needed > b.size() - pixelStart) return PictureStatus::BadFormat;

    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.pixels.resize(static_cast<std::size_t>(h.width * h.height));
    const RowDecoder decoder(h, colours);
    for (std::int64_t y = 0; y < h.height; ++y) {
        const std::int64_t sourceRow = h.topDown ? y : h.height - 1 - y;
        decoder.Decode(b.data() + pixelStart + static_cast<std::size_t>(sourceRow) * stride,
                       out.pixels.data() + static_cast<std::size_t>(y * h.width));
    }
    return PictureStatus::Ok;
}

}  // namespace platform
