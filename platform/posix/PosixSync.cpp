// POSIX synchronisation: handle table, waits, events, unnamed mutexes and named mutexes shared across
// processes (their lock files: PosixLockFile.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "PosixLockFile.h"
#include "PosixSyncCore.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace platform {
namespace {

using detail::kOwnerByte;
using detail::OfdLock;
using detail::ReadMarker;
using detail::WriteMarker;

using Clock = std::chrono::steady_clock;

// Re-try period of a wait on a named mutex that another process holds.
constexpr auto kProcessLockPoll = std::chrono::milliseconds(10);

thread_local DWORD t_lastError = 0;

struct SyncState {
    std::mutex lock;
    // Handle table: token -> object. Guarded by `lock`; any thread.
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> handles;
    // Tokens run 0x10, 0x20, 0x30 and aren't reissued after a close, so a stale handle fails the
    // lookup instead of reaching a newer object.
    std::uintptr_t nextToken = 0x10;
};

SyncState& State() {
    static SyncState* state =
        new SyncState;  // never destroyed: detached threads may run past static teardown
    return *state;
}

// ---------------------------------------------------------------------------------------------------------------
// Objects.

class EventObject : public HandleObject {
public:
    EventObject(bool manualReset, bool initialState)
        : m_manualReset(manualReset), m_signalled(initialState) {}

