// Image preparation: rotation about the centre, area-averaging scale and error-diffusion dithering.
#include "service_object/model/RasterImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace svc {
namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

/// (B + 4G + 2R) / 7 of a colour 0x00BBGGRR. The sum is at most 1785, where multiplying by 9363 and
/// dropping 16 bits divides by 7 exactly (checked below for every sum).
constexpr std::uint32_t kSevenths = 9363;
constexpr std::uint32_t GreySum(std::uint32_t colour) {
    return ((colour >> 16) & 0xFF) + 4 * ((colour >> 8) & 0xFF) + 2 * (colour & 0xFF);
}
constexpr bool DividesBySevenExactly() {
    for (std::uint32_t sum = 0; sum <= 7 * 255; ++sum) {
        if ((sum * kSevenths) >> 16 != sum / 7) return false;
    }
    return true;
}
static_assert(DividesBySevenExactly());
int Grey(std::uint32_t colour) {
    return static_cast<int>((GreySum(colour) * kSevenths) >> 16);
}

/// The source pixels under each new pixel along one axis, with integer weights: in units where a source
/// pixel is `to` long and a new pixel `from` long, new pixel i covers [i * from, (i + 1) * from). The
/// weights of one new pixel add up to `from`. Flat: new pixel i takes count[i] weights from weights[at[i]],
/// for the source pixels from first[i] on.
struct Spans {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> at;
    std::vector<std::uint32_t> weights;

    Spans(int from, int to) : first(static_cast<std::size_t>(to)), count(first.size()), at(first.size()) {
        for (int i = 0; i < to; ++i) {
            const std::int64_t begin = std::int64_t{i} * from;
            const std::int64_t end = begin + from;
            const auto k = static_cast<std::size_t>(i);
            first[k] = static_cast<int>(begin / to);
            at[k] = weights.size();
            for (std::int64_t s = first[k]; s * to < end; ++s) {
                weights.push_back(
                    static_cast<std::uint32_t>(std::min(end, (s + 1) * to) - std::max(begin, s * to)));
            }
            count[k] = static_cast<int>(weights.size() - at[k]);
        }
    }
};

/// (sum + area / 2) / area, exactly, without a division per pixel: a floating-point estimate corrected by
/// one step either way.
class CRoundedMean {
public:
    explicit CRoundedMean(std::uint64_t area)
        : m_area(area), m_half(area / 2), m_inverse(1.0 / static_cast<double>(area)) {}
    std::uint32_t operator()(std::uint64_t sum) const {
        const std::uint64_t n = sum + m_half;
        auto q = static_cast<std::uint64_t>(static_cast<double>(n) * m_inverse);
        if (q * m_area > n)
            --q;
        else if ((q + 1) * m_area <= n)
            ++q;
        return static_cast<std::uint32_t>(q);
    }

private:
    std::uint64_t m_area;
    std::uint64_t m_half;
    double m_inverse;
};

/// The error a value leaves: none when it was clamped (below 0 to black, above 255 to white), else its
/// distance from the level it was set to (white at 128 and above).
int DiffusionError(int v) {
    // Written without branches: a dithered picture makes them unpredictable.
    const int white = static_cast<int>(v >= 128);
    const int inRange = static_cast<int>(static_cast<unsigned>(v) <= 255u);
    return (v - (255 & -white)) & -inRange;
}

}  // namespace

std::int64_t CRasterImage::ScaledSize(std::int64_t size, long percent) {
    if (percent <= 0) return 0;
    const std::int64_t scaled = size * percent / 100;
    return scaled > platform::kPictureMaxSide ? -1 : scaled;
}

void CRasterImage::SetDots(int width, int height, std::vector<std::uint8_t> dots) {
    m_width = width;
    m_height = height;
    m_dots = std::move(dots);
}

int CRasterImage::Prepare(const platform::Picture& picture, long horizontalPercent, long verticalPercent,
                          int degrees) {
    m_width = m_height = 0;
    m_dots.clear();
    platform::Picture turned;
    const platform::Picture* source = &picture;
    if (degrees % 360 != 0) {
        turned = Rotate(picture, degrees);
        source = &turned;
    }
    const std::int64_t width = ScaledSize(source->width, horizontalPercent);
    const std::int64_t height = ScaledSize(source->height, verticalPercent);
    if (width < 0 || height < 0) return kPrepareTooLarge;
    if (width == 0 || height == 0) return kPrepareEmpty;
    if (!platform::IsPictureSizeAllowed(width, height)) return kPrepareTooLarge;
    if (width == source->width && height == source->height) {
        m_dots = DitherErrorDiffusion(*source);
    } else {
        m_dots = DitherErrorDiffusion(Scale(*source, static_cast<int>(width), static_cast<int>(height)));
    }
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    return kPrepared;
}

