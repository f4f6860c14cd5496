// Internals shared by the POSIX synchronisation, thread and message-loop implementations (not a public
// header).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Sync.h"

namespace platform {

namespace detail {

/// One blocked thread. Guarded by SyncLock(); registered with every object it waits on.
struct Waiter {
    std::condition_variable cv;
    bool woken = false;
};

}  // namespace detail

/// Base of every object a HANDLE (or a thread's message queue) stands for. All members are guarded by
/// detail::SyncLock() and touched by any thread. Destructors never take SyncLock().
class HandleObject {
public:
    virtual ~HandleObject() = default;

    /// Signalled for the calling thread as far as this process can tell.
    virtual bool Ready(DWORD threadId) const = 0;
    /// A named mutex that this process must still lock against other processes before Take.
    virtual bool NeedsProcessLock() const { return false; }
    virtual bool TryProcessLock() { return true; }
    virtual void DropProcessLock() {}
    /// Consumes the signal (auto-reset event, mutex ownership); true when a mutex was abandoned.
    virtual bool Take(DWORD threadId) = 0;
    /// One handle of this object was closed.
    virtual void HandleClosed() {}

    void NotifyWaiters() {
        for (detail::Waiter* waiter : m_waiters) {
            waiter->woken = true;
            waiter->cv.notify_one();
        }
    }

    std::vector<detail::Waiter*> m_waiters;  // guarded by SyncLock()
};

namespace detail {

/// The one lock of every in-process synchronisation state (leaked on purpose: threads may outlive statics).
std::mutex& SyncLock();

/// Enters an object into the handle table; answers its new token. Caller holds SyncLock().
HANDLE AddHandleLocked(std::shared_ptr<HandleObject> object);
/// The object of a token, or nullptr (ERROR_INVALID_HANDLE is set). Caller holds SyncLock().
std::shared_ptr<HandleObject> LookupHandleLocked(HANDLE handle);

/// The wait of WaitForMultipleObjects / MsgWaitForMultipleObjects; `queue` (may be nullptr) is the caller's
/// message queue, answered as WAIT_OBJECT_0 + objects.size(). `lock` holds SyncLock().
DWORD WaitLocked(std::unique_lock<std::mutex>& lock,
                 const std::vector<std::shared_ptr<HandleObject>>& objects, bool waitAll, DWORD milliseconds,
                 HandleObject* queue);

/// Gives the calling thread (just started by CreateThread) the id reserved for it.
void AdoptThreadId(DWORD threadId);
DWORD ReserveThreadId();
/// Ends the calling thread's ownerships: its mutexes become abandoned, its windows and queue go away.
/// Runs when a thread body returns and again (doing nothing) when the thread's records are destroyed.
void ThreadExiting();
/// Mutex and message-loop halves of ThreadExiting. Caller holds SyncLock().
void MutexThreadExitLocked(DWORD threadId);
/// What it takes out (windows with their handlers) goes into `dropLater`, released after SyncLock().
void MessageLoopThreadExitLocked(DWORD threadId, std::vector<std::shared_ptr<void>>& dropLater);

}  // namespace detail
}  // namespace platform
