// The asynchronous output thread of the printer service object and its operation queue.
#include "service_object/pipeline/AsyncPrintThread.h"

#include "service_object/base/Opos.h"

namespace svc {
namespace {

/// RAII hold of a collection's own mutex.
class CQueueLock {
public:
    explicit CQueueLock(CPrintOperationCollection& queue) : m_queue(queue) { m_queue.Lock(); }
    ~CQueueLock() { m_queue.Unlock(); }
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

private:
    CPrintOperationCollection& m_queue;
};

}  // namespace

CAsyncPrintThread::Shared::Shared() {
    queue.CreateLock();
}

CAsyncPrintThread::CAsyncPrintThread() : m_shared(std::make_shared<Shared>()) {}

CAsyncPrintThread::~CAsyncPrintThread() {
    Detach(kStopLimitMs);
}

void CAsyncPrintThread::SetExecutor(IOperationExecutor* executor) {
    std::lock_guard<std::mutex> guard(m_shared->executorMutex);
    m_shared->executor = executor;
}

void CAsyncPrintThread::Detach(platform::DWORD milliseconds) {
    Stop(milliseconds);
    std::lock_guard<std::mutex> guard(m_shared->executorMutex);
    m_shared->executor = nullptr;
}

bool CAsyncPrintThread::Start() {
    std::shared_ptr<Shared> shared = m_shared;
    std::shared_ptr<Signals> signals = GetSignals();
    return StartThread([shared, signals]() -> platform::DWORD {
        Body(shared, signals);
        return 0;
    });
}

void CAsyncPrintThread::Enqueue(std::unique_ptr<CPrintOperation> operation) {
    {
        CQueueLock lock(m_shared->queue);
        m_shared->queue.AddOperation(std::move(operation));
    }
    Wake();
}

void CAsyncPrintThread::ClearQueue() {
    // The worker holds the execution lock for the whole execution of the head request: waiting for it lets
    // that request finish and keeps the worker from taking the next one until the queue is empty.
    ++m_shared->clearPending;
    {
        std::lock_guard<std::mutex> execution(m_shared->execution);
        CQueueLock lock(m_shared->queue);
        m_shared->queue.DeleteAll();
        --m_shared->clearPending;
    }
    m_shared->cleared.notify_all();
}

int CAsyncPrintThread::GetQueuedCount() const {
    CQueueLock lock(m_shared->queue);
    return m_shared->queue.GetCount();
}

void CAsyncPrintThread::Body(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Signals>& signals) {
    const platform::HANDLE handles[2] = {signals->wake, signals->stop};
    while (!signals->StopRequested()) {
        bool empty = false;
        {
            CQueueLock lock(shared->queue);
            empty = shared->queue.GetCount() == 0;
        }
        bool ready = false;
        if (!empty) {
            std::lock_guard<std::mutex> guard(shared->executorMutex);
            if (shared->executor != nullptr) {
                ready = shared->executor->CanOutput();
                if (ready) ProcessQueue(*shared, *shared->executor, *signals);
            }
        }
        if (signals->StopRequested()) break;
        if (empty || !ready) {
            // A printer that is not claimed and enabled keeps its queue; look again shortly (enabling also
            // wakes the worker) instead of spinning.
            platform::WaitForMultipleObjects(2, handles, false, empty ? platform::INFINITE : kNotReadyPollMs);
        }
    }
    CQueueLock lock(shared->queue);
    shared->queue.DeleteAll();
}

void CAsyncPrintThread::ProcessQueue(Shared& shared, IOperationExecutor& executor, const Signals& signals) {
    for (;;) {
        if (signals.StopRequested() || !executor.CanOutput()) return;

        std::unique_lock<std::mutex> execution(shared.execution);
        // A ClearQueue that waits for the request just finished goes first (the lock is not fair).
        shared.cleared.wait(execution, [&shared] { return shared.clearPending.load() == 0; });
        CPrintOperation* head = nullptr;
        {
            CQueueLock lock(shared.queue);
            head = shared.queue.GetHeadOperation();
        }
        if (head == nullptr) break;

        executor.SetOutputState(OPOS_S_BUSY);
        const long station = head->GetStation();
        long error = executor.CheckOutputStation(station);
        if (error == 0) {
            PrintResultsPtr results = executor.Execute(*head);
            if (!results || results->m_resultCode == OPOS_SUCCESS) {
                const long outputId = head->GetOutputId();
                {
                    CQueueLock lock(shared.queue);
                    shared.queue.DeleteHead();
                }
                executor.ReportOutputComplete(outputId);
                executor.SetOutputState(OPOS_S_IDLE);
                continue;
            }
            if (results->m_stopped) {
                // Stopped by disabling, releasing or closing: kept with its progress and no event; it goes
                // on where it stopped once the printer is claimed and enabled again.
                executor.SetOutputState(OPOS_S_IDLE);
                execution.unlock();
                platform::WaitForSingleObject(signals.stop, kRetryPauseMs);
                continue;
            }
            // A request that could not print because the printer could not take it (not ready, link lost)
            // is kept like one whose station check failed; any other failure drops it silently.
            error = executor.DeviceErrorOf(*results, station);
            if (error == 0) {
                {
                    CQueueLock lock(shared.queue);
                    shared.queue.DeleteHead();
                }
                executor.SetOutputState(OPOS_S_IDLE);
                continue;
            }
        }

        // The station cannot print: the request stays at the head. Nothing is locked while the application
        // answers, so it may call ClearOutput from its handler.
        execution.unlock();
        const long response = executor.ReportStationError(station, error);
        if (response == OPOS_ER_CLEAR) {
            executor.ClearAfterError();
        } else if (!signals.StopRequested()) {
            platform::WaitForSingleObject(signals.stop, kRetryPauseMs);
        }
    }
    executor.SetOutputState(OPOS_S_IDLE);
    executor.ReportIdle();
}

}  // namespace svc
