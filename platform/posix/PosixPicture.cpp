// Picture loading on Linux: the whole file is read into memory (regular files only) and decoded there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "StbImageDecoder.h"
#include "platform/Log.h"
#include "platform/Picture.h"

namespace platform {
namespace {

// Reads a picture file and turns it into opaque pixels laid over white. Load opens the file,
// checks its kind and size, reads it whole and passes the bytes to Decode, which also works alone
// on bytes in memory. Decode goes by the leading bytes and not by the file name: BMP goes to
// DecodeBmp, and PNG, JPEG and GIF go to the stb functions. Size limits are applied before the
// large allocations they guard, first for the file and then for the pixels.
bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool IsLibraryFormat(std::span<const std::uint8_t> bytes) {
    return StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||  // PNG
           StartsWith(bytes, {0xFF, 0xD8, 0xFF}) ||                             // JPEG
           StartsWith(bytes, {'G', 'I', 'F', '8'});                             // GIF87a, GIF89a
}

// Several causes share a code: a symlink loop counts as a path not found, and a directory as
// access denied. Anything not listed becomes ERROR_GEN_FAILURE.
LONG SystemErrorOf(int err) {
    switch (err) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

class PosixPictureLoader final : public PictureLoader {
public:
    PictureStatus Decode(std::span<const std::uint8_t> bytes, Picture& out) override {
        out = Picture{};
        if (StartsWith(bytes, {'B', 'M'})) return DecodeBmp(bytes, out);
        // The stb functions take the length as an int, so longer input is refused before the cast
        // below.
        if (!IsLibraryFormat(bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            return PictureStatus::BadFormat;
        }
        const int length = static_cast<int>(bytes.size());
        int width = 0;
        int height = 0;
        if (!TrwStbInfo(bytes.data(), length, &width, &height)) return PictureStatus::BadFormat;
        if (width <= 0 || height <= 0) return PictureStatus::BadFormat;
        // Judged from the header alone, so a small file that claims huge dimensions is refused
        // before its pixels are decoded.
        if (!IsPictureSizeAllowed(width, height)) return PictureStatus::TooLarge;
        unsigned char* rgba = TrwStbDecodeRgba(bytes.data(), length, &width, &height);
        if (rgba == nullptr) return PictureStatus::BadFormat;
        if (!IsPictureSizeAllowed(width, height)) {  // a GIF frame may differ from the screen size read first
            TrwStbFree(rgba);
            return PictureStatus::TooLarge;
        }
        out.width = width;
        out.height = height;
        // Both factors are widened first, so the product is not computed in int.
        out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const unsigned char* p = rgba;
        for (std::uint32_t& pixel : out.pixels) {
            // Laid over white: what a transparent part of a logo looks like on paper.
            const std::uint32_t alpha = p[3];
            // Adding 127 rounds to the nearest value. For c = 200 and alpha = 128: (25600 + 32385
            // + 127) / 255 = 227. Alpha 255 returns c unchanged, and alpha 0 gives 255.
            auto over = [alpha](std::uint32_t c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
            // Red goes in the lowest byte: an opaque 0x11, 0x22, 0x33 becomes 0x00332211.
            pixel = over(p[0]) | (over(p[1]) << 8) | (over(p[2]) << 16);
            p += 4;
        }
        TrwStbFree(rgba);
        return PictureStatus::Ok;
    }

    PictureLoadResult Load(const std::string& path, Picture& out) override {
        out = Picture{};
        PictureLoadResult result;
        // Non-blocking, so that a FIFO given as the name cannot hold the open; it is refused below.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Saved at once, because later calls may change errno.
            const int err = errno;
            result.systemError = SystemErrorOf(err);
            result.status =
                err == ENOENT || err == ENOTDIR ? PictureStatus::NotFound : PictureStatus::Unreadable;
            // A missing file is an ordinary answer and is not logged.
            if (result.status == PictureStatus::Unreadable) LogOsError("open", err, path);
            return result;
        }
        struct stat info {};
        // Asks the open descriptor and not the path, so the file checked is the file read.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            result.status = PictureStatus::Unreadable;
            result.systemError = ERROR_ACCESS_DENIED;
            return result;
        }
        // A file of exactly kPictureMaxFileBytes still passes.
        if (info.st_size > kPictureMaxFileBytes) {
            ::close(fd);
            result.status = PictureStatus::TooLarge;
            return result;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        // read may return less than asked, so it repeats until the size from fstat is reached;
        // bytes appended later are not read.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                LogOsError("read", err, path);
                ::close(fd);
                result.status = PictureStatus::Unreadable;
                result.systemError = SystemErrorOf(err);
                return result;
            }
            if (n == 0) break;  // the file shrank while we read it: decode what is there
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // Cuts the unread zero bytes, so Decode sees only what came from the file. An empty file
        // ends as BadFormat.
        bytes.resize(got);
        result.fileLength = static_cast<std::int64_t>(got);
        result.status = Decode(bytes, out);
        return result;
    }
};

}  // namespace

std::unique_ptr<PictureLoader> CreatePosixPictureLoader() {
    return std::make_unique<PosixPictureLoader>();
}

}  // namespace platform
