// Fuzz target: the picture loaders, as PrintBitmap, SetBitmap and the setup program's logo page meet a file.
// Input: the bytes of a picture file (BMP by our reader; PNG, JPEG and GIF through the image library).
// Checks, besides memory safety: a decoded picture lies within the size limits and holds exactly width x
// height pixels of 24-bit colour; a refusal leaves no picture behind; BMP bytes decode the same whether or not
// they come through the loader; a decoded BMP written back as a plain 24-bit BMP decodes to the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/Picture.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "picture: %s\n", what);
        std::abort();
    }
}

void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A top-down 24-bit BMP of the picture.
std::vector<std::uint8_t> PlainBmp(const platform::Picture& p) {
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> b(54 + stride * static_cast<std::size_t>(p.height));
    b[0] = 'B';
    b[1] = 'M';
    PutLe(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    PutLe(b, 10, 54, 4);
    PutLe(b, 14, 40, 4);
    PutLe(b, 18, static_cast<std::uint32_t>(p.width), 4);
    PutLe(b, 22, static_cast<std::uint32_t>(-p.height), 4);
    PutLe(b, 26, 1, 2);
    PutLe(b, 28, 24, 2);
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* row = b.data() + 54 + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.At(x, y);
            row[3 * x] = static_cast<std::uint8_t>(c >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c);
        }
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<platform::PictureLoader> loader = platform::CreatePosixPictureLoader();
    const std::span<const std::uint8_t> bytes(data, size);

    platform::Picture picture;
    picture.width = 7;  // whatever the caller's picture held before must go
    picture.pixels.assign(3, 0xFFFFFFFF);
    const platform::PictureStatus status = loader->Decode(bytes, picture);
    if (status != platform::PictureStatus::Ok) {
        Check(picture.width == 0 && picture.height == 0 && picture.pixels.empty(), "a refusal leaves a picture");
    } else {
        Check(platform::IsPictureSizeAllowed(picture.width, picture.height), "a picture beyond the limits");
        Check(picture.pixels.size() ==
                  static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
              "pixel count is not width x height");
        for (const std::uint32_t pixel : picture.pixels) Check(pixel <= 0xFFFFFF, "a pixel beyond 24 bits");
    }

    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        platform::Picture direct;
        Check(platform::DecodeBmp(bytes, direct) == status, "the loader and the BMP reader disagree");
        Check(direct.width == picture.width && direct.height == picture.height && direct.pixels == picture.pixels,
              "the loader and the BMP reader decode different pixels");
        if (status == platform::PictureStatus::Ok && picture.pixels.size() <= 65536) {
            platform::Picture again;
            Check(platform::DecodeBmp(PlainBmp(picture), again) == platform::PictureStatus::Ok,
                  "a written-back BMP is refused");
            Check(again.width == picture.width && again.height == picture.height && again.pixels == picture.pixels,
                  "a written-back BMP decodes to other pixels");
        }
    }
    return 0;
}
