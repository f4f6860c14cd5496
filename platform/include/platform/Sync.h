// Synchronisation objects of the platform layer: handles, mutexes (named ones across processes), events,
// waits, critical sections, sleeping and the tick count, in the shape the service object's logic is written
// in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

/// Opaque kernel-object stand-in. A HANDLE is a token into the process's handle table, never dereferenced by
/// callers; a closed handle is never handed out again, so a stale handle fails cleanly with
/// ERROR_INVALID_HANDLE.
class HandleObject;
using HANDLE = HandleObject*;

/// The "none" value some callers keep in a handle field (as -1); every call treats it as an invalid handle.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

/// Closes a handle of any kind (mutex, event, thread). The object lives on while other handles or a running
/// thread refer to it. FALSE with ERROR_INVALID_HANDLE for nullptr, INVALID_HANDLE_VALUE or an already closed
/// handle.
BOOL CloseHandle(HANDLE handle);

/// Per-thread last error of the platform calls.
DWORD GetLastError();
void SetLastError(DWORD error);

/// Creates or opens a mutex. `name` nullptr (or empty) makes an unnamed, process-private mutex. A named mutex
/// is shared by every process: "Global\" names live in one machine-wide namespace, other names ("Local\" or
/// no prefix) in the namespace of the user's session. Mutexes are recursive within their owning thread. After
/// the call GetLastError() is ERROR_ALREADY_EXISTS when a named mutex of that name was already open (in any
/// process, this one included), ERROR_SUCCESS otherwise. When the mutex already existed `initialOwner` is
/// ignored. nullptr on failure (ERROR_ACCESS_DENIED for a lock file that is not a plain file of ours, e.g. a
/// symlink).
HANDLE CreateMutex(bool initialOwner, const char16_t* name);

/// Releases one level of ownership. FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

/// Creates an event (unnamed; a name is accepted but the event stays process-private). An auto-reset event
/// releases exactly one waiter per SetEvent and resets itself; a manual-reset event stays set until
/// ResetEvent.
HANDLE CreateEvent(bool manualReset, bool initialState, const char16_t* name = nullptr);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/// Waits on a mutex, an event or a thread (signalled once the thread has ended).
/// Answers WAIT_OBJECT_0, WAIT_ABANDONED_0 (a mutex whose owner ended or died while holding it: it is now the
/// caller's), WAIT_TIMEOUT or WAIT_FAILED (GetLastError tells why). `milliseconds` may be INFINITE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

/// Waits on up to MAXIMUM_WAIT_OBJECTS handles. Any: WAIT_OBJECT_0 + i for the lowest signalled index i
/// (WAIT_ABANDONED_0 + i for an abandoned mutex). All: every object is taken at once or none is; the answer
/// is WAIT_OBJECT_0, or WAIT_ABANDONED_0 + i when mutex i was abandoned. A named mutex held by another
/// process is re-tried every few milliseconds; every other condition wakes the waiter at once.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

/// Milliseconds of a monotonic clock; GetTickCount wraps after 49.7 days like its 32-bit counterpart.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(DWORD milliseconds);
void SwitchToThread();

/// Where the named mutexes keep their lock files. By default machine-wide ("Global\") names live under
/// /run/lock/trwprn (a per-user directory when that cannot be written) and session names under
/// $XDG_RUNTIME_DIR/trwprn (or a private per-user directory). The environment variable TRW_LOCK_DIR, or this
/// call with a non-empty directory (which wins), puts both namespaces under "<dir>/global" and
/// "<dir>/session". An empty string returns to the environment / default choice.
void SetNamedObjectDirectory(const std::string& directory);

/// The lock file a named mutex of this name uses (empty for an unnamed or invalid name). For diagnostics and
/// tests.
std::string NamedObjectPath(const char16_t* name);

/// Calls this process has made on the lock files of named mutexes (locks, unlocks, lock queries, owner marker
/// reads and writes) since it started. A thread that already owns a named mutex takes and releases it again
/// without any: only its first wait and its last release touch the lock file. For diagnostics and tests.
std::uint64_t NamedLockFileCalls();

/// Recursive in-process lock.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

/// Holds a critical section for its scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionGuard() { m_section.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_section;
};

/// Waits for a mutex handle and releases it at scope end when it was taken (an abandoned mutex counts as
/// taken).
class MutexGuard {
public:
    explicit MutexGuard(HANDLE mutex, DWORD milliseconds = INFINITE)
        : m_mutex(mutex), m_result(WaitForSingleObject(mutex, milliseconds)) {}
    ~MutexGuard() {
        if (Owns()) ReleaseMutex(m_mutex);
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

    bool Owns() const { return m_result == WAIT_OBJECT_0 || m_result == WAIT_ABANDONED_0; }
    /// The wait's answer: WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED.
    DWORD Result() const { return m_result; }

private:
    HANDLE m_mutex;
    DWORD m_result;
};

}  // namespace platform
