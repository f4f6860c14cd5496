// Picture loading: BMP files by our own reader, PNG, JPEG and GIF through the image library, all decoded in
// memory to one pixel format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

/// A decoded picture: width x height pixels, rows from the top, each pixel a colour 0x00BBGGRR (red in the
/// low byte). A picture with transparency is laid over white.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

/// The largest picture we decode. A receipt picture is at most a few thousand dots in either direction; a
/// larger one is refused before any pixel memory is taken.
inline constexpr int kPictureMaxSide = 16384;
inline constexpr std::int64_t kPictureMaxPixels = std::int64_t{16} * 1024 * 1024;
/// The largest picture file we read.
inline constexpr std::int64_t kPictureMaxFileBytes = std::int64_t{128} * 1024 * 1024;

/// True when a width x height picture is within the limits above (both sides at least 1).
bool IsPictureSizeAllowed(std::int64_t width, std::int64_t height);

enum class PictureStatus {
    Ok,
    NotFound,    ///< the file (or a folder of its path) does not exist; the system error says which
    Unreadable,  ///< not a regular file, no access, or reading failed
    BadFormat,   ///< not a picture we read, or a damaged or lying one (sizes, offsets, colour counts, depths)
    TooLarge,    ///< beyond the size limits
};

/// The outcome of loading a picture file.
struct PictureLoadResult {
    PictureStatus status = PictureStatus::Ok;
    /// A Windows-style system error code for the file steps (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
    /// ERROR_ACCESS_DENIED, ...); 0 when the file was read.
    LONG systemError = ERROR_SUCCESS;
    /// The file's length in bytes when it was read.
    std::int64_t fileLength = 0;
};

/// Decodes a BMP file held in memory ("BM" file header; 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and
/// top-down rows, BITMAPCOREHEADER to BITMAPV5HEADER, uncompressed or bit fields). Colour tables hold
/// biClrUsed entries, or 2 to the power of the bit depth when biClrUsed is 0; a pixel whose index lies past
/// the table is black. Never reads outside `bytes`; refuses before allocating when the size is beyond the
/// limits. Thread-safe.
PictureStatus DecodeBmp(std::span<const std::uint8_t> bytes, Picture& out);

/// Reads and decodes pictures. Implementations are stateless and thread-safe.
class PictureLoader {
public:
    virtual ~PictureLoader() = default;
    /// Decodes a picture held in memory: BMP (DecodeBmp), PNG, JPEG or GIF (its first frame), told apart by
    /// their leading bytes, whatever the file name says.
    virtual PictureStatus Decode(std::span<const std::uint8_t> bytes, Picture& out) = 0;
    /// Reads a regular file whole (never a folder, device or pipe, never beyond kPictureMaxFileBytes) and
    /// decodes it. Nothing is written anywhere.
    virtual PictureLoadResult Load(const std::string& path, Picture& out) = 0;
};

std::unique_ptr<PictureLoader> CreatePosixPictureLoader();

}  // namespace platform
