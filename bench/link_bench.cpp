// CPU of an idle process that holds a claimed, enabled printer: the status thread polls the simulated
// printer every 200 ms. The simulator runs as a process of its own so that only the driver is measured.
// Goal: below 0.5% of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_IdleClaimedPrinterCpu(benchmark::State& state) {
    const bench::CBenchDirectory dir("trw-link-bench");
    const std::string link = (dir.Path() / "printer").string();
    const bench::CSimulatorProcess simulator(TRW_PRINTER_SIM, link);
    if (dir.Path().empty() || !simulator.Started()) {
        state.SkipWithError("the simulator did not start");
        return;
    }

    common::PrinterEntry entry;
    entry.name = u"Printer";
    entry.interfaceName = platform::Utf8ToUtf16(link);
    entry.flowCtrl = 0;
    common::SavePrinterEntry(entry);

    auto control = control::CControlObject::Create();
    double cpuPercent = 0;
    for (auto _ : state) {
        svc::CCorvellePOSPrinter printer;
        const long opened = printer.OpenService(u"POSPrinter", u"Printer", control.Get());
        const long claimed = opened == 0 ? printer.Claim(1000) : opened;
        if (claimed != 0) {
            state.SkipWithError(("the printer could not be claimed: " + std::to_string(claimed)).c_str());
            break;
        }
        printer.SetPropertyNumber(svc::PIDX_DeviceEnabled, 1);
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        // Idle, as an application between sales: only the status thread works.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpuPercent = 100.0 * (ProcessCpuSeconds() - cpu0) / wall;
        printer.Close();
    }
    state.counters["cpu_percent_of_one_core"] = cpuPercent;
}
BENCHMARK(BM_IdleClaimedPrinterCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
