// Costs of the synchronisation objects: lock round trips, event hand-over, and the CPU an idle status-style
// loop (200 ms waits on two events) burns; the goal for the idle loop is well under 0.5% of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

using namespace platform;

void BM_UnnamedMutexRoundTrip(benchmark::State& state) {
    HANDLE mutex = CreateMutex(false, nullptr);
    for (auto _ : state) {
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
}
BENCHMARK(BM_UnnamedMutexRoundTrip);

void BM_NamedMutexRoundTrip(benchmark::State& state) {
    char pattern[] = "/tmp/trw-sync-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    SetNamedObjectDirectory(dir);
    HANDLE mutex = CreateMutex(false, u"OPOSCMDSET");
    for (auto _ : state) {
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    SetNamedObjectDirectory("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NamedMutexRoundTrip);

void BM_EventPingPong(benchmark::State& state) {
    HANDLE ping = CreateEvent(false, false);
    HANDLE pong = CreateEvent(false, false);
    HANDLE stop = CreateEvent(true, false);
    HANDLE thread = CreateThread(
        [&]() -> DWORD {
            HANDLE both[2] = {stop, ping};
            while (WaitForMultipleObjects(2, both, false, INFINITE) == WAIT_OBJECT_0 + 1) SetEvent(pong);
            return 0;
        },
        nullptr);
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    SetEvent(stop);
    WaitForSingleObject(thread, INFINITE);
    for (HANDLE h : {ping, pong, stop, thread}) CloseHandle(h);
}
BENCHMARK(BM_EventPingPong);

// CPU share (percent of one core) of a thread that waits 200 ms at a time on two unset events for one second.
void BM_IdleTimedWaitCpu(benchmark::State& state) {
    HANDLE events[2] = {CreateEvent(false, false), CreateEvent(false, false)};
    for (auto _ : state) {
        timespec cpuStart{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
        auto wallStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) WaitForMultipleObjects(2, events, false, 200);
        timespec cpuEnd{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
        double cpu = (cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
    for (HANDLE h : events) CloseHandle(h);
}
BENCHMARK(BM_IdleTimedWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
