// Per-thread message queues and hidden windows: PostMessage from any thread, dispatch on the owning thread.
#include <chrono>
#include <deque>
#include <string>
#include <unordered_map>

#include "PosixSyncCore.h"
#include "platform/MessageLoop.h"
#include "platform/Thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// One thread's queue. Guarded by SyncLock(); posted to by any thread, read by its own thread only.
class MessageQueue : public HandleObject {
public:
    // Signalled while a message arrived that the thread has not looked at yet (PeekMessage / GetMessage clear
    // it).
    bool Ready(DWORD) const override { return m_fresh; }
    // Consumes nothing: m_fresh stays set until PeekLocked has looked at the queue.
    bool Take(DWORD) override { return false; }

    // The caller holds SyncLock(). The message and the flag are in place before the waiters are
    // told.
    void Post(const MSG& msg) {
        m_messages.push_back(msg);
        m_fresh = true;
        NotifyWaiters();
    }
    // Quit is a flag and not a queued message, so PeekLocked can report it after the matching
    // messages. A second call before it is fetched replaces the exit code.
    void PostQuit(int exitCode) {
        m_quit = true;
        m_quitCode = exitCode;
        m_fresh = true;
        NotifyWaiters();
    }

    std::deque<MSG> m_messages;
    // Means "arrived since the last look", not "queue not empty": messages a filter passed over
    // stay queued without setting it again.
    bool m_fresh = false;
    bool m_quit = false;
    int m_quitCode = 0;
};

struct Window {
    DWORD threadId;
    WNDPROC proc;
    std::u16string name;
    int controlId;
    // Shared with LoopState::queues, so posting to a window needs no lookup by thread id.
    std::shared_ptr<MessageQueue> queue;
};

// Live queues by thread id and live windows by token. Guarded by SyncLock(); any thread.
struct LoopState {
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
    // Tokens run 0x10, 0x20, 0x30 and so on. None is null and none is handed out again, so a stale
    // HWND finds no window instead of a newer one.
    std::uintptr_t nextToken = 0x10;
};

LoopState& Loop() {
    static auto* state = new LoopState;  // never destroyed: threads may end after static teardown
    return *state;
}

// Creates the queue on first use, so call it only for the calling thread; an entry made for
// another id would make that thread look able to receive messages.
std::shared_ptr<MessageQueue> QueueOfLocked(DWORD threadId) {
    auto& queue = Loop().queues[threadId];
    if (!queue) queue = std::make_shared<MessageQueue>();
    return queue;
}

// Returns an owning pointer, so the window outlives its removal from the map for as long as the
// caller holds it.
std::shared_ptr<Window> WindowLocked(HWND window) {
    auto it = Loop().windows.find(reinterpret_cast<std::uintptr_t>(window));
    return it == Loop().windows.end() ? nullptr : it->second;
}

// A null window accepts every message, while a given window leaves out thread messages, whose hwnd
// is null. The range includes both ends, and 0 with 0 means no range.
bool Matches(const MSG& msg, HWND window, UINT msgMin, UINT msgMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    if (msgMin == 0 && msgMax == 0) return true;
    return msg.message >= msgMin && msg.message <= msgMax;
}

// PeekMessage with SyncLock() held.
bool PeekLocked(MessageQueue& queue, MSG* msg, HWND window, UINT msgMin, UINT msgMax, UINT removeFlag) {
    // Cleared even if nothing matches. Otherwise GetMessage, waiting with a filter, would be woken
    // again and again by a message it can't take.
    queue.m_fresh = false;
    for (auto it = queue.m_messages.begin(); it != queue.m_messages.end(); ++it) {
        if (!Matches(*it, window, msgMin, msgMax)) continue;
        *msg = *it;
        if ((removeFlag & PM_REMOVE) != 0) queue.m_messages.erase(it);
        return true;
    }
    // Reached only when no queued message matches. The quit ignores the window and range filters,
    // and without PM_REMOVE it stays for the next look.
    if (queue.m_quit) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.m_quitCode), 0, GetTickCount()};
        if ((removeFlag & PM_REMOVE) != 0) queue.m_quit = false;
        return true;
    }
    return false;
}

// Drops the messages still queued for the window, and leaves removal from the map to the caller.
void DestroyWindowLocked(std::uintptr_t token, Window& window) {
    HWND hwnd = reinterpret_cast<HWND>(token);
    auto& messages = window.queue->m_messages;
    for (auto it = messages.begin(); it != messages.end();) {
        it = it->hwnd == hwnd ? messages.erase(it) : it + 1;
    }
}

}  // namespace

