// Worker thread base: start, wake and stop with a limit.
#include "service_object/base/OPOSThread.h"

#include <utility>

#include "platform/Log.h"
#include "platform/Thread.h"

namespace svc {

COPOSThread::Signals::Signals()
    : wake(platform::CreateEvent(false, false)),
      stop(platform::CreateEvent(false, false)),
      ended(platform::CreateEvent(false, false)),
      done(platform::CreateEvent(false, false)) {}

COPOSThread::Signals::~Signals() {
    for (platform::HANDLE h : {wake, stop, ended, done}) {
        if (h != nullptr) platform::CloseHandle(h);
    }
}

COPOSThread::COPOSThread() : m_signals(std::make_shared<Signals>()) {}

COPOSThread::~COPOSThread() {
    Stop(kStopLimitMs);
}

std::shared_ptr<COPOSThread::Signals> COPOSThread::GetSignals() const {
    std::lock_guard<std::mutex> guard(m_signalsMutex);
    return m_signals;
}

void COPOSThread::Wake() {
    platform::SetEvent(GetSignals()->wake);
}

bool COPOSThread::StartThread(std::function<platform::DWORD()> body) {
    if (m_thread != nullptr || !body) return false;
    m_signals->stopFlag.store(0);
    platform::ResetEvent(m_signals->stop);  // a stop left over from the last run must not cut this one short
    platform::ResetEvent(m_signals->ended);
    // The wrapper holds the signals so that a body abandoned by Stop still finds them valid.
    auto run = [signals = m_signals, body = std::move(body)]() -> platform::DWORD {
        platform::DWORD code = static_cast<platform::DWORD>(-1);
        try {
            code = body();
        } catch (...) {
            platform::LogMessage("worker thread: an exception ended the thread");
        }
        platform::SetEvent(signals->ended);
        return code;
    };
    m_thread = platform::CreateThread(std::move(run), &m_threadId);
    return m_thread != nullptr;
}

bool COPOSThread::Stop(platform::DWORD milliseconds) {
    if (m_thread == nullptr) return true;
    m_signals->stopFlag.store(1);
    platform::ResetEvent(m_signals->ended);
    platform::SetEvent(m_signals->stop);
    platform::SetEvent(m_signals->wake);
    // The thread handle is signalled too once the thread has gone, so a body that ended on its own before
    // Stop does not cost the whole limit.
    // A body that stops its own thread cannot wait for itself: it is left to end like a late one.
    const bool self = platform::GetCurrentThreadId() == m_threadId;
    const platform::HANDLE waits[2] = {m_signals->ended, m_thread};
    const platform::DWORD result =
        self ? platform::WAIT_TIMEOUT : platform::WaitForMultipleObjects(2, waits, false, milliseconds);
    if (result != platform::WAIT_OBJECT_0 && result != platform::WAIT_OBJECT_0 + 1) {
        // The late body keeps the signals it started with, whose stop flag stays 1 so that it still ends;
        // the owner goes on with fresh ones (stop flag 0) and may start a new thread.
        if (!self) platform::AbandonThread(m_thread);
        auto fresh = std::make_shared<Signals>();
        std::lock_guard<std::mutex> guard(m_signalsMutex);
        m_signals = std::move(fresh);
    }
    platform::CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
    m_signals->stopFlag.store(0);
    return true;
}

}  // namespace svc
