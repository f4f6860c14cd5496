// The figures of a printer stack that keeps its status live, side by side in one run:
//  - latency from a status change on the printer (paper near end, on and off) to the application's
//    StatusUpdate, idle and while a long asynchronous job prints, at 9600 and at 115200 baud
//    (goal: p99 <= 500 ms in every case);
//  - wire use during a 200-receipt asynchronous job at 115200 baud: bytes the printer took off the line per
//    second between its first and its last byte (goal: >= 99% of 11,520 bytes a second);
//  - CPU time per synchronous PrintNormal of the bench receipt, the whole process, against the translation
//    of the same receipt (goal: <= 5 times); the printer runs as a process of its own so that only the driver
//    is measured.
// The printer is the simulator, reading at the pace of its baud rate. Options:
//   --samples N    latency samples per case (default 30)
//   --receipts N   receipts of the wire-use job (default 200)
//   --cpu-receipts N  synchronous receipts of the CPU figure (default 200)
//   --only latency|wire|cpu
// Other arguments (those ./x bench passes to every benchmark) are ignored.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "bench/BenchReceipt.h"
#include "bench/BenchSupport.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Settings {
    int samples = 30;
    int receipts = 200;
    int cpuReceipts = 200;
    std::string only;
};

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // Nearest rank: with fewer than 100 samples p99 is the largest.
    const std::size_t rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

/// A claimed, enabled printer on a link of its own; the application's thread is the caller's. The status
/// updates are time-stamped as the application receives them.
class CBenchPrinter {
public:
    struct StatusEvent {
        long code;
        Clock::time_point at;
    };

    CBenchPrinter(const std::u16string& name, const std::string& linkPath, int baudRate) {
        common::PrinterEntry entry;
        entry.name = name;
        entry.interfaceName = platform::Utf8ToUtf16(linkPath);
        entry.baudRate = baudRate;
        entry.flowCtrl = 0;
        if (!common::SavePrinterEntry(entry)) return;
        m_control = control::CControlObject::Create();
        m_control->SetErrorResponse(svc::OPOS_ER_RETRY);
        m_control->SetHandler([this](const control::CallbackCall& call, platform::LONG*, platform::BSTR*) {
            if (call.eventKind == 5 && !call.numbers.empty()) {
                std::lock_guard<std::mutex> guard(m_eventsLock);
                m_events.push_back(StatusEvent{call.numbers[0], Clock::now()});
            }
            return platform::S_OK;
        });
        m_link = std::make_unique<svc::CVX6100DLL>();
        m_printer = std::make_unique<svc::CCorvellePOSPrinter>(*m_link);
        if (m_printer->OpenService(u"POSPrinter", name, m_control.Get()) != svc::OPOS_SUCCESS) return;
        if (m_printer->Claim(3000) != svc::OPOS_SUCCESS) return;
        m_printer->SetPropertyNumber(svc::PIDX_DeviceEnabled, 1);
        m_ready = m_printer->GetPropertyNumber(svc::PIDX_ResultCode) == svc::OPOS_SUCCESS;
    }
    ~CBenchPrinter() {
        if (m_printer) {
            m_printer->ClearOutput();
            m_printer->Release();
            m_printer->Close();
            m_printer.reset();
        }
        m_link.reset();
    }

    bool Ready() const { return m_ready; }
    svc::CCorvellePOSPrinter& Printer() { return *m_printer; }
    control::CControlObject& Control() { return *m_control.Get(); }

