// The raster of a 100-character URL as a QR Code at 8 dots a module (what a printer without the QR command
// receives), whole and step by step. Goal: the whole under 1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "service_object/base/Opos.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/RasterImage.h"
#include "service_object/translation/PrinterModelTable.h"
#include "service_object/translation/SymbolRaster.h"

namespace {

const std::string kUrl =  // 100 characters
    "https://receipts.example.com/r/2026/12/18/store-0042/till-03/0000471100?t=26.85&c=EUR&v=3f9a7c21b4e0";

svc::CCorvPrinterBitmap::Settings Settings(long model) {
    svc::CCorvPrinterBitmap::Settings settings;
    settings.model = &svc::PrinterModelInfo(model);
    settings.lineWidthDots = 576;
    settings.charWidthDots = 12;
    settings.alignment = svc::PTR_BC_CENTER;
    return settings;
}

void BM_Encode(benchmark::State& state) {
    for (auto _ : state) {
        svc::SymbolMatrix matrix;
        benchmark::DoNotOptimize(svc::CSymbolRaster::Encode(svc::PTR_BCS_QRCODE, kUrl, matrix));
    }
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& state) {
    svc::SymbolMatrix matrix;
    svc::CSymbolRaster::Encode(svc::PTR_BCS_QRCODE, kUrl, matrix);
    for (auto _ : state) {
        int w = 0, h = 0;
        benchmark::DoNotOptimize(svc::CSymbolRaster::Draw(matrix, 8, w, h));
    }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMicrosecond);

/// Encode, draw at 8 dots a module and make the raster stripes, for each model (KT5500: direct mode).
void BM_QrRaster(benchmark::State& state) {
    const svc::CCorvPrinterBitmap bitmap(Settings(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        svc::SymbolMatrix matrix;
        svc::CSymbolRaster::Encode(svc::PTR_BCS_QRCODE, kUrl, matrix);
        int w = 0, h = 0;
        svc::CRasterImage image;
        auto dots = svc::CSymbolRaster::Draw(matrix, 8, w, h);
        image.SetDots(w, h, std::move(dots));
        const auto writes = bitmap.PrintImage(image);
        bytes = 0;
        for (const auto& write : writes) bytes += write.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QrRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
