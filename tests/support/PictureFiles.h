// Picture files made by tests: BMP files of every layout our reader takes, PNG and JPEG through the image
// library's writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace svc::testing {

using Bytes = std::vector<std::uint8_t>;

/// A picture of width x height filled by a function of (x, y) giving 0x00BBGGRR.
template <typename F>
platform::Picture MakePicture(int width, int height, F colour) {
    platform::Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels[static_cast<std::size_t>(y) * width + x] = colour(x, y);
    return p;
}

/// How MakeBmp lays the file out.
struct BmpLayout {
    int bitCount = 24;              ///< 1, 4, 8, 16, 24 or 32
    std::uint32_t headerSize = 40;  ///< 12 (core), 40, 108 (V4) or 124 (V5)
    bool topDown = false;
    bool bitFields = false;  ///< 16 or 32 bits with masks (16: 5-6-5; 32: 8-8-8 at bits 8, 16, 24)
    std::vector<std::uint32_t> palette;  ///< 0x00BBGGRR entries of an indexed file (written as its table)
    std::uint32_t clrUsed = 0;           ///< written into the header as it is
};

/// A BMP file of the picture. Indexed layouts take each pixel's index in the palette (the first exact
/// match; a pixel without one gets index 0).
Bytes MakeBmp(const platform::Picture& picture, const BmpLayout& layout = {});

/// PNG (with its alpha channel: alpha[i] for pixel i, opaque when alpha is empty) and JPEG files.
Bytes MakePng(const platform::Picture& picture, const std::vector<std::uint8_t>& alpha = {});
Bytes MakeJpeg(const platform::Picture& picture, int quality = 95);
/// A one-pixel GIF whose pixel is black.
Bytes MakeBlackPixelGif();

void WriteFileBytes(const std::string& path, const Bytes& bytes);

void PutLe16(Bytes& b, std::size_t at, std::uint32_t value);
void PutLe32(Bytes& b, std::size_t at, std::uint32_t value);

}  // namespace svc::testing
