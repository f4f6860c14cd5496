// Text output end to end on the simulated printer (reading at full speed): synchronous PrintNormal of the
// bench receipt (receipts per second), and the time from an asynchronous PrintNormal call to its return.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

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

/// A private store and lock directory, the simulator, and a claimed, enabled printer on a link of its own.
class CBenchPrinter {
public:
    CBenchPrinter() {
        if (m_dir.Path().empty()) return;
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir.Path() / "printer").string();
        m_simulator = std::make_unique<sim::CPrinterSimulator>(options);
        if (!m_simulator->Start()) return;

        common::PrinterEntry entry;
        entry.name = u"BenchPrinter";
        entry.interfaceName = platform::Utf8ToUtf16(m_simulator->LinkPath());
        entry.flowCtrl = 0;
        if (!common::SavePrinterEntry(entry)) return;
        m_link = std::make_unique<svc::CVX6100DLL>();
        m_control = control::CControlObject::Create();
        m_printer = std::make_unique<svc::CCorvellePOSPrinter>(*m_link);
        if (m_printer->OpenService(u"POSPrinter", entry.name, m_control.Get()) != svc::OPOS_SUCCESS) return;
        if (m_printer->Claim(1000) != svc::OPOS_SUCCESS) return;
        m_printer->SetPropertyNumber(svc::PIDX_DeviceEnabled, 1);
        m_ready = m_printer->GetPropertyNumber(svc::PIDX_ResultCode) == svc::OPOS_SUCCESS;
    }
    ~CBenchPrinter() {
        if (m_printer) {
            m_printer->Release();
            m_printer->Close();
            m_printer.reset();
        }
        m_link.reset();
        m_simulator.reset();
    }

    bool Ready() const { return m_ready; }
    svc::CCorvellePOSPrinter& Printer() { return *m_printer; }
    control::CControlObject& Control() { return *m_control.Get(); }
    sim::CPrinterSimulator& Simulator() { return *m_simulator; }

private:
    bench::CBenchDirectory m_dir{"trw-bench-model"};
    std::unique_ptr<sim::CPrinterSimulator> m_simulator;
    std::unique_ptr<svc::CVX6100DLL> m_link;
    platform::ComPtr<control::CControlObject> m_control;
    std::unique_ptr<svc::CCorvellePOSPrinter> m_printer;
    bool m_ready = false;
};

/// Synchronous PrintNormal of the whole receipt; items per second = receipts per second.
void BM_PrintNormalSync(benchmark::State& state) {
    CBenchPrinter bench;
    if (!bench.Ready()) {
        state.SkipWithError("the simulated printer could not be claimed");
        return;
    }
    const std::u16string receipt = bench::LoadReceipt(TRW_RECEIPT_FILE, false);  // the text path
    for (auto _ : state) {
        if (bench.Printer().PrintNormal(svc::PTR_S_RECEIPT, receipt) != svc::OPOS_SUCCESS) {
            state.SkipWithError("PrintNormal failed");
            break;
        }
        // Keep the simulator's record small; what it read is not the measure.
        state.PauseTiming();
        bench.Simulator().ClearReceived();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(receipt.size()));
}
BENCHMARK(BM_PrintNormalSync)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The time an asynchronous PrintNormal call takes to return (parse, snapshot and queue). The worker prints
/// meanwhile; every 50 calls the queue is drained outside the timing so that it stays short.
void BM_PrintNormalAsyncReturn(benchmark::State& state) {
    CBenchPrinter bench;
    if (!bench.Ready()) {
        state.SkipWithError("the simulated printer could not be claimed");
        return;
    }
    bench.Printer().SetPropertyNumber(svc::PIDXPtr_AsyncMode, 1);
    const std::u16string receipt = bench::LoadReceipt(TRW_RECEIPT_FILE, false);  // the text path
    long calls = 0;
    for (auto _ : state) {
        if (bench.Printer().PrintNormal(svc::PTR_S_RECEIPT, receipt) != svc::OPOS_SUCCESS) {
            state.SkipWithError("PrintNormal failed");
            break;
        }
        if (++calls % 50 == 0) {
            state.PauseTiming();
            while (bench.Printer().GetPipeline().GetWorker().GetQueuedCount() > 0) {
                bench.Control().PumpUntil(bench.Control().GetCallCount() + 1, 5);
            }
            bench.Control().ClearCalls();
            bench.Simulator().ClearReceived();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PrintNormalAsyncReturn)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
