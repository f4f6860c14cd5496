// Picture files made by tests.
#include "PictureFiles.h"

#include <stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace svc::testing {
namespace {

// Builds picture files in memory for tests: a BMP is put together byte by byte from a layout, PNG
// and JPEG go through stb_image_write, and the GIF is a constant. The Append helpers grow the
// buffer in little-endian order as MakeBmp moves from header to masks, colour table and pixel
// rows, while the PutLe functions overwrite bytes of a finished file. Source pixels are
// 0x00BBGGRR, so red is the low byte and the writers reorder the channels to suit their format.
void Append16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(Bytes& b, std::uint32_t v) {
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}
// The stb writers may deliver one file in several pieces, so this appends to the Bytes behind
// context instead of replacing them.
void Collect(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
// A non-empty alpha needs an entry for every pixel, because alpha[i] is read without a range
// check.
std::vector<std::uint8_t> Rgba(const platform::Picture& p, const std::vector<std::uint8_t>& alpha) {
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        const std::uint32_t c = p.pixels[i];
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c >> 16), alpha.empty() ? std::uint8_t{255} : alpha[i]});
    }
    return rgba;
}

}  // namespace

// at() throws std::out_of_range past the end, so a patch can change a file but never lengthen it.
void PutLe16(Bytes& b, std::size_t at, std::uint32_t value) {
    b.at(at) = static_cast<std::uint8_t>(value);
    b.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t value) {
    PutLe16(b, at, value & 0xFFFF);
    PutLe16(b, at + 2, value >> 16);
}

Bytes MakeBmp(const platform::Picture& picture, const BmpLayout& layout) {
    const bool core = layout.headerSize == 12;
    const bool indexed = layout.bitCount <= 8;
    const std::size_t entry = core ? 3 : 4;
    // A 40-byte header has no room for the channel masks, so they follow it as 12 extra bytes; the
    // longer headers hold them inside, from offset 40.
    const bool masksAfter = layout.bitFields && layout.headerSize == 40;
    const std::size_t tableBytes = indexed ? layout.palette.size() * entry : 0;
    // A 1-bit file with a 40-byte header and two colours has its pixels at 14 + 40 + 0 + 2 * 4 =
    // 62.
    const std::size_t offBits = 14 + layout.headerSize + (masksAfter ? 12 : 0) + tableBytes;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes of which the last is padding.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * layout.bitCount + 31) / 32 * 4;

    Bytes b{'B', 'M'};
    Append32(b, static_cast<std::uint32_t>(offBits + stride * picture.height));
    Append32(b, 0);
    Append32(b, static_cast<std::uint32_t>(offBits));
    Append32(b, layout.headerSize);
    std::uint32_t masks[3] = {0, 0, 0};
    if (layout.bitFields) {
        if (layout.bitCount == 16)
            masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
        else
            masks[0] = 0xFF000000, masks[1] = 0x00FF0000, masks[2] = 0x0000FF00;
    }
    if (core) {
        Append16(b, static_cast<std::uint32_t>(picture.width));
        Append16(b, static_cast<std::uint32_t>(picture.height));
        Append16(b, 1);
        Append16(b, static_cast<std::uint32_t>(layout.bitCount));
    } else {
        Append32(b, static_cast<std::uint32_t>(picture.width));
        // A negative height marks rows stored from the top; the cast keeps its two's complement
        // bits, so -2 is written as 0xFFFFFFFE.
        Append32(b, static_cast<std::uint32_t>(layout.topDown ? -picture.height : picture.height));
        Append16(b, 1);
        Append16(b, static_cast<std::uint32_t>(layout.bitCount));
        Append32(b, layout.bitFields ? 3 : 0);
        Append32(b, static_cast<std::uint32_t>(stride * picture.height));
        Append32(b, 2835);
        Append32(b, 2835);
        Append32(b, layout.clrUsed);
        Append32(b, 0);
        // i is the offset within the header, so k = 0, 1, 2 puts the masks at 40, 44 and 48 and
        // the rest is zero. A 108-byte header takes 17 rounds, a 40-byte one none.
        for (std::uint32_t i = 40; i < layout.headerSize; i += 4) {
            const std::uint32_t k = (i - 40) / 4;
            Append32(b, layout.bitFields && k < 3 ? masks[k] : 0);
        }
        if (masksAfter) {
            for (std::uint32_t m : masks) Append32(b, m);
        }
    }
    if (indexed) {
        for (std::uint32_t c : layout.palette) {
            b.insert(b.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)});
            if (!core) b.push_back(0);
        }
    }
    for (int row = 0; row < picture.height; ++row) {
        // Without topDown the last picture row comes first in the file: at height 3, row 0 takes y
        // = 2.
        const int y = layout.topDown ? row : picture.height - 1 - row;
        Bytes line(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.At(x, y);
            const std::uint8_t r = static_cast<std::uint8_t>(c), g = static_cast<std::uint8_t>(c >> 8),
                               bl = static_cast<std::uint8_t>(c >> 16);
            switch (layout.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const auto it = std::find(layout.palette.begin(), layout.palette.end(), c);
                    const std::uint32_t index = it == layout.palette.end()
                                                    ? 0
                                                    : static_cast<std::uint32_t>(it - layout.palette.begin());
                    const int perByte = 8 / layout.bitCount;
                    // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 is shifted
                    // by 4 and x = 1 by 0.
                    const int shift = 8 - layout.bitCount * (x % perByte + 1);
                    line[x / perByte] |= static_cast<std::uint8_t>(index << shift);
                    break;
                }
                case 16: {
                    // Red 255, green 128, blue 0 gives 0xFC00 as 5-6-5 and 0x7E00 as 5-5-5.
                    const std::uint32_t v = layout.bitFields ? ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3)
                                                             : ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3);
                    line[2 * x] = static_cast<std::uint8_t>(v);
                    line[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    line[3 * x] = bl, line[3 * x + 1] = g, line[3 * x + 2] = r;
                    break;
                case 32:
                    // With masks the colour starts at byte 1, matching the masks in the header.
                    // Without them the spare fourth byte is 0x5A, so a reader that takes it for
                    // alpha does not see an opaque pixel.
                    if (layout.bitFields)
                        line[4 * x + 1] = bl, line[4 * x + 2] = g, line[4 * x + 3] = r;
                    else
                        line[4 * x] = bl, line[4 * x + 1] = g, line[4 * x + 2] = r, line[4 * x + 3] = 0x5A;
                    break;
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

Bytes MakePng(const platform::Picture& picture, const std::vector<std::uint8_t>& alpha) {
    Bytes out;
    const std::vector<std::uint8_t> rgba = Rgba(picture, alpha);
    if (!stbi_write_png_to_func(Collect, &out, picture.width, picture.height, 4, rgba.data(),
                                picture.width * 4))
        throw std::runtime_error("PNG writer failed");
    return out;
}

// JPEG carries no alpha and is lossy, so decoded pixels can differ a little from the picture's.
Bytes MakeJpeg(const platform::Picture& picture, int quality) {
    Bytes out;
    const std::vector<std::uint8_t> rgba = Rgba(picture, {});
    if (!stbi_write_jpg_to_func(Collect, &out, picture.width, picture.height, 4, rgba.data(), quality))
        throw std::runtime_error("JPEG writer failed");
    return out;
}

Bytes MakeBlackPixelGif() {
    // Logical screen 1 x 1 with a two-colour table (black, white); one image whose LZW data is clear,
    // index 0, end.
    return {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
            0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, since writing to a failed stream leaves
    // it failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace svc::testing