platform::Picture CRasterImage::Rotate(const platform::Picture& picture, int degrees) {
    const int w = picture.width;
    const int h = picture.height;
    const int turn = ((degrees % 360) + 360) % 360;
    platform::Picture out;
    auto at = [&](int x, int y) -> std::uint32_t& {
        return out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                          static_cast<std::size_t>(x)];
    };
    if (turn == 0 || turn == 90 || turn == 180 || turn == 270) {
        const bool swap = turn == 90 || turn == 270;
        out.width = swap ? h : w;
        out.height = swap ? w : h;
        out.pixels.resize(picture.pixels.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = picture.At(x, y);
                switch (turn) {
                    case 0:
                        at(x, y) = p;
                        break;
                    case 90:  // a quarter turn to the left: the right edge comes to the top
                        at(y, w - 1 - x) = p;
                        break;
                    case 180:
                        at(w - 1 - x, h - 1 - y) = p;
                        break;
                    default:  // 270, a quarter turn to the right: the left edge comes to the top
                        at(h - 1 - y, x) = p;
                        break;
                }
            }
        }
        return out;
    }
    // Any other angle: the bounding box of the turned picture, each dot taken from the source pixel its
    // centre falls on, white where it falls outside.
    const double radians = turn * 2 * std::numbers::pi / 360;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    out.width = std::max(1, static_cast<int>(std::lround(std::abs(w * c) + std::abs(h * s))));
    out.height = std::max(1, static_cast<int>(std::lround(std::abs(w * s) + std::abs(h * c))));
    if (!platform::IsPictureSizeAllowed(out.width, out.height)) return platform::Picture{};
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), kWhite);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double ox = out.width / 2.0;
    const double oy = out.height / 2.0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Counter-clockwise on paper (rows grow downwards): the inverse turn maps a dot to the source.
            const double dx = x + 0.5 - ox;
            const double dy = y + 0.5 - oy;
            const double sx = dx * c - dy * s + cx;
            const double sy = dx * s + dy * c + cy;
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                at(x, y) = picture.At(static_cast<int>(sx), static_cast<int>(sy));
            }
        }
    }
    return out;
}

