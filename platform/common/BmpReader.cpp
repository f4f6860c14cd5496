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

PictureStatus DecodeBmp(std::span<const std::uint8_t> b, Picture& out) {
    out = Picture{};
    if (b.size() < kFileHeaderSize + 4 || b[0] != 'B' || b[1] != 'M') return PictureStatus::BadFormat;
    const std::uint32_t offBits = U32(b, 10);
    const std::uint32_t headerSize = U32(b, 14);
    const bool core = headerSize == kCoreHeaderSize;
    if (!core && (headerSize < kInfoHeaderSize || headerSize > kLargestHeaderSize))
        return PictureStatus::BadFormat;
    if (b.size() < kFileHeaderSize + headerSize) return PictureStatus::BadFormat;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t clrUsed = 0;
    if (core) {
        width = U16(b, 18);
        height = U16(b, 20);
        planes = U16(b, 22);
        bitCount = U16(b, 24);
    } else {
        width = static_cast<std::int32_t>(U32(b, 18));
        height = static_cast<std::int32_t>(U32(b, 22));
        planes = U16(b, 26);
        bitCount = U16(b, 28);
        compression = U32(b, 30);
        clrUsed = U32(b, 46);
    }
    const bool topDown = height < 0;
    height = std::abs(height);
    if (planes != 1 || width <= 0 || height == 0) return PictureStatus::BadFormat;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (compression != kBiRgb) return PictureStatus::BadFormat;
            break;
        case 16:
        case 32:
            if (compression != kBiRgb && compression != kBiBitFields) return PictureStatus::BadFormat;
            if (core) return PictureStatus::BadFormat;
            break;
        default:
            return PictureStatus::BadFormat;
    }
    if (!IsPictureSizeAllowed(width, height)) return PictureStatus::TooLarge;

    // The colour masks: inside the header from the second version on, else right after a 40-byte header.
    std::size_t tableStart = kFileHeaderSize + headerSize;
    std::array<std::uint32_t, 3> masks{};
    if (compression == kBiBitFields) {
        std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        if (headerSize < kV2HeaderSize) {
            if (b.size() < tableStart + 12) return PictureStatus::BadFormat;
            tableStart += 12;
        }
        masks = {U32(b, at), U32(b, at + 4), U32(b, at + 8)};
    } else if (bitCount == 16) {
        masks = {0x7C00, 0x03E0, 0x001F};
    } else if (bitCount == 32) {
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    }

    // The colour table of an indexed image: biClrUsed entries, or 2 to the power of the depth.
    std::array<std::uint32_t, 256> table{};  // entries past the file's table stay black
    std::size_t tableEnd = tableStart;
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        const std::uint32_t count = clrUsed == 0 ? full : clrUsed;
        if (count > full) return PictureStatus::BadFormat;
        const std::size_t entrySize = core ? 3 : 4;
        tableEnd = tableStart + count * entrySize;
        if (tableEnd > b.size()) return PictureStatus::BadFormat;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = tableStart + i * entrySize;
            table[i] = Colour(b[at + 2], b[at + 1], b[at]);
        }
    }

    // The pixel rows: at offBits (0 in some writers' files: right after the table), each row padded to four
    // bytes; the last row's padding may be missing.
    const std::size_t pixelStart = offBits == 0 ? tableEnd : offBits;
    if (pixelStart < tableEnd || pixelStart > b.size()) return PictureStatus::BadFormat;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bitCount;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t needed = stride * static_cast<std::uint64_t>(height - 1) + (rowBits + 7) / 8;
    if (needed > b.size() - pixelStart) return PictureStatus::BadFormat;

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width * height));
    const Channel red(masks[0]);
    const Channel green(masks[1]);
    const Channel blue(masks[2]);
    const bool plain32 =
        bitCount == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0xFF;

    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t sourceRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = b.data() + pixelStart + static_cast<std::size_t>(sourceRow) * stride;
        std::uint32_t* target = out.pixels.data() + static_cast<std::size_t>(y * width);
        switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / static_cast<int>(bitCount);
                const std::uint32_t indexMask = (1u << bitCount) - 1;
                for (std::int64_t x = 0; x < width; ++x) {
                    const int slot = static_cast<int>(x % perByte);
                    const int shift = 8 - static_cast<int>(bitCount) * (slot + 1);
                    target[x] = table[(row[x / perByte] >> shift) & indexMask];
                }
                break;
            }
            case 16:
                for (std::int64_t x = 0; x < width; ++x) {
                    const std::uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
                    target[x] = Colour(red.Read(v), green.Read(v), blue.Read(v));
                }
                break;
            case 24:
                for (std::int64_t x = 0; x < width; ++x) {
                    const std::uint8_t* p = row + 3 * x;
                    target[x] = Colour(p[2], p[1], p[0]);
                }
                break;
            case 32:
                for (std::int64_t x = 0; x < width; ++x) {
                    const std::uint8_t* p = row + 4 * x;
                    if (plain32) {
                        target[x] = Colour(p[2], p[1], p[0]);  // the fourth byte is not used
                    } else {
                        const std::uint32_t v = U32(std::span<const std::uint8_t>(p, 4), 0);
                        target[x] = Colour(red.Read(v), green.Read(v), blue.Read(v));
                    }
                }
                break;
        }
    }
    return PictureStatus::Ok;
}

}  // namespace platform