namespace detail {

// Call with SyncLock() held and empty dropLater after releasing it: destroying a handler can run
// destructors of its captures, and one that calls back into this code would lock the same mutex.
void MessageLoopThreadExitLocked(DWORD threadId, std::vector<std::shared_ptr<void>>& dropLater) {
    auto& windows = Loop().windows;
    for (auto it = windows.begin(); it != windows.end();) {
        if (it->second->threadId == threadId) {
            // Must come before the move below, which empties the pointer it reads through.
            DestroyWindowLocked(it->first, *it->second);
            dropLater.push_back(std::move(it->second));
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
    auto queue = Loop().queues.find(threadId);
    if (queue != Loop().queues.end()) {
        dropLater.push_back(std::move(queue->second));
        // From here on, PostThreadMessage from other threads answers ERROR_INVALID_THREAD_ID for
        // this id.
        Loop().queues.erase(queue);
    }
}

}  // namespace detail

HWND CreateHiddenWindow(WNDPROC proc, const char16_t* windowName, int controlId) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD self = GetCurrentThreadId();
    auto window = std::make_shared<Window>();
    window->threadId = self;
    window->proc = std::move(proc);
    if (windowName != nullptr) window->name = windowName;
    window->controlId = controlId;
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    // Ties the window to the calling thread, whose queue now exists even if it never asked for a
    // message.
    window->queue = QueueOfLocked(self);
    std::uintptr_t token = Loop().nextToken;
    Loop().nextToken += 0x10;
    Loop().windows.emplace(token, std::move(window));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HWND>(token);
}

// Works from any thread. A handler that is running at the time keeps its Window alive through the
// pointer DispatchMessage holds.
BOOL DestroyWindow(HWND window) {
    std::shared_ptr<Window> gone;  // the handler and its captures go after the lock
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto it = Loop().windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == Loop().windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    gone = std::move(it->second);
    Loop().windows.erase(it);
    DestroyWindowLocked(reinterpret_cast<std::uintptr_t>(window), *gone);
    return TRUE_;
}

BOOL IsWindow(HWND window) {
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    return WindowLocked(window) ? TRUE_ : FALSE_;
}

// The answer 0 can mean an unknown window or a window created with id 0.
int GetWindowControlId(HWND window) {
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto found = WindowLocked(window);
    return found ? found->controlId : 0;
}

BOOL PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Hands over before locking, because PostThreadMessage takes SyncLock() itself.
    if (window == nullptr) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto found = WindowLocked(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    found->queue->Post(MSG{window, msg, wParam, lParam, GetTickCount()});
    return TRUE_;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool self = threadId == GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    std::shared_ptr<MessageQueue> queue;
    // A thread may always post to itself and gets a queue for it. Another thread must already have
    // one, made by its first use of windows or messages here.
    if (self) {
        queue = QueueOfLocked(threadId);
    } else {
        auto it = Loop().queues.find(threadId);
        if (it != Loop().queues.end()) queue = it->second;
    }
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE_;
    }
    queue->Post(MSG{nullptr, msg, wParam, lParam, GetTickCount()});
    return TRUE_;
}

void PostQuitMessage(int exitCode) {
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    QueueOfLocked(self)->PostQuit(exitCode);
}

BOOL PeekMessage(MSG* msg, HWND window, UINT msgMin, UINT msgMax, UINT removeFlag) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    return PeekLocked(*QueueOfLocked(self), msg, window, msgMin, msgMax, removeFlag) ? TRUE_ : FALSE_;
}

// Returns -1 for bad arguments, which a bare "while (GetMessage(...))" takes for a message, so
// callers should test for it.
BOOL GetMessage(MSG* msg, HWND window, UINT msgMin, UINT msgMax) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(detail::SyncLock());
    if (window != nullptr && !WindowLocked(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    std::shared_ptr<MessageQueue> queue = QueueOfLocked(self);
    // The look and the wait share one lock, so a post can't slip in between them unnoticed.
    while (!PeekLocked(*queue, msg, window, msgMin, msgMax, PM_REMOVE)) {
        detail::WaitLocked(lock, {}, false, INFINITE, queue.get());
    }
    return msg->message == WM_QUIT ? FALSE_ : TRUE_;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    std::shared_ptr<Window> window;
    {
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        window = WindowLocked(msg->hwnd);
    }
    if (!window) return 0;
    // Runs without the lock, so the handler may post, create windows or destroy its own; the local
    // pointer keeps the handler alive meanwhile.
    return window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    std::vector<std::shared_ptr<HandleObject>> objects;  // outlives the lock below
    std::unique_lock<std::mutex> lock(detail::SyncLock());
    for (DWORD i = 0; i < count; ++i) {
        auto object = detail::LookupHandleLocked(handles[i]);
        // One handle that can't be resolved fails the whole call before any waiting.
        if (!object) return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    // Only zero or non-zero matters: any bit in wakeMask lets every kind of message end the wait.
    // Messages already looked at and left in the queue do not count as new.
    std::shared_ptr<MessageQueue> queue = wakeMask != 0 ? QueueOfLocked(self) : nullptr;
    return detail::WaitLocked(lock, objects, waitAll, milliseconds, queue.get());
}

// The deadline is tested only when the queue is empty, so 0 still handles everything queued, and a
// steady flow of messages can run past the time given.
BOOL PumpMessages(DWORD milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    MSG msg;
    for (;;) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Taking the quit cleared it, so it is posted again for the caller's own loop to
                // see.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return FALSE_;
            }
            DispatchMessage(&msg);
        }
        auto now = Clock::now();
        if (now >= deadline) return TRUE_;
        // Rounds up: with 0.4 ms left the cast gives 0, and a wait of 0 would make the loop spin
        // until the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        MsgWaitForMultipleObjects(0, nullptr, false, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

}  // namespace platform
