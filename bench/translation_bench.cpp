// Receipts per second through the print data translation: parse, build the command bytes, convert the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchReceipt.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/UnicodeConverter.h"

namespace {

void TranslateReceipt(benchmark::State& state) {
    const std::u16string receipt = bench::LoadReceipt(TRW_RECEIPT_FILE, true);
    const svc::CValidationSettings settings = bench::ReceiptSettings(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out;
    out.reserve(8192);
    for (auto _ : state) {
        out.clear();
        const svc::CCheckValidate parser(&settings);
        svc::CCommandCodeArray list;
        svc::CPrinterFontState font;
        parser.ParseData(2, receipt, &list, &font);
        for (int i = 0; i < list.GetCount(); ++i) {
            if (list.IsCommand(i)) {
                list.GetCommandBytes(i, out);
            } else if (list.GetFlag(i) == 1) {
                // The barcode goes through PrintBarCode's command bytes.
                long symbology, height, width, alignment, position;
                std::u16string data;
                if (svc::CCheckValidate::ParseBarcodeSequence(list.GetText(i), symbology, height, width,
                                                              alignment, position, data)) {
                    const svc::CPrinterCommandSet commands(settings.model, settings.characterSet);
                    commands.BarcodeHeight(out, static_cast<int>(height));
                    commands.BarcodeWidth(out, static_cast<int>(width));
                    commands.BarcodeTextPosition(out, static_cast<int>(position));
                    commands.BarcodeAlignment(out, static_cast<int>(alignment));
                    commands.BarcodeCode128(out, data);
                }
            } else if (!list.GetText(i).empty()) {
                svc::CUnicodeConverter::AppendConvertedText(list.GetText(i), settings.characterSet,
                                                            settings.model, out);
            }
        }
        const svc::CPrinterCommandSet commands(settings.model, settings.characterSet);
        commands.NormalAttributes(out, settings.stationFont, settings.recLineChars, settings.paperClass);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("receipts");
}
BENCHMARK(TranslateReceipt)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