    /// Pumps the application's messages for about `time`.
    void Pump(Clock::duration time) {
        const Clock::time_point until = Clock::now() + time;
        while (Clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            m_control->PumpUntil(m_control->GetCallCount() + 1,
                                 static_cast<platform::DWORD>(std::clamp<long long>(left.count(), 1, 10)));
        }
    }
    /// Pumps until a StatusUpdate `code` arrives after event number `from`; its arrival time, or nothing.
    std::optional<Clock::time_point> WaitForStatus(std::size_t from, long code, Clock::duration timeout) {
        const Clock::time_point until = Clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_eventsLock);
                for (std::size_t i = from; i < m_events.size(); ++i) {
                    if (m_events[i].code == code) return m_events[i].at;
                }
            }
            if (Clock::now() >= until) return std::nullopt;
            m_control->PumpUntil(m_control->GetCallCount() + 1, 2);
        }
    }
    std::size_t StatusEventCount() {
        std::lock_guard<std::mutex> guard(m_eventsLock);
        return m_events.size();
    }
    std::size_t EventCount(int kind) const {
        std::size_t n = 0;
        for (const control::CallbackCall& call : m_control->GetCalls()) n += call.eventKind == kind ? 1 : 0;
        return n;
    }
    std::size_t OutputCompleteCount() const { return EventCount(4); }

private:
    std::unique_ptr<svc::CVX6100DLL> m_link;
    platform::ComPtr<control::CControlObject> m_control;
    std::unique_ptr<svc::CCorvellePOSPrinter> m_printer;
    std::mutex m_eventsLock;
    std::vector<StatusEvent> m_events;
    bool m_ready = false;
};

// ---- Latency --------------------------------------------------------------------------------------------

struct LatencyRow {
    int baud;
    bool duringJob;
    bool cover;  // the change is the cover opening (closed again after each sample), else paper near end
    std::vector<double> ms;
    int missed = 0;
    std::size_t jobBytes = 0;  // data the printer took off the line while sampling
    std::size_t errors = 0;    // ErrorEvents of the job while sampling (answered with retry)
};

LatencyRow MeasureLatency(const bench::CBenchDirectory& dir, int baud, bool duringJob, bool cover,
                          const Settings& settings, const std::u16string& receipt) {
    LatencyRow row{baud, duringJob, cover, {}, 0, 0, 0};
    sim::CPrinterSimulator::Options options;
    options.linkPath = (dir.Path() / ("printer-" + std::to_string(baud))).string();
    options.baudRate = baud;
    sim::CPrinterSimulator simulator(options);
    if (!simulator.Start()) return row;
    CBenchPrinter bench(u"Bench" + platform::Utf8ToUtf16(std::to_string(baud)), simulator.LinkPath(), baud);
    if (!bench.Ready()) {
        std::fprintf(stderr, "bench_status: the printer at %d baud could not be claimed\n", baud);
        return row;
    }
    svc::CCorvellePOSPrinter& printer = bench.Printer();
    bench.Pump(500ms);  // the first status is in
    // A job long enough to stay on the line while sampling: the queue is kept at about two seconds of line
    // time or more.
    const std::size_t queueTarget = std::max<std::size_t>(2, static_cast<std::size_t>(baud / 10 * 2 / 1500));
    auto topUp = [&] {
        if (!duringJob) return;
        while (static_cast<std::size_t>(printer.GetPipeline().GetWorker().GetQueuedCount()) < queueTarget) {
            if (printer.PrintNormal(svc::PTR_S_RECEIPT, receipt) != svc::OPOS_SUCCESS) break;
        }
    };
    if (duringJob) {
        printer.SetPropertyNumber(svc::PIDXPtr_AsyncMode, 1);
        topUp();
        simulator.WaitForData(2000, 10s);  // printing
    }
    const std::size_t dataBefore = simulator.DataBytes().size();
    std::mt19937 random(baud + (duringJob ? 1 : 0));
    std::uniform_int_distribution<int> gap(50, 300);
    bool nearEnd = false;
    for (int i = 0; i < settings.samples; ++i) {
        // A gap of no fixed length, so that the changes fall anywhere in the poll period.
        topUp();
        bench.Pump(std::chrono::milliseconds(gap(random)));
        topUp();
        long expected = svc::PTR_SUE_COVER_OPEN;
        if (!cover) {
            nearEnd = !nearEnd;
            expected = nearEnd ? svc::PTR_SUE_REC_NEAREMPTY : svc::PTR_SUE_REC_PAPEROK;
        }
        const std::size_t from = bench.StatusEventCount();
        const Clock::time_point changed = Clock::now();
        if (cover) {
            simulator.SetCoverOpen(true);
        } else {
            simulator.SetPaperNearEnd(nearEnd);
        }
        const std::optional<Clock::time_point> seen = bench.WaitForStatus(from, expected, 5s);
        if (seen) {
            row.ms.push_back(Ms(*seen - changed));
        } else {
            ++row.missed;
        }
        if (cover) {
            // Closed again: the job goes on (retried where it failed) before the next sample.
            const std::size_t closedFrom = bench.StatusEventCount();
            simulator.SetCoverOpen(false);
            bench.WaitForStatus(closedFrom, svc::PTR_SUE_COVER_OK, 10s);
        }
    }
    if (duringJob) row.jobBytes = simulator.DataBytes().size() - dataBefore;
    row.errors = bench.EventCount(3);
    printer.ClearOutput();
    return row;
}

