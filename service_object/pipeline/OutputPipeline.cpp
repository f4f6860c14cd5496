// The output pipeline of the printer service object: submission and routing, the station buffers, the
// queue and its worker, output ids and the ErrorEvent retry and clear loop.
#include "service_object/pipeline/OutputPipeline.h"

#include "service_object/base/Opos.h"
#include "service_object/pipeline/RotatePrintOperation.h"
#include "service_object/pipeline/TransactionPrintOperation.h"

namespace svc {
namespace {

constexpr long kRotationDirectionMask = 0x0FFF;
constexpr platform::DWORD kWorkerStopMs = 5000;

bool IsPrinterCondition(long code) {
    return code == OPOS_E_OFFLINE || (code >= OPOS_EPTR_COVER_OPEN && code <= OPOS_EPTR_SLP_EMPTY);
}

bool IsSingleStation(long station) {
    return station == PTR_S_JOURNAL || station == PTR_S_RECEIPT || station == PTR_S_SLIP;
}

}  // namespace

COutputPipeline::COutputPipeline(IOutputHost& host, IPrinterModel& model, IStatusEventSink& events)
    : m_host(host), m_model(model), m_events(events), m_transactionMode(PTR_TP_NORMAL) {}

COutputPipeline::~COutputPipeline() {
    m_worker.Detach(kWorkerStopMs);
}

bool COutputPipeline::Start() {
    m_worker.SetExecutor(this);
    return m_worker.Start();
}

void COutputPipeline::Stop(platform::DWORD milliseconds) {
    m_worker.Stop(milliseconds);
}

void COutputPipeline::Detach(platform::DWORD milliseconds) {
    m_worker.Detach(milliseconds);
}

// ---- Submission ---------------------------------------------------------------------------------------------

long COutputPipeline::Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font) {
    m_host.SetOutputState(OPOS_S_BUSY);
    std::unique_ptr<CPrinterState> snapshot = m_host.MakeSnapshot();
    if (font != nullptr) snapshot->m_parseFontState.CopyFrom(*font);
    operation->SetState(std::move(snapshot));

    {
        std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
        const long station = operation->GetStation();
        const int kind = operation->GetKind();
        if (IsSingleStation(station) && !m_host.HasStation(station)) {
            // A station the printer does not have never prints: refused, even when a transaction buffer was
            // opened for it, so that nothing is accepted into a buffer that no one can print.
            m_host.SetOutputState(OPOS_S_IDLE);
            return m_host.SetResult(OPOS_E_ILLEGAL, 0);
        }
        if (kind != kOperationRotatePrint && m_stationBuffers.RotationAccepts(station, kind)) {
            if (m_stationBuffers.IsUpsideDown(station)) {
                // Upside-down output prints one request at a time, each as its own rotation request, while
                // the rotation stays open.
                std::unique_ptr<CRotatePrintCollection> buffer = m_stationBuffers.DetachRotation(station);
                const long rotation = buffer->GetRotation();
                buffer->AddOperation(std::move(operation));
                m_stationBuffers.OpenRotation(station, rotation);
                operation = std::make_unique<CRotatePrintOperation>(0, std::move(buffer));
            } else if (m_stationBuffers.IsRotationCollecting(station)) {
                m_stationBuffers.StationBuffers(station)->m_rotation->AddOperation(std::move(operation));
                m_host.SetOutputState(OPOS_S_IDLE);
                return m_host.SetResult(OPOS_SUCCESS, 0);
            }
        }
        if (operation->GetKind() != kOperationTransactionPrint &&
            m_stationBuffers.HasTransaction(operation->GetStation())) {
            m_stationBuffers.StationBuffers(operation->GetStation())
                ->m_transaction->AddOperation(std::move(operation));
            m_host.SetOutputState(OPOS_S_IDLE);
            return m_host.SetResult(OPOS_SUCCESS, 0);
        }
    }
    return ExecuteOrQueue(std::move(operation));
}

long COutputPipeline::ExecuteOrQueue(std::unique_ptr<CPrintOperation> operation) {
    // DirectIO points to the caller's variables: it runs at once in both modes.
    if (!m_host.IsAsyncMode() || operation->IsKind(kOperationDirectIO)) {
        PrintResultsPtr results = Execute(*operation);
        operation.reset();
        m_host.SetOutputState(OPOS_S_IDLE);
        if (!results) return m_host.SetResult(OPOS_SUCCESS, 0);
        return m_host.SetResult(results->m_resultCode, results->m_resultCodeExtended);
    }
    const long outputId = NextOutputId();
    operation->SetOutputId(outputId);
    m_host.SetOutputId(outputId);
    m_worker.Enqueue(std::move(operation));
    m_host.SetOutputState(OPOS_S_IDLE);
    return m_host.SetResult(OPOS_SUCCESS, 0);
}

PrintResultsPtr COutputPipeline::Execute(CPrintOperation& operation) {
    PrintResultsPtr results = m_runner.Run(operation);
    if (results && results->m_deviceFailure && m_host.IsOutputStopping()) results->m_stopped = true;
    return results;
}

