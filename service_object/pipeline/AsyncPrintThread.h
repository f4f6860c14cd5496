// The asynchronous output thread of the printer service object and its operation queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "service_object/base/OPOSThread.h"
#include "service_object/pipeline/OperationExecutor.h"
#include "service_object/pipeline/PrintOperationCollection.h"

namespace svc {

/// The output worker, started at OpenService and stopped at Close: executes queued requests in order,
/// raises an OutputCompleteEvent for each one that printed and an ErrorEvent while a station cannot print.
///
/// Threads and locks (all in Shared, which the running body holds, never this object):
/// - the queue lock (the queue's unnamed mutex) guards the queue; held only for short steps, so a
///   submission never waits for the printer;
/// - the execution lock is held by the worker while it executes the head request; ClearQueue takes it
///   first, so a ClearOutput during a long execution returns after that execution with an empty queue;
/// - the executor lock guards the executor pointer: the worker holds it while it calls the executor, and
///   Detach takes it, so an abandoned body never calls a service object that has gone.
class CAsyncPrintThread : public COPOSThread {
public:
    /// How long the worker waits before it looks again at a queue it may not print (not claimed and
    /// enabled); enabling the device also wakes it at once.
    static constexpr platform::DWORD kNotReadyPollMs = 100;
    /// Pause before a request is retried after the application answered an ErrorEvent with retry, so that
    /// a printer that stays unable to print is not hammered (status reports come every 200 ms).
    static constexpr platform::DWORD kRetryPauseMs = 100;

    CAsyncPrintThread();
    ~CAsyncPrintThread() override;

    /// The executor the worker calls (the printer service object); must stay valid until Detach.
    void SetExecutor(IOperationExecutor* executor);
    /// Stops the worker (limit in milliseconds) and forgets the executor; once it returns the executor is
    /// never called again.
    void Detach(platform::DWORD milliseconds);

    /// Starts the worker body; false when it already runs or cannot start.
    bool Start();

    /// Appends a request under the queue lock and wakes the worker.
    void Enqueue(std::unique_ptr<CPrintOperation> operation);
    /// Waits for a running execution to finish, then deletes every queued request.
    void ClearQueue();
    /// Requests waiting in the queue (including one being executed).
    int GetQueuedCount() const;

private:
    struct Shared {
        Shared();
        CPrintOperationCollection queue;  ///< guarded by its own mutex (the queue lock)
        std::mutex execution;             ///< held while the head request executes
        /// ClearQueue calls waiting for the execution lock; the worker lets them go first.
        std::atomic<int> clearPending{0};
        std::condition_variable cleared;  ///< with execution: signalled when a ClearQueue is done
        std::mutex executorMutex;         ///< guards executor
        IOperationExecutor* executor = nullptr;
    };

    static void Body(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Signals>& signals);
    static void ProcessQueue(Shared& shared, IOperationExecutor& executor, const Signals& signals);

    std::shared_ptr<Shared> m_shared;
};

}  // namespace svc
