// POSIX threads behind CreateThread: detached std::threads whose shared record outlives every handle.
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "PosixSyncCore.h"
#include "platform/Log.h"
#include "platform/Thread.h"

namespace platform {
namespace {

std::atomic<DWORD> g_nextThreadId{1};

// The calling thread's id (0 until first asked) and whether its exit clean-up ran. Plain values, so they stay
// usable while other thread-local objects are destroyed.
thread_local DWORD t_id = 0;
thread_local bool t_exited = false;

// Its destructor runs when the thread ends (any thread, also ones not started by CreateThread) and gives up
// what the thread still owns.
struct ThreadExitHook {
    ~ThreadExitHook() { detail::ThreadExiting(); }
    void Touch() {}
};

thread_local ThreadExitHook t_exitHook;

DWORD CurrentId() {
    if (t_id == 0) {
        t_id = g_nextThreadId.fetch_add(1);
        t_exitHook.Touch();
    }
    return t_id;
}

// A thread as a waitable object: signalled once its body has returned. Guarded by SyncLock().
class ThreadObject : public HandleObject {
public:
    explicit ThreadObject(DWORD id) : m_id(id) {}

    bool Ready(DWORD) const override { return m_ended; }
    bool Take(DWORD) override { return false; }

    void End(DWORD exitCode) {
        m_exitCode = exitCode;
        m_ended = true;
        NotifyWaiters();
    }
    DWORD ExitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }
    DWORD Id() const { return m_id; }
    bool m_abandoned = false;

private:
    DWORD m_id;
    bool m_ended = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

std::shared_ptr<ThreadObject> LookupThread(HANDLE handle) {
    auto thread = std::dynamic_pointer_cast<ThreadObject>(detail::LookupHandleLocked(handle));
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

namespace detail {

DWORD ReserveThreadId() {
    return g_nextThreadId.fetch_add(1);
}

void AdoptThreadId(DWORD threadId) {
    t_id = threadId;
    t_exitHook.Touch();
}

void ThreadExiting() {
    if (t_exited || t_id == 0) return;
    t_exited = true;
    std::vector<std::shared_ptr<void>> dropLater;  // released after the lock
    std::lock_guard<std::mutex> guard(SyncLock());
    MutexThreadExitLocked(t_id);
    MessageLoopThreadExitLocked(t_id, dropLater);
}

}  // namespace detail

DWORD GetCurrentThreadId() {
    return CurrentId();
}

HANDLE CreateThread(std::function<DWORD()> body, DWORD* threadId) {
    if (!body) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD id = detail::ReserveThreadId();
    auto object = std::make_shared<ThreadObject>(id);
    HANDLE handle;
    {
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        handle = detail::AddHandleLocked(object);
    }
    try {
        std::thread([object, body = std::move(body)]() mutable {
            detail::AdoptThreadId(object->Id());
            DWORD exitCode;
            try {
                exitCode = body();
            } catch (const std::exception& e) {
                LogMessage(std::string("thread ") + std::to_string(object->Id()) +
                           " ended by exception: " + e.what());
                exitCode = static_cast<DWORD>(-1);
            } catch (...) {
                LogMessage("thread " + std::to_string(object->Id()) + " ended by an unknown exception");
                exitCode = static_cast<DWORD>(-1);
            }
            try {
                body = nullptr;  // the captures go before the thread counts as ended
            } catch (...) {
                LogMessage("thread " + std::to_string(object->Id()) +
                           ": exception while releasing its state");
            }
            detail::ThreadExiting();
            std::lock_guard<std::mutex> guard(detail::SyncLock());
            if (object->m_abandoned)
                LogMessage("abandoned thread " + std::to_string(object->Id()) + " ended");
            object->End(exitCode);
        }).detach();
    } catch (const std::system_error& e) {
        LogMessage(std::string("CreateThread: ") + e.what());
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) *threadId = id;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto thread = LookupThread(handle);
    if (!thread || exitCode == nullptr) {
        if (thread) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    *exitCode = thread->ExitCode();
    return TRUE_;
}

BOOL AbandonThread(HANDLE handle) {
    DWORD id;
    {
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        auto thread = LookupThread(handle);
        if (!thread) return FALSE_;
        if (thread->ExitCode() != STILL_ACTIVE || thread->m_abandoned) return TRUE_;
        thread->m_abandoned = true;
        id = thread->Id();
    }
    LogMessage("thread " + std::to_string(id) + " did not stop in time; left to end by itself");
    return TRUE_;
}

BOOL TerminateThread(HANDLE handle, DWORD /*exitCode*/) {
    return AbandonThread(handle);
}

}  // namespace platform
