// A 576 x 2000 picture from its file to the printer's raster bytes (load, scale, dither, stripes), and each
// step on its own to show its share.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "service_object/base/Opos.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/RasterImage.h"

namespace {

// Two synthetic BMP files are written to /tmp on first use and shared by the benchmarks through
// Files(). FileToRaster times the chain from file to raster writes. StepLoad, StepScale,
// StepDither and StepStripes each time one link of it, and the last three get their input ready
// before the loop. The width equals the line width set in Encoder, so an unscaled picture fills
// the line exactly.
constexpr int kWidth = 576;
constexpr int kHeight = 2000;

/// A photo-like 24-bit BMP: smooth gradients in every channel with a little noise.
std::string WritePictureFile(int width, int height) {
    // BMP rows are padded to a multiple of four bytes: 577 pixels would need 1731 bytes and take
    // 1732, while 576 pixels need 1728 and get no padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // 14 bytes of file header and 40 of info header come before the pixels. Fields not set below
    // stay zero, which for the compression field means uncompressed rows.
    std::vector<std::uint8_t> file(54 + stride * height, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A positive height means rows stored bottom up, so y = 0 below is the bottom row of the
    // picture.
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1, file[28] = 24;
    // The fixed seed gives the same picture in every run, so times and byte counts can be
    // compared.
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            // Taken from bit 16 up because the low bits of such a generator repeat quickly. The
            // range is -16 to 15, hence the clamps: at x = 0 a noise of -16 would otherwise become
            // 240 in the byte.
            const int n = static_cast<int>((noise >> 16) % 32) - 16;
            std::uint8_t* p = file.data() + 54 + static_cast<std::size_t>(y) * stride + x * 3;
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + n, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / height + n, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp((x + y) * 255 / (width + height) + n, 0, 255));
        }
    }
    const std::string path =
        "/tmp/trw-bench-bitmap-" + std::to_string(::getpid()) + "-" + std::to_string(width) + ".bmp";
    // The temporary stream closes at the end of this statement, so the data is written out before
    // the path is used.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

struct Fixture {
    std::string path = WritePictureFile(kWidth, kHeight);
    std::string widePath = WritePictureFile(kWidth * 5 / 4, kHeight * 5 / 4);  // 720 x 2500, scaled by 80 %
    std::unique_ptr<platform::PictureLoader> loader = platform::CreatePosixPictureLoader();
    ~Fixture() {
        std::remove(path.c_str());
        std::remove(widePath.c_str());
    }
};
// Built at the first call and destroyed at normal program exit, which removes both files.
Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

svc::CCorvPrinterBitmap Encoder(int model) {
    svc::CCorvPrinterBitmap::Settings s;
    s.model = &svc::PrinterModelInfo(model);
    s.lineWidthDots = 576;
    s.charWidthDots = 12;
    s.alignment = svc::PTR_BM_LEFT;
    return svc::CCorvPrinterBitmap(s);
}

/// The whole road: file, picture, prepared dots, raster writes (VX6300TH, or the KT5500's compressed mode).
void FileToRaster(benchmark::State& state) {
    const int model = static_cast<int>(state.range(0));
    const bool scaled = state.range(1) != 0;
    // Files() is first called before the loop, so writing the pictures is not timed here.
    const std::string& path = scaled ? Files().widePath : Files().path;
    const svc::CCorvPrinterBitmap encoder = Encoder(model);
    std::size_t bytes = 0;
    for (auto _ : state) {
        platform::Picture picture;
        Files().loader->Load(path, picture);
        svc::CRasterImage image;
        image.Prepare(picture, scaled ? 80 : 100, scaled ? 80 : 100, 0);
        const auto writes = encoder.PrintImage(image);
        // Reset each round, so the counter reports the bytes of one picture and not a sum over the
        // iterations.
        bytes = 0;
        for (const auto& w : writes) bytes += w.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["raster_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FileToRaster)
    ->ArgNames({"model", "scaled"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void StepLoad(benchmark::State& state) {
    for (auto _ : state) {
        platform::Picture picture;
        Files().loader->Load(Files().path, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(StepLoad)->Unit(benchmark::kMillisecond);

void StepScale(benchmark::State& state) {
    platform::Picture picture;
    Files().loader->Load(Files().widePath, picture);
    for (auto _ : state) {
        const platform::Picture scaled = svc::CRasterImage::Scale(picture, kWidth, kHeight);
        benchmark::DoNotOptimize(scaled.pixels.data());
    }
}
BENCHMARK(StepScale)->Unit(benchmark::kMillisecond);

void StepDither(benchmark::State& state) {
    platform::Picture picture;
    Files().loader->Load(Files().path, picture);
    for (auto _ : state) {
        const std::vector<std::uint8_t> dots = svc::CRasterImage::DitherErrorDiffusion(picture);
        benchmark::DoNotOptimize(dots.data());
    }
}
BENCHMARK(StepDither)->Unit(benchmark::kMillisecond);

void StepStripes(benchmark::State& state) {
    platform::Picture picture;
    Files().loader->Load(Files().path, picture);
    svc::CRasterImage image;
    // Prepared once before the loop, so that only the encoding is timed.
    image.Prepare(picture, 100, 100, 0);
    const svc::CCorvPrinterBitmap encoder = Encoder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto writes = encoder.PrintImage(image);
        benchmark::DoNotOptimize(writes.data());
    }
}
BENCHMARK(StepStripes)->ArgName("model")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
