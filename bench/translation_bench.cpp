// Receipts per second through the print data translation: parse, build the command bytes, convert the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchReceipt.h"

namespace {

void TranslateReceipt(benchmark::State& state) {
    const std::u16string receipt = bench::LoadReceipt(TRW_RECEIPT_FILE, true);
    const svc::CValidationSettings settings = bench::ReceiptSettings(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out;
    out.reserve(8192);
    for (auto _ : state) {
        bench::TranslateReceipt(settings, receipt, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("receipts");
}
BENCHMARK(TranslateReceipt)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