// ---- Wire use -------------------------------------------------------------------------------------------

struct WireRow {
    int receipts = 0;
    std::size_t bytes = 0;
    double seconds = 0;
    double bytesPerSecond = 0;
    bool complete = false;
};

WireRow MeasureWire(const bench::CBenchDirectory& dir, const Settings& settings,
                    const std::u16string& receipt) {
    WireRow row;
    constexpr int kBaud = 115200;
    sim::CPrinterSimulator::Options options;
    options.linkPath = (dir.Path() / "printer-wire").string();
    options.baudRate = kBaud;
    sim::CPrinterSimulator simulator(options);
    if (!simulator.Start()) return row;
    CBenchPrinter bench(u"BenchWire", simulator.LinkPath(), kBaud);
    if (!bench.Ready()) {
        std::fprintf(stderr, "bench_status: the wire-use printer could not be claimed\n");
        return row;
    }
    svc::CCorvellePOSPrinter& printer = bench.Printer();
    printer.SetPropertyNumber(svc::PIDXPtr_AsyncMode, 1);
    bench.Pump(300ms);
    simulator.ClearReceived();
    bench.Control().ClearCalls();
    for (int i = 0; i < settings.receipts; ++i) {
        if (printer.PrintNormal(svc::PTR_S_RECEIPT, receipt) != svc::OPOS_SUCCESS) break;
        row.receipts = i + 1;
    }
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30 + settings.receipts);
    while (bench.OutputCompleteCount() < static_cast<std::size_t>(row.receipts) && Clock::now() < until) {
        bench.Pump(50ms);
    }
    row.complete = bench.OutputCompleteCount() >= static_cast<std::size_t>(row.receipts);
    bench.Pump(200ms);  // the last bytes come off the line
    const std::vector<sim::ReceivedChunk> chunks = simulator.Received();
    if (chunks.size() < 2) return row;
    // The first read ends the first bytes' line time; what came after it took the time to the last read.
    std::size_t after = 0;
    for (std::size_t i = 1; i < chunks.size(); ++i) after += chunks[i].bytes.size();
    row.bytes = after + chunks.front().bytes.size();
    row.seconds = std::chrono::duration<double>(chunks.back().time - chunks.front().time).count();
    row.bytesPerSecond = row.seconds > 0 ? static_cast<double>(after) / row.seconds : 0;
    return row;
}

// ---- CPU ------------------------------------------------------------------------------------------------

struct CpuRow {
    int receipts = 0;
    double fullUs = 0;         // process CPU per synchronous receipt
    double wallUs = 0;         // wall time per synchronous receipt
    double translationUs = 0;  // CPU of the translation of the same receipt
    double lockFileCalls = 0;  // named-lock file calls per receipt
    double switches = 0;       // context switches of the process per receipt
    double bareUs = 0;         // CPU of the same bytes written in the same paced pieces by a bare loop
    std::size_t receiptBytes = 0;
};

