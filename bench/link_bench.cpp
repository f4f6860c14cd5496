// CPU of an idle process that holds a claimed, enabled printer: the status thread polls the simulated
// printer every 200 ms. The simulator runs as a process of its own so that only the driver is measured.
// Goal: below 0.5% of one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"

extern char** environ;

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_IdleClaimedPrinterCpu(benchmark::State& state) {
    char pattern[] = "/tmp/trw-link-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "locks");
    platform::SetRegistryStorePath((dir / "config.db").string());
    platform::SetNamedObjectDirectory((dir / "locks").string());
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");

    const std::string link = (dir / "printer").string();
    char* argv[] = {const_cast<char*>(TRW_PRINTER_SIM), const_cast<char*>("--link"),
                    const_cast<char*>(link.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its commands come on a pipe that stays open (it ends at end of input) and carries none.
    int commands[2] = {-1, -1};
    if (pipe2(commands, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
    pid_t simulator = -1;
    const int spawned = posix_spawn(&simulator, TRW_PRINTER_SIM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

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

    close(commands[0]);
    close(commands[1]);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    platform::SetUsbSysfsRoot("");
    platform::SetRegistryStorePath({});
    platform::SetNamedObjectDirectory({});
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IdleClaimedPrinterCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
