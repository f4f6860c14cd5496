// Base of the library's worker threads: the thread handle, the wake/stop/ended/done events and the stop flag.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"

namespace svc {

/// Base of the worker threads (output worker, event dispatch thread, status thread).
///
/// A thread cannot be killed safely on this platform: a body that misses the stop limit is abandoned and
/// ends by itself later. Everything a body touches therefore lives in shared state that the body holds a
/// reference to: the events and the stop flag are in `Signals` (shared_ptr), and a subclass's body captures
/// shared_ptrs to its own state, never `this`. Every wait of a body must also wake on the stop event.
class COPOSThread : public CObject {
public:
    /// Default stop limit of the owners (Close, destruction).
    static constexpr platform::DWORD kStopLimitMs = 5000;

    /// The events and the stop flag, shared by the owner and the running body. All four events are
    /// auto-reset and start unsignalled; they are closed when the last holder lets go.
    struct Signals {
        Signals();
        ~Signals();
        Signals(const Signals&) = delete;
        Signals& operator=(const Signals&) = delete;

        /// True when the body is asked to end.
        bool StopRequested() const { return stopFlag.load() != 0; }

        platform::HANDLE wake = nullptr;          ///< set by producers when there is work
        platform::HANDLE stop = nullptr;          ///< set by Stop
        platform::HANDLE ended = nullptr;         ///< set by the body as its last action
        platform::HANDLE done = nullptr;          ///< status thread only: set after each status delivery
        std::atomic<platform::LONG> stopFlag{0};  ///< 1 asks the body to end; written by Stop
    };

    COPOSThread();
    /// Stops a running thread (kStopLimitMs).
    ~COPOSThread() override;
    COPOSThread(const COPOSThread&) = delete;
    COPOSThread& operator=(const COPOSThread&) = delete;

    /// Sets the wake event.
    void Wake();
    /// Asks the body to end and waits up to milliseconds; a body that misses the limit is abandoned: it keeps
    /// the signals it started with (its stop flag stays 1, so it still ends) and the owner gets fresh ones.
    /// Afterwards no thread runs and the stop flag is 0. Called by the body itself, it does not wait and
    /// the body ends when it returns to its loop. Always true.
    bool Stop(platform::DWORD milliseconds);
    /// True while a started thread has not been stopped.
    bool IsRunning() const { return m_thread != nullptr; }
    /// The running thread's handle, nullptr when none.
    platform::HANDLE GetThreadHandle() const { return m_thread; }

    /// The current signals (a copy of the reference: a body captures it at start).
    std::shared_ptr<Signals> GetSignals() const;
    platform::HANDLE GetWakeEvent() const { return GetSignals()->wake; }
    platform::HANDLE GetStopEvent() const { return GetSignals()->stop; }
    platform::HANDLE GetEndedEvent() const { return GetSignals()->ended; }
    platform::HANDLE GetDoneEvent() const { return GetSignals()->done; }
    bool StopRequested() const { return GetSignals()->StopRequested(); }

protected:
    /// Starts body on a new thread and keeps its handle; false when a thread already runs or creation fails.
    /// The body must capture only shared state. An exception escaping it ends the thread with exit code
    /// (DWORD)-1; the ended event is set after the body in every case.
    bool StartThread(std::function<platform::DWORD()> body);

private:
    mutable std::mutex m_signalsMutex;  // guards m_signals: Stop replaces it while producers Wake
    std::shared_ptr<Signals> m_signals;
    platform::HANDLE m_thread = nullptr;  ///< touched only by the owner's thread (Start, Stop)
    platform::DWORD m_threadId = 0;       ///< id of the running thread, 0 when none
};

}  // namespace svc