    bool Ready(DWORD) const override { return m_signalled; }
    // An auto-reset event is cleared by the wait that takes it, so one Set lets one wait through;
    // a manual-reset event stays signalled until Reset. The result tells whether an owner
    // abandoned the object, which can't happen to an event.
    bool Take(DWORD) override {
        if (!m_manualReset) m_signalled = false;
        return false;
    }
    void Set() {
        m_signalled = true;
        NotifyWaiters();
    }
    void Reset() { m_signalled = false; }

private:
    bool m_manualReset;
    bool m_signalled;  // guarded by SyncLock()
};

class MutexObject;

// Live mutexes by lock path (named) and all mutexes (for abandoning a dead thread's ownerships).
// Guarded by SyncLock(); any thread. Entries leave when the last handle of the mutex closes.
std::unordered_map<std::string, std::shared_ptr<MutexObject>>& NamedMutexes() {
    static auto* named = new std::unordered_map<std::string, std::shared_ptr<MutexObject>>;
    return *named;
}
std::unordered_set<MutexObject*>& AllMutexes() {
    static auto* all = new std::unordered_set<MutexObject*>;
    return *all;
}

// Ownership has two layers. m_owner and m_count settle it between the threads of this process; for
// a named mutex the owner byte of the lock file settles it between processes. A wait goes through
// Ready, TryProcessLock if needed, then Take, all under SyncLock(). Take writes the marker '1' and
// a full release writes '0', so finding '1' after locking the byte means that the last owner ended
// without releasing.
class MutexObject : public HandleObject {
public:
    // `fd` is the lock file of a named mutex (already holding the opener lock) or -1.
    MutexObject(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~MutexObject() override { CloseFile(); }

    bool Ready(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
    bool NeedsProcessLock() const override { return m_fd >= 0 && !m_fileHeld; }

    bool TryProcessLock() override {
        if (OfdLock(m_fd, kOwnerByte, F_WRLCK, false)) {
            m_fileHeld = true;
            m_fileAbandoned = ReadMarker(m_fd) == '1';
            return true;
        }
        if (errno == EAGAIN || errno == EACCES) return false;
        // The lock file cannot be locked at all: keep the mutex working within this process.
        LogOsError("fcntl(F_OFD_SETLK)", errno, m_path);
        // Sets m_fd to -1, so NeedsProcessLock is false from here on and the mutex goes on to Take
        // like an unnamed one.
        CloseFile();
        return true;
    }

    // Also undoes a TryProcessLock that wasn't followed by Take. Clearing m_fileAbandoned loses
    // nothing then: the file still says '1', and the next TryProcessLock reads it again.
    void DropProcessLock() override {
        if (!m_fileHeld) return;
        OfdLock(m_fd, kOwnerByte, F_UNLCK, false);
        m_fileHeld = false;
        m_fileAbandoned = false;
    }

    // Expects Ready(threadId) to hold and any needed process lock to have been obtained. Returns
    // true on the first acquire after an abandonment; both flags are cleared, so it is reported
    // once.
    bool Take(DWORD threadId) override {
        if (m_owner == threadId) {
            ++m_count;
            return false;
        }
        m_owner = threadId;
        m_count = 1;
        bool abandoned = m_abandoned || m_fileAbandoned;
        m_abandoned = false;
        m_fileAbandoned = false;
        if (m_fileHeld) WriteMarker(m_fd, '1');
        return abandoned;
    }

    // Named creation with initial ownership: the caller already holds the owner byte.
    void TakeInitial(DWORD threadId) {
        m_fileHeld = m_fd >= 0;
        Take(threadId);
    }

    // Only the owner may release. After two nested acquires m_count is 2: the first release lowers
    // it to 1 and keeps ownership, the second reaches 0, frees the mutex and notifies the waiters.
    bool Release(DWORD threadId) {
        if (m_owner != threadId || m_count == 0) return false;
        if (--m_count == 0) {
            m_owner = 0;
            if (m_fileHeld) {
                // The marker goes back to '0' while the byte is still locked; the other way round,
                // another process could lock it, read '1' and report a false abandonment.
                WriteMarker(m_fd, '0');
                DropProcessLock();
            }
            NotifyWaiters();
        }
        return true;
    }

    // The owning thread ended: the mutex is free and the next owner learns it was abandoned. For a named
    // mutex the lock file keeps saying '1', which tells the next owner in any process.
    void AbandonIfOwnedBy(DWORD threadId) {
        if (m_owner != threadId) return;
        m_owner = 0;
        m_count = 0;
        if (m_fileHeld) {
            DropProcessLock();
        } else {
            m_abandoned = true;
        }
        NotifyWaiters();
    }

    void AddHandle() { ++m_handles; }

    void HandleClosed() override {
        if (--m_handles > 0) return;
        // The last handle went: the mutex ceases to exist for this process. A named one's lock file no longer
        // counts this process as an opener; a mutex still owned is released as if it had never existed.
        if (m_fileHeld) WriteMarker(m_fd, '0');
        CloseFile();
        AllMutexes().erase(this);
        if (!m_path.empty()) NamedMutexes().erase(m_path);
    }

private:
    // Closing the last descriptor of the open file also drops its open-file-description locks, so
    // neither the owner byte nor the opener lock needs an explicit unlock.
    void CloseFile() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        m_fileHeld = false;
    }

    std::string m_path;            // lock file, empty for an unnamed mutex
    int m_fd;                      // lock file descriptor or -1
    DWORD m_owner = 0;             // owning thread id, 0 = free
    DWORD m_count = 0;             // recursion depth of the owner
    bool m_abandoned = false;      // unnamed: the last owner ended while holding it
    bool m_fileHeld = false;       // this process holds the owner byte
    bool m_fileAbandoned = false;  // the lock file said '1' when this process took the owner byte
    int m_handles = 0;             // open handles
};

// Serialises named-mutex creation within this process (so two threads never both count as the creator).
std::mutex g_namedCreateLock;

std::shared_ptr<EventObject> LookupEvent(HANDLE handle) {
    auto event = std::dynamic_pointer_cast<EventObject>(detail::LookupHandleLocked(handle));
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shared internals.

namespace detail {

std::mutex& SyncLock() {
    return State().lock;
}

HANDLE AddHandleLocked(std::shared_ptr<HandleObject> object) {
    SyncState& state = State();
    std::uintptr_t token = state.nextToken;
    state.nextToken += 0x10;
    state.handles.emplace(token, std::move(object));
    return reinterpret_cast<HANDLE>(token);
}

// Returns a counted reference, so the object outlives a CloseHandle from another thread while the
// caller still uses it.
std::shared_ptr<HandleObject> LookupHandleLocked(HANDLE handle) {
    SyncState& state = State();
    auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == state.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// Called with `lock` held on SyncLock(); it is given up only while sleeping on the condition
// variable. Each round tries to take the objects, then looks at queue, then at the deadline, and
// otherwise sleeps and starts over. With milliseconds 0 that makes one attempt before
// WAIT_TIMEOUT. queue is an optional extra source, reported as WAIT_OBJECT_0 + count but not
// taken.
DWORD WaitLocked(std::unique_lock<std::mutex>& lock,
                 const std::vector<std::shared_ptr<HandleObject>>& objects, bool waitAll, DWORD milliseconds,
                 HandleObject* queue) {
    const DWORD self = GetCurrentThreadId();
    const DWORD count = static_cast<DWORD>(objects.size());
    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    Waiter waiter;
    for (;;) {
        bool poll = false;
        // All or nothing: readiness within the process first, then the file locks, and Take only
        // when all objects are obtainable. With count 0 the other branch runs with an empty loop,
        // so only queue or the deadline ends the wait.
        if (waitAll && count > 0) {
            bool allReady = true;
            for (const auto& object : objects) allReady = allReady && object->Ready(self);
            if (allReady) {
                std::vector<HandleObject*> locked;
                bool gotAll = true;
                for (const auto& object : objects) {
                    if (!object->NeedsProcessLock()) continue;
                    if (!object->TryProcessLock()) {
                        gotAll = false;
                        break;
                    }
                    locked.push_back(object.get());
                }
                if (gotAll) {
                    DWORD result = WAIT_OBJECT_0;
                    for (DWORD i = 0; i < count; ++i) {
                        // Take stands first in the condition so that it runs for each object, even
                        // after an abandoned one was found. If objects 1 and 3 were abandoned, the
                        // result is WAIT_ABANDONED_0 + 1.
                        if (objects[i]->Take(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                    }
                    return result;
                }
                // Gives back the file locks won in this round; keeping them while asleep could
                // deadlock two processes that each hold a part.
                for (HandleObject* object : locked) object->DropProcessLock();
                poll = true;
            }
        } else {
            // The lowest index that can be taken wins. Index 2 gives WAIT_OBJECT_0 + 2, or
            // WAIT_ABANDONED_0 + 2 if its last owner ended while holding it.
            for (DWORD i = 0; i < count; ++i) {
                HandleObject& object = *objects[i];
                if (!object.Ready(self)) continue;
                if (object.NeedsProcessLock() && !object.TryProcessLock()) {
                    poll = true;
                    continue;
                }
                return object.Take(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
            }
        }
        if (queue != nullptr && queue->Ready(self)) return WAIT_OBJECT_0 + count;

        Clock::time_point now = Clock::now();
        // Tested after the objects, so one that became available by the deadline is still taken
        // rather than reported as a timeout.
        if (deadline && now >= *deadline) return WAIT_TIMEOUT;
        std::optional<Clock::time_point> wake = deadline;
        // Another process unlocking the file doesn't signal this condition variable, so the wait
        // is cut into short steps. With 50 ms left the next try comes after 10 ms; with 4 ms left
        // the deadline comes first.
        if (poll && (!wake || now + kProcessLockPoll < *wake)) wake = now + kProcessLockPoll;

        // The lock is held from the checks above until the wait releases it, so no change under
        // the lock can slip in before the registration. An object listed twice gets two entries,
        // and unregister runs twice for it, removing one each time.
        waiter.woken = false;
        for (const auto& object : objects) object->m_waiters.push_back(&waiter);
        if (queue != nullptr) queue->m_waiters.push_back(&waiter);
        if (wake) {
            waiter.cv.wait_until(lock, *wake, [&] { return waiter.woken; });
        } else {
            waiter.cv.wait(lock, [&] { return waiter.woken; });
        }
        auto unregister = [&](HandleObject& object) {
            auto& list = object.m_waiters;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == &waiter) {
                    list.erase(it);
                    break;
                }
            }
        };
        // waiter lives in this stack frame, so its address must be out of the lists before the
        // function can return.
        for (const auto& object : objects) unregister(*object);
        if (queue != nullptr) unregister(*queue);
    }
}

void MutexThreadExitLocked(DWORD threadId) {
    for (MutexObject* mutex : AllMutexes()) mutex->AbandonIfOwnedBy(threadId);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------------
// Public calls.

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<HandleObject> object;  // released after the lock
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    SyncState& state = State();
    auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == state.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    object = std::move(it->second);
    state.handles.erase(it);
    object->HandleClosed();
    return TRUE_;
}

// A named mutex is looked up in NamedMutexes() first, so this process shares one object and one
// descriptor per path; only then is the lock file opened. ERROR_ALREADY_EXISTS accompanies a valid
// handle, while nullptr means failure.
HANDLE CreateMutex(bool initialOwner, const char16_t* name) {
    const DWORD self = GetCurrentThreadId();
    if (name == nullptr || name[0] == u'\0') {
        auto mutex = std::make_shared<MutexObject>(std::string(), -1);
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        mutex->AddHandle();
        AllMutexes().insert(mutex.get());
        if (initialOwner) mutex->TakeInitial(self);
        SetLastError(ERROR_SUCCESS);
        return detail::AddHandleLocked(mutex);
    }

    std::optional<detail::NameInfo> info = detail::ParseName(name);
    if (!info) return nullptr;
    // Held over the lookup, the file opening and the registration, so two threads can't both open
    // the same name. It is taken before SyncLock(); code that takes both in the opposite order
    // could deadlock.
    std::lock_guard<std::mutex> createGuard(g_namedCreateLock);
    std::string path = detail::LockPath(*info);
    if (path.empty()) return nullptr;
    {
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        auto it = NamedMutexes().find(path);
        if (it != NamedMutexes().end()) {
            // initialOwner has no effect here: opening a mutex this process already has doesn't
            // acquire it.
            it->second->AddHandle();
            SetLastError(ERROR_ALREADY_EXISTS);
            return detail::AddHandleLocked(it->second);
        }
    }
    bool existed = false;
    bool owned = false;
    int fd = detail::OpenLockFile(path, info->global, initialOwner, &existed, &owned);
    if (fd < 0) return nullptr;
    auto mutex = std::make_shared<MutexObject>(path, fd);
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    mutex->AddHandle();
    AllMutexes().insert(mutex.get());
    NamedMutexes().emplace(path, mutex);
    if (owned) mutex->TakeInitial(self);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return detail::AddHandleLocked(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto mutex = std::dynamic_pointer_cast<MutexObject>(detail::LookupHandleLocked(handle));
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    if (!mutex->Release(self)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE_;
    }
    return TRUE_;
}

HANDLE CreateEvent(bool manualReset, bool initialState, const char16_t* /*name*/) {
    auto event = std::make_shared<EventObject>(manualReset, initialState);
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    SetLastError(ERROR_SUCCESS);
    return detail::AddHandleLocked(std::move(event));
}

BOOL SetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto event = LookupEvent(handle);
    if (!event) return FALSE_;
    event->Set();
    return TRUE_;
}

BOOL ResetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> guard(detail::SyncLock());
    auto event = LookupEvent(handle);
    if (!event) return FALSE_;
    event->Reset();
    return TRUE_;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<HandleObject>> objects;  // outlives the lock below
    std::unique_lock<std::mutex> lock(detail::SyncLock());
    for (DWORD i = 0; i < count; ++i) {
        auto object = detail::LookupHandleLocked(handles[i]);
        if (!object) return WAIT_FAILED;
        // Compares objects rather than handles, because two handles may refer to the same named
        // mutex. A wait for any one object allows duplicates.
        if (waitAll) {
            for (const auto& other : objects) {
                if (other == object) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(object));
    }
    return detail::WaitLocked(lock, objects, waitAll, milliseconds, nullptr);
}

// Keeps the low bits of the 64-bit count. With a 32-bit DWORD it wraps after 4294967296 ms, about
// 49.7 days; unsigned subtraction still gives the right elapsed time across one wrap.
DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

// The origin of the steady clock is unspecified, so only differences have meaning; setting the
// wall clock doesn't affect them.
std::uint64_t GetTickCount64() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SwitchToThread() {
    std::this_thread::yield();
}

}  // namespace platform