double TranslationMicroseconds(const std::u16string& receipt, std::vector<std::uint8_t>& bytesOut) {
    const svc::CValidationSettings settings = bench::ReceiptSettings(0);
    std::vector<std::uint8_t> out;
    out.reserve(8192);
    auto translate = [&] { bench::TranslateReceipt(settings, receipt, out); };
    for (int i = 0; i < 50; ++i) translate();
    constexpr int kRounds = 2000;
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kRounds; ++i) translate();
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    bytesOut = out;
    return cpu * 1e6 / kRounds;
}

// What pacing alone costs on this machine: the receipt's bytes written to the same simulated printer at
// 115200 baud in the link's pieces (filled up to 100 ms of line time, the next one when 30 ms is left), with
// one timed wait between pieces, by a bare loop without driver, locks or status polls. CPU per receipt.
double BareLineMicroseconds(const std::string& link, const std::vector<std::uint8_t>& bytes, int receipts) {
    const int fd = open(link.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    constexpr long long kCharUs = 10'000'000 / 115200;
    auto nowUs = []() -> long long {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    std::mutex mutex;
    std::condition_variable wake;
    long long lineFreeAt = nowUs();
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int r = 0; r < receipts; ++r) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long long ahead = std::max(0LL, lineFreeAt - nowUs());
            if (ahead > 30'000) {
                std::unique_lock guard(mutex);
                wake.wait_for(guard, std::chrono::microseconds(ahead - 30'000));
                continue;
            }
            const std::size_t room = static_cast<std::size_t>((100'000 - ahead) / kCharUs);
            const ssize_t n = write(fd, bytes.data() + sent, std::min(room, bytes.size() - sent));
            if (n <= 0) {
                close(fd);
                return 0;
            }
            sent += static_cast<std::size_t>(n);
            lineFreeAt = std::max(lineFreeAt, nowUs()) + n * kCharUs;
        }
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    close(fd);
    return cpu * 1e6 / receipts;
}

CpuRow MeasureCpu(const bench::CBenchDirectory& dir, const Settings& settings,
                  const std::u16string& receipt) {
    CpuRow row;
    std::vector<std::uint8_t> receiptBytes;
    row.translationUs = TranslationMicroseconds(receipt, receiptBytes);
    row.receiptBytes = receiptBytes.size();

    const std::string link = (dir.Path() / "printer-cpu").string();
    const bench::CSimulatorProcess simulator(TRW_PRINTER_SIM, link);
    if (!simulator.Started()) {
        std::fprintf(stderr, "bench_status: the simulator did not start\n");
        return row;
    }
    {
        CBenchPrinter bench(u"BenchCpu", link, 115200);
        if (bench.Ready()) {
            svc::CCorvellePOSPrinter& printer = bench.Printer();
            for (int i = 0; i < 5; ++i) printer.PrintNormal(svc::PTR_S_RECEIPT, receipt);  // warm
            const std::uint64_t locks0 = platform::NamedLockFileCalls();
            rusage usage0{};
            getrusage(RUSAGE_SELF, &usage0);
            const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const Clock::time_point wall0 = Clock::now();
            int done = 0;
            for (; done < settings.cpuReceipts; ++done) {
                if (printer.PrintNormal(svc::PTR_S_RECEIPT, receipt) != svc::OPOS_SUCCESS) break;
            }
            const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
            row.receipts = done;
            if (done > 0) {
                row.fullUs = cpu * 1e6 / done;
                row.wallUs = wall * 1e6 / done;
                row.lockFileCalls =
                    static_cast<double>(platform::NamedLockFileCalls() - locks0) / static_cast<double>(done);
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                row.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw - usage0.ru_nvcsw -
                                                   usage0.ru_nivcsw) /
                               static_cast<double>(done);
            }
        } else {
            std::fprintf(stderr, "bench_status: the CPU printer could not be claimed\n");
        }
    }
    if (row.receipts > 0) row.bareUs = BareLineMicroseconds(link, receiptBytes, row.receipts);
    return row;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--samples" && hasValue) {
            settings.samples = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--receipts" && hasValue) {
            settings.receipts = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--cpu-receipts" && hasValue) {
            settings.cpuReceipts = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && hasValue) {
            settings.only = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::printf(
                "usage: bench_status [--samples N] [--receipts N] [--cpu-receipts N] [--only "
                "latency|wire|cpu]\n");
            return 0;
        }
    }
    auto wanted = [&](const char* part) { return settings.only.empty() || settings.only == part; };
    bench::CBenchDirectory dir("trw-bench-status");
    if (dir.Path().empty()) {
        std::fprintf(stderr, "bench_status: no temporary directory\n");
        return 1;
    }
    const std::u16string receipt = bench::LoadReceipt(TRW_RECEIPT_FILE, false);  // the text path
    const Clock::time_point start = Clock::now();

    std::vector<LatencyRow> latency;
    if (wanted("latency")) {
        for (const int baud : {9600, 115200}) {
            for (const bool duringJob : {false, true}) {
                latency.push_back(MeasureLatency(dir, baud, duringJob, false, settings, receipt));
            }
            latency.push_back(MeasureLatency(dir, baud, true, true, settings, receipt));
        }
    }
    WireRow wire;
    if (wanted("wire")) wire = MeasureWire(dir, settings, receipt);
    CpuRow cpu;
    if (wanted("cpu")) cpu = MeasureCpu(dir, settings, receipt);

    std::printf("bench_status (%.0f s)\n\n", std::chrono::duration<double>(Clock::now() - start).count());
    if (!latency.empty()) {
        std::printf("Status change to StatusUpdate, goal p99 <= 500 ms\n");
        std::printf("  %-8s %-10s %-14s %8s %8s %8s %8s %7s %10s %7s  %s\n", "baud", "line", "change",
                    "samples", "p50 ms", "p99 ms", "max ms", "missed", "job bytes", "errors", "goal");
        for (const LatencyRow& r : latency) {
            const double p99 = Percentile(r.ms, 99);
            std::printf("  %-8d %-10s %-14s %8zu %8.0f %8.0f %8.0f %7d %10zu %7zu  %s\n", r.baud,
                        r.duringJob ? "long job" : "idle", r.cover ? "cover open" : "paper near end",
                        r.ms.size(), Percentile(r.ms, 50), p99, Percentile(r.ms, 100), r.missed, r.jobBytes,
                        r.errors, Verdict(r.missed == 0 && !r.ms.empty() && p99 <= 500));
        }
        std::printf("\n");
    }
    if (wanted("wire")) {
        const double share = 100.0 * wire.bytesPerSecond / 11520.0;
        std::printf("Wire use, %d-receipt asynchronous job at 115200 baud, goal >= 99%% of 11,520 bytes/s\n",
                    wire.receipts);
        std::printf("  %zu bytes in %.2f s: %.0f bytes/s = %.2f%%%s  %s\n\n", wire.bytes, wire.seconds,
                    wire.bytesPerSecond, share, wire.complete ? "" : " (job did not complete)",
                    Verdict(wire.complete && share >= 99.0));
    }
    if (wanted("cpu")) {
        const double ratio = cpu.translationUs > 0 ? cpu.fullUs / cpu.translationUs : 0;
        std::printf("CPU per synchronous receipt (%zu bytes of output), goal full stack <= 5x translation\n",
                    cpu.receiptBytes);
        std::printf(
            "  translation %.1f us, full stack %.1f us CPU (%.1f us wall) over %d receipts: %.1fx  %s\n",
            cpu.translationUs, cpu.fullUs, cpu.wallUs, cpu.receipts, ratio,
            Verdict(cpu.receipts > 0 && ratio <= 5.0));
        std::printf("  per receipt: %.1f named-lock file calls, %.1f context switches\n", cpu.lockFileCalls,
                    cpu.switches);
        std::printf("  pacing alone (the same bytes in the same paced pieces by a bare loop, no driver, no status\n"
                    "  polls): %.1f us CPU = %.1fx translation\n",
                    cpu.bareUs, cpu.translationUs > 0 ? cpu.bareUs / cpu.translationUs : 0);
    }
    return 0;
}
