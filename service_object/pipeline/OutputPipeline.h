// The output pipeline of the printer service object: submission and routing, the station buffers, the
// queue and its worker, output ids and the ErrorEvent retry and clear loop.
#pragma once

#include <memory>
#include <mutex>

#include "service_object/events/StatusEventSink.h"
#include "service_object/pipeline/AsyncPrintThread.h"
#include "service_object/pipeline/OperationExecutor.h"
#include "service_object/pipeline/OperationRunner.h"
#include "service_object/pipeline/OutputHost.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/StationsBufferPrintingSetting.h"
#include "service_object/translation/PrinterFontState.h"

namespace svc {

/// Everything that happens to an output request after its front end accepted it. The printer service object
/// owns one for its whole life; it reaches the properties through IOutputHost, the model through
/// IPrinterModel and the application through the event sink. The pipeline owns each request's progress
/// (CPrintProgress) and prints transactions, rotations and the pieces of a PrintNormal call itself
/// (COperationRunner); the model only turns one request into bytes.
///
/// Threads and locks: Submit, the buffer operations and ClearOutput run on the Control Object's thread; the
/// worker executes queued requests and, after an OPOS_ER_CLEAR answer, runs ClearOutput itself. The station
/// buffers are guarded by m_bufferMutex (both threads), so a clear by the worker and the application's
/// output never touch a buffer at the same time; it is never held while a request executes or while an
/// event waits for delivery. The queue has its own lock (CAsyncPrintThread).
class COutputPipeline : private IOperationExecutor {
public:
    COutputPipeline(IOutputHost& host, IPrinterModel& model, IStatusEventSink& events);
    /// Stops the worker (its stop limit) before the members go.
    ~COutputPipeline() override;
    COutputPipeline(const COutputPipeline&) = delete;
    COutputPipeline& operator=(const COutputPipeline&) = delete;

    /// Starts the worker (OpenService); false when it cannot start.
    bool Start();
    /// Stops the worker (Close); queued requests are dropped. It can be started again.
    void Stop(platform::DWORD milliseconds);
    /// Stops the worker for good; afterwards it never calls the host or the model again (the model calls it
    /// first in its destruction).
    void Detach(platform::DWORD milliseconds);
    /// Wakes the worker (enabling the device picks a kept queue up at once).
    void Wake() { m_worker.Wake(); }

    /// Attaches a property snapshot (with font as its parse font state when given), then refuses output to a
    /// station the printer does not have, or puts the request into an open rotation or transaction buffer,
    /// or executes it at once (AsyncMode false: its results become ResultCode) or queues it with the next
    /// output id (AsyncMode true). DirectIO always executes at once.
    long Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font = nullptr);
    /// Executes one request (a collection request through the runner, each of its requests through the
    /// model); nullptr means success.
    PrintResultsPtr Execute(CPrintOperation& operation) override;

    /// ClearOutput after its state check: drops the waiting events, the queue (after a running execution)
    /// and the contents of every station buffer, which stay open, then calls the model's ClearDeviceOutput
    /// and answers what it answers.
    long ClearOutput();
    /// Drops every queued request; waits for a running execution first.
    void ClearQueue() { m_worker.ClearQueue(); }

    /// TransactionPrint before its checks: control PTR_TP_TRANSACTION sets the mode and opens the station's
    /// buffer when it has none; PTR_TP_NORMAL sets the mode.
    void BeginTransactionPrint(long station, long control);
    /// TransactionPrint after its checks: opens (11) or hands over (12) the station's transaction; sets and
    /// answers the result (106 for another control; a hand-over's submission sets its own).
    long EndTransactionPrint(long station, long control);
    /// RotatePrint after its checks and the model's SetRotation: keeps the rotation in force, or ends the
    /// open rotation (what it collected is submitted first, never dropped) and opens the new one. Answers 0,
    /// the submission's error, or OPOS_E_FAILURE when the station has no buffers.
    long RotatePrint(long station, long rotation);

    /// PTR_TP_NORMAL or PTR_TP_TRANSACTION, last set by TransactionPrint.
    long GetTransactionMode() const { return m_transactionMode; }
    void SetTransactionMode(long mode) { m_transactionMode = mode; }
    /// The station buffers. Use them from the Control Object's thread only (tests, diagnostics).
    CStationsBufferPrintingSetting& GetStationBuffers() { return m_stationBuffers; }
    CAsyncPrintThread& GetWorker() { return m_worker; }
    /// Increments the output id counter and answers the new value (the first id is 1).
    long NextOutputId() { return ++m_outputRequestCounter; }
    /// The counter's last value (0 before the first asynchronous request); never reset.
    long GetOutputRequestCounter() const { return m_outputRequestCounter; }

private:
    long ExecuteOrQueue(std::unique_ptr<CPrintOperation> operation);
    /// Empties the buffers (under the buffer lock).
    void ClearBuffers();

    // ---- IOperationExecutor (the worker's calls) -------------------------------------------------------
    bool CanOutput() const override;
    long CheckOutputStation(long station) const override;
    long DeviceErrorOf(const CPrintResults& results, long station) const override;
    void SetOutputState(long state) override;
    long ReportStationError(long station, long extended) override;
    void ReportOutputComplete(long outputId) override;
    void ClearAfterError() override;
    void ReportIdle() override;

    IOutputHost& m_host;
    IPrinterModel& m_model;
    IStatusEventSink& m_events;
    COperationRunner m_runner{m_host, m_model};  // used by the executing thread only
    long m_transactionMode;  // Control Object's thread (the PrintNormal front end reads it)
    std::atomic<long> m_outputRequestCounter{0};
    /// Guards m_stationBuffers (see the class comment).
    std::recursive_mutex m_bufferMutex;
    CStationsBufferPrintingSetting m_stationBuffers;
    CAsyncPrintThread m_worker;  ///< last: stopped first
};

}  // namespace svc