platform::Picture CRasterImage::Scale(const platform::Picture& picture, int width, int height) {
    if (width == picture.width && height == picture.height) return picture;
    platform::Picture out;
    if (!platform::IsPictureSizeAllowed(width, height) ||
        !platform::IsPictureSizeAllowed(picture.width, picture.height)) {
        return out;
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const Spans columns(picture.width, width);
    const Spans rows(picture.height, height);
    const CRoundedMean mean(std::uint64_t{static_cast<std::uint32_t>(picture.width)} *
                            static_cast<std::uint32_t>(picture.height));

    // One source row resampled along the row: per new column and channel the weighted sum (at most
    // 255 x source width). The last row made is kept, as neighbouring new rows share source rows.
    const std::size_t channels = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint32_t> rowSums(channels);
    int rowInSums = -1;
    auto resampleRow = [&](int sourceRow) {
        if (sourceRow == rowInSums) return;
        rowInSums = sourceRow;
        const std::uint32_t* line =
            picture.pixels.data() + static_cast<std::size_t>(sourceRow) * picture.width;
        std::uint32_t* sums = rowSums.data();
        for (int x = 0; x < width; ++x, sums += 3) {
            const auto k = static_cast<std::size_t>(x);
            const std::uint32_t* source = line + columns.first[k];
            const std::uint32_t* weight = columns.weights.data() + columns.at[k];
            std::uint32_t r = 0, g = 0, b = 0;
            for (int n = 0; n < columns.count[k]; ++n) {
                const std::uint32_t p = source[n];
                r += weight[n] * (p & 0xFF);
                g += weight[n] * ((p >> 8) & 0xFF);
                b += weight[n] * ((p >> 16) & 0xFF);
            }
            sums[0] = r, sums[1] = g, sums[2] = b;
        }
    };

    // Every sum is at most 255 x the source's area, below 2^32 for a picture within the limits.
    std::vector<std::uint32_t> acc(channels);
    for (int y = 0; y < height; ++y) {
        const auto k = static_cast<std::size_t>(y);
        std::fill(acc.begin(), acc.end(), 0);
        for (int n = 0; n < rows.count[k]; ++n) {
            resampleRow(rows.first[k] + n);
            const std::uint32_t weight = rows.weights[rows.at[k] + static_cast<std::size_t>(n)];
            for (std::size_t i = 0; i < channels; ++i) acc[i] += weight * rowSums[i];
        }
        std::uint32_t* target = out.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* sums = acc.data();
        for (int x = 0; x < width; ++x, sums += 3) {
            target[x] = mean(sums[0]) | (mean(sums[1]) << 8) | (mean(sums[2]) << 16);
        }
    }
    return out;
}

std::vector<std::uint8_t> CRasterImage::DitherErrorDiffusion(const platform::Picture& picture) {
    // The diffusion as the printer's dithering defines it, per pixel x of a row (carry 0 at the row's start,
    // an error row E from row to row):
    //   v = grey + E[x] + carry; clamped to 0..255 (a clamped value leaves no error); white when v >= 128;
    //   err = v - (white ? 255 : 0); h1 = err >> 1; h2 = err - h1; carry = (7 h1) >> 3;
    //   E[x+1] = h1 - carry (not past the row's end); d = (5 h2) >> 3;
    //   x = 0: E[0] = d; otherwise E[x] += d and E[x-1] += h2 - d.
    // E[x+1] is set from the pixel before it is read, so pixel x+1 gets exactly grey + h1 of pixel x, and
    // what the row leaves in E for the next row is overwritten before it is read, except E[0]: d of pixel 0
    // plus h2 - d of pixel 1. The loop below computes exactly that, without the error row.
    //
    // So a row depends on the row above only through E[0], which its first two pixels decide: a first pass
    // finds where each row starts, then the rows are independent and four are diffused side by side (the
    // work is one chain of dependent steps per row; four chains keep the processor busy).
    const int w = picture.width;
    const int h = picture.height;
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (w <= 0 || h <= 0) return dots;
    const std::uint32_t* pixels = picture.pixels.data();
    auto row = [&](int y) { return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); };

    std::vector<int> startInflow(static_cast<std::size_t>(h));
    int e0 = 0;
    for (int y = 0; y < h; ++y) {
        startInflow[static_cast<std::size_t>(y)] = e0;
        const int err0 = DiffusionError(Grey(row(y)[0]) + e0);
        const int h2First = err0 - (err0 >> 1);
        const int dFirst = (5 * h2First) >> 3;
        if (w >= 2) {
            const int err1 = DiffusionError(Grey(row(y)[1]) + (err0 >> 1));
            const int h2Second = err1 - (err1 >> 1);
            e0 = dFirst + (h2Second - ((5 * h2Second) >> 3));
        } else {
            e0 = dFirst;
        }
    }

    constexpr int kLanes = 4;
    int y = 0;
    for (; y + kLanes <= h; y += kLanes) {
        const std::uint32_t* lines[kLanes];
        std::uint8_t* outs[kLanes];
        int inflow[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            lines[k] = row(y + k);
            outs[k] = dots.data() + static_cast<std::size_t>(y + k) * static_cast<std::size_t>(w);
            inflow[k] = startInflow[static_cast<std::size_t>(y + k)];
        }
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < kLanes; ++k) {
                const int v = Grey(lines[k][x]) + inflow[k];
                outs[k][x] = static_cast<std::uint8_t>(v < 128);
                inflow[k] = DiffusionError(v) >> 1;
            }
        }
    }
    for (; y < h; ++y) {
        const std::uint32_t* line = row(y);
        std::uint8_t* out = dots.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        int inflow = startInflow[static_cast<std::size_t>(y)];
        for (int x = 0; x < w; ++x) {
            const int v = Grey(line[x]) + inflow;
            out[x] = static_cast<std::uint8_t>(v < 128);
            inflow = DiffusionError(v) >> 1;
        }
    }
    return dots;
}

}  // namespace svc