// ---- ClearOutput ----------------------------------------------------------------------------------------------

void COutputPipeline::ClearBuffers() {
    std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
    m_stationBuffers.ClearAllBuffers();
}

long COutputPipeline::ClearOutput() {
    m_events.ClearEvents();
    m_worker.ClearQueue();
    ClearBuffers();
    return m_model.ClearDeviceOutput();
}

// ---- TransactionPrint and RotatePrint ---------------------------------------------------------------------------

void COutputPipeline::BeginTransactionPrint(long station, long control) {
    std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
    if (control == PTR_TP_TRANSACTION) {
        m_transactionMode = PTR_TP_TRANSACTION;
        m_stationBuffers.OpenTransaction(station);
    } else if (control == PTR_TP_NORMAL) {
        m_transactionMode = PTR_TP_NORMAL;
    }
}

long COutputPipeline::EndTransactionPrint(long station, long control) {
    std::unique_lock<std::recursive_mutex> guard(m_bufferMutex);
    if (control == PTR_TP_TRANSACTION) {
        m_transactionMode = PTR_TP_TRANSACTION;
        const bool open = m_stationBuffers.HasTransaction(station) || m_stationBuffers.OpenTransaction(station);
        return m_host.SetResult(open ? OPOS_SUCCESS : OPOS_E_ILLEGAL, 0);
    }
    if (control != PTR_TP_NORMAL) return m_host.SetResult(OPOS_E_ILLEGAL, 0);
    m_transactionMode = PTR_TP_NORMAL;
    std::unique_ptr<CPrintOperationCollection> buffer = m_stationBuffers.DetachTransaction(station);
    guard.unlock();
    if (!buffer || buffer->GetCount() == 0) return m_host.SetResult(OPOS_SUCCESS, 0);
    // The hand-over's submission sets the result (in asynchronous mode its OutputCompleteEvent reports the
    // whole buffer).
    return Submit(std::make_unique<CTransactionPrintOperation>(station, std::move(buffer)));
}

long COutputPipeline::RotatePrint(long station, long rotation) {
    std::unique_lock<std::recursive_mutex> guard(m_bufferMutex);
    const long current = m_stationBuffers.RotationValue(station);
    if (rotation == current) return OPOS_SUCCESS;
    // Every change of the rotation ends the open one: what it collected prints first, with the rotation it
    // was collected for, and is never dropped in favour of the new buffer. That includes a change of the
    // barcode flag alone and an open buffer whose direction is normal (a flag with PTR_RP_NORMAL).
    std::unique_ptr<CRotatePrintCollection> ended = m_stationBuffers.DetachRotation(station);
    const bool open = (current & kRotationDirectionMask) == PTR_RP_NORMAL ||
                      (rotation & kRotationDirectionMask) != PTR_RP_NORMAL;
    // Only a station without buffers cannot open one, and such a station had nothing to end.
    if (open && !m_stationBuffers.OpenRotation(station, rotation)) return OPOS_E_FAILURE;
    guard.unlock();
    if (ended && ended->GetCount() > 0) {
        const long code = Submit(std::make_unique<CRotatePrintOperation>(station, std::move(ended)));
        if (code != 0) return code;
    }
    return OPOS_SUCCESS;
}

// ---- The worker's calls -------------------------------------------------------------------------------------------

bool COutputPipeline::CanOutput() const {
    return m_host.CanOutput();
}

long COutputPipeline::CheckOutputStation(long station) const {
    return m_host.CheckStation(station);
}

long COutputPipeline::DeviceErrorOf(const CPrintResults& results, long station) const {
    const bool condition =
        results.m_resultCode == OPOS_E_EXTENDED && IsPrinterCondition(results.m_resultCodeExtended);
    if (!results.m_deviceFailure && results.m_resultCode != OPOS_E_OFFLINE && !condition) return 0;
    const long now = m_host.CheckStation(station);
    if (now != 0) return now;
    return condition ? results.m_resultCodeExtended : OPOS_E_OFFLINE;
}

void COutputPipeline::SetOutputState(long state) {
    m_host.SetOutputState(state);
}

long COutputPipeline::ReportStationError(long station, long extended) {
    m_host.SetErrorProperties(PTR_EL_RECOVERABLE, station, u"See ResultCodeExtended");
    long response = extended;
    m_events.RaiseError(extended, &response, true);
    m_host.SetErrorProperties(PTR_EL_NONE, station, {});
    return response;
}

void COutputPipeline::ReportOutputComplete(long outputId) {
    m_events.RaiseOutputComplete(outputId, false);
}

void COutputPipeline::ClearAfterError() {
    // The application asked to clear: done even when the device was disabled meanwhile.
    ClearOutput();
}

void COutputPipeline::ReportIdle() {
    if (m_host.TakeFlagWhenIdle()) m_events.RaiseStatusUpdate(PTR_SUE_IDLE, false);
}

}  // namespace svc
