// The application interface: the same receipt (a stored logo, twelve lines, a barcode, a cut) 200 times with
// the printer kept open, through the C interface and through the Python module, against trw-pos (one process,
// open, claim, print and release per receipt). CPU per receipt of the whole process, every thread counted.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/config/DeviceEntry.h"
#include "platform/ComServer.h"
#include "platform/Text.h"
#include "trwpos/trwpos.h"

namespace {

// Each benchmark builds its own Machine and gives up if that is not ok. The C interface benchmark
// prints in this process over one open device, the Python one leaves the whole series to a single
// script run, and the trw-pos one starts command line tools for every receipt. The last two do
// their work in child processes, so they report CPU through a counter of their own. This count is
// used for both the C loop and the script, which keeps their figures comparable.
constexpr int kReceipts = 200;

// ESC|1B prints stored bitmap 1, so the caller must have set that bitmap first. ESC|N ends the
// centred bold heading and also marks where BM_TrwPosReceipt cuts the text.
std::string ReceiptText() {
    std::string text = "\x1b|1B\x1b|cA\x1b|bCReceipt 0042\n\x1b|N";
    for (int i = 0; i < 12; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Item %02d          %2d.50\n", i, i);
        text += line;
    }
    return text;
}

/// A store of the run's own with this build's servers registered, the simulator as a process, the entry
/// "Printer"; the environment points child processes at the same store.
struct Machine {
    // Declared first and so destroyed last: the simulator is ended before the directory that holds
    // its link is removed.
    bench::CBenchDirectory dir{"trw-bench-sdk"};
    std::unique_ptr<bench::CSimulatorProcess> simulator;
    // Stays false on every early return of the constructor, so callers must check it before they
    // use the machine.
    bool ok = false;

    Machine() {
        if (dir.Path().empty()) return;
        // Registration has to follow the construction of dir, which has pointed this process at
        // the private store.
        for (const char* path : {TRW_SVC_LIBRARY, TRW_CONTROL_LIBRARY}) {
            platform::HMODULE module = platform::LoadLibrary(path);
            auto reg = module ? reinterpret_cast<platform::DllRegisterServerFn>(
                                    platform::GetProcAddress(module, "DllRegisterServer"))
                              : nullptr;
            if (!reg || reg() != platform::S_OK) return;
            platform::FreeLibrary(module);
        }
        const std::string link = (dir.Path() / "printer").string();
        simulator = std::make_unique<bench::CSimulatorProcess>(TRW_PRINTER_SIM, link);
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        printer.interfaceName = platform::Utf8ToUtf16(link);
        if (!simulator->Started() || !common::SavePrinterEntry(printer)) return;
        // The overwrite flag matters: each Machine has a new directory, and without it children
        // would keep the paths of an earlier one.
        setenv("TRW_CONFIG_STORE", (dir.Path() / "config.db").c_str(), 1);
        setenv("TRW_LOCK_DIR", (dir.Path() / "locks").c_str(), 1);
        setenv("TRW_SYSFS_ROOT", (dir.Path() / "no-sysfs").c_str(), 1);
        ok = true;
    }
};

// Counts only children that have ended and been waited for. A running simulator is not in it, but
// those of earlier benchmarks are, so only differences between two calls are meaningful.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_CInterfaceReceipt(benchmark::State& state) {
    Machine machine;
    trwpos_device* printer = nullptr;
    // The chain stops at the first step that returns nonzero. Bitmap number 1 is the one the
    // receipt text calls for.
    if (!machine.ok || trwpos_new(TRWPOS_POSPRINTER, &printer) != OPOS_SUCCESS ||
        trwpos_open(printer, "Printer") || trwpos_claim(printer, 1000) || trwpos_enable(printer) ||
        trwpos_set_bitmap(printer, 1, PTR_S_RECEIPT, TRW_LOGO, PTR_BM_ASIS, PTR_BM_CENTER)) {
        state.SkipWithError("the printer could not be opened");
        trwpos_free_device(printer);
        return;
    }
    const std::string text = ReceiptText();
    // Opening, claiming and storing the logo are done by now, so the loop holds only the printing.
    for (auto _ : state) {
        if (trwpos_print_normal(printer, PTR_S_RECEIPT, text.c_str()) ||
            trwpos_print_barcode(printer, PTR_S_RECEIPT, "4006381333931", PTR_BCS_EAN13, 80, 2, PTR_BC_CENTER,
                                 PTR_BC_TEXT_BELOW) ||
            trwpos_cut_paper(printer, 100)) {
            state.SkipWithError("a print failed");
            break;
        }
    }
    trwpos_free_device(printer);
}
BENCHMARK(BM_CInterfaceReceipt)
    ->Iterations(kReceipts)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PythonModuleReceipt(benchmark::State& state) {
    Machine machine;
    if (!machine.ok) {
        state.SkipWithError("no simulated printer");
        return;
    }
    const std::string command = "PYTHONPATH='" TRW_PYTHON_PATH "' TRWPOS_LIBRARY='" TRWPOS_LIBRARY
                                "' /usr/bin/python3 '" TRW_SDK_SCRIPT "' " +
                                std::to_string(kReceipts) + " '" TRW_LOGO "'";
    double perReceipt = 0;
    // One iteration is the whole series, including the start of the interpreter. The figure per
    // receipt is the first number the script prints.
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        if (!out || std::fscanf(out, "%lf", &perReceipt) != 1) state.SkipWithError("the Python run failed");
        if (out) pclose(out);
    }
    state.counters["cpu_us_per_receipt"] = perReceipt;
}
BENCHMARK(BM_PythonModuleReceipt)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrwPosReceipt(benchmark::State& state) {
    Machine machine;
    const std::string receipt = (machine.dir.Path() / "receipt.txt").string();
    if (FILE* f = std::fopen(receipt.c_str(), "w")) {
        const std::string text = ReceiptText();
        // The marker is three characters long: it is found at index 25, so the file starts at
        // index 28 with "Item 00".
        std::fputs(text.substr(text.find("\x1b|N") + 3).c_str(),
                   f);  // the lines; logo and barcode come apart
        std::fclose(f);
    }
    // One receipt is three runs: the logo, the barcode, the lines with the cut.
    const std::string pos = "'" TRW_POS "' ";
    // The parentheses make the redirection cover all three runs, and && ends the receipt at the
    // first one that fails.
    const std::string command = "(" + pos + "picture Printer '" TRW_LOGO "' && " + pos +
                                "barcode Printer 4006381333931 --symbology ean13 --height 80 --width 2 && " +
                                pos + "print Printer '" + receipt + "') > /dev/null";
    const double before = ChildrenCpuSeconds();
    for (auto _ : state) {
        if (!machine.ok || std::system(command.c_str()) != 0) state.SkipWithError("trw-pos failed");
    }
    // system() waits for the shell and the shell for its tools, so their CPU is in the difference.
    // For example, 0.5 s over 10 iterations gives 50,000 us per receipt.
    state.counters["cpu_us_per_receipt"] = (ChildrenCpuSeconds() - before) / state.iterations() * 1e6;
}
BENCHMARK(BM_TrwPosReceipt)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
