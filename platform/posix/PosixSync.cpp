// POSIX synchronisation: handle table, waits, events, unnamed mutexes and named mutexes shared across
// processes.
//
// A named mutex is one lock file per name. Every process that has the name open holds an
// open-file-description (OFD) lock on it: a read lock on byte 1 while the name is open (so "already exists"
// can see other openers), a write lock on byte 0 while a thread of the process owns the mutex, and, briefly,
// a write lock on byte 2 while it opens the name (so two openers cannot both see themselves first). The
// file's first byte says whether an owner holds it ('1') or released it ('0'): the kernel drops the locks of
// a process that dies, the byte stays '1', and the next owner learns the mutex was abandoned. OFD locks,
// unlike TIOCEXCL, also hold against root.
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

#include "PosixSyncCore.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Re-try period of a wait on a named mutex that another process holds.
constexpr auto kProcessLockPoll = std::chrono::milliseconds(10);

constexpr off_t kOwnerByte = 0;
constexpr off_t kOpenerByte = 1;
constexpr off_t kGuardByte = 2;

thread_local DWORD t_lastError = 0;

// Every call on a lock file (see NamedLockFileCalls).
std::atomic<std::uint64_t> g_lockFileCalls{0};

struct SyncState {
    std::mutex lock;
    // Handle table: token -> object. Guarded by `lock`; any thread.
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> handles;
    std::uintptr_t nextToken = 0x10;
};

SyncState& State() {
    static SyncState* state =
        new SyncState;  // never destroyed: detached threads may run past static teardown
    return *state;
}

// ---------------------------------------------------------------------------------------------------------------
// Lock file helpers (OFD locks).

bool OfdLock(int fd, off_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// True when another open file description holds a lock on `byte` that conflicts with a write lock.
bool OfdOthersHold(int fd, off_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        LogOsError("fcntl(F_OFD_GETLK)", errno);
        return false;
    }
    return fl.l_type != F_UNLCK;
}

void WriteMarker(int fd, char value) {
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (pwrite(fd, &value, 1, 0) != 1) LogOsError("pwrite", errno);
}

char ReadMarker(int fd) {
    char value = '0';
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (pread(fd, &value, 1, 0) < 0) LogOsError("pread", errno);
    return value;
}

// ---------------------------------------------------------------------------------------------------------------
// Directories of the two namespaces.

std::mutex g_directoryLock;
std::string g_directoryOverride;  // guarded by g_directoryLock

// Makes `path` a directory if needed and checks it: a real directory (no symlink) that is ours, or (for the
// shared machine-wide directory) root's or sticky. A private directory must not be open to group or others.
bool EnsureDirectory(const std::string& path, mode_t mode, bool shared) {
    if (mkdir(path.c_str(), mode) == 0) {
        if (chmod(path.c_str(), mode) != 0) LogOsError("chmod", errno, path);
    } else if (errno != EEXIST) {
        if (errno != EACCES && errno != EROFS) LogOsError("mkdir", errno, path);
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        LogOsError("lstat", errno, path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        LogMessage("lock directory " + path + " is not a directory; refused");
        return false;
    }
    if (shared) {
        if (st.st_uid != geteuid() && st.st_uid != 0 && (st.st_mode & S_ISVTX) == 0) {
            LogMessage("lock directory " + path + " belongs to another user and is not sticky; refused");
            return false;
        }
        return access(path.c_str(), W_OK | X_OK) == 0;
    }
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        LogMessage("lock directory " + path + " is not private to this user; refused");
        return false;
    }
    return true;
}

bool EnsureDirectories(const std::string& path) {
    // Creates the missing parents of an override directory (private, 0700).
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        LogOsError("mkdir", errno, path);
        return false;
    }
    return true;
}

std::string PerUserFallback() {
    return "/tmp/trwprn-" + std::to_string(geteuid());
}

std::string SessionDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            std::string dir = std::string(runtime) + "/trwprn";
            if (EnsureDirectory(dir, 0700, false)) return dir;
        }
    }
    std::string dir = PerUserFallback();
    return EnsureDirectory(dir, 0700, false) ? dir : std::string();
}

std::string GlobalDirectory() {
    std::string dir = "/run/lock/trwprn";
    if (EnsureDirectory(dir, 01777, true)) return dir;
    std::string base = SessionDirectory();
    if (base.empty()) return {};
    dir = base + "/global";
    return EnsureDirectory(dir, 0700, false) ? dir : std::string();
}

std::string OverrideDirectory() {
    {
        std::lock_guard<std::mutex> guard(g_directoryLock);
        if (!g_directoryOverride.empty()) return g_directoryOverride;
    }
    const char* env = std::getenv("TRW_LOCK_DIR");
    return env != nullptr ? std::string(env) : std::string();
}

struct NameInfo {
    bool global = false;
    std::string fileName;  // escaped, with ".lock"
};

// Splits the namespace prefix off and turns the rest into a safe file name; nullopt with the last error set
// when the name cannot be used.
std::optional<NameInfo> ParseName(const char16_t* name) {
    std::u16string text(name);
    NameInfo info;
    static const std::u16string kGlobal = u"Global\\";
    static const std::u16string kLocal = u"Local\\";
    if (text.rfind(kGlobal, 0) == 0) {
        info.global = true;
        text.erase(0, kGlobal.size());
    } else if (text.rfind(kLocal, 0) == 0) {
        text.erase(0, kLocal.size());
    }
    if (text.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    // WTF-8 keeps lone surrogates apart (UTF-8 would turn them all into U+FFFD), so that different names
    // never share a lock file.
    std::string utf8 = Utf16ToWtf8(text);
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || (c == '.' && i > 0);
        if (plain) {
            info.fileName += static_cast<char>(c);
        } else {
            info.fileName += '%';
            info.fileName += kHex[c >> 4];
            info.fileName += kHex[c & 0xF];
        }
    }
    info.fileName += ".lock";
    if (info.fileName.size() > 255) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return info;
}

// The lock file path of a parsed name, creating its directory; empty with the last error set on failure.
std::string LockPath(const NameInfo& info) {
    std::string dir;
    std::string override = OverrideDirectory();
    if (!override.empty()) {
        if (EnsureDirectories(override)) {
            dir = override + (info.global ? "/global" : "/session");
            if (!EnsureDirectory(dir, 0700, false)) dir.clear();
        }
    } else {
        dir = info.global ? GlobalDirectory() : SessionDirectory();
    }
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    return dir + "/" + info.fileName;
}

// ---------------------------------------------------------------------------------------------------------------
// Objects.

class EventObject : public HandleObject {
public:
    EventObject(bool manualReset, bool initialState)
        : m_manualReset(manualReset), m_signalled(initialState) {}

    bool Ready(DWORD) const override { return m_signalled; }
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
        CloseFile();
        return true;
    }

    void DropProcessLock() override {
        if (!m_fileHeld) return;
        OfdLock(m_fd, kOwnerByte, F_UNLCK, false);
        m_fileHeld = false;
        m_fileAbandoned = false;
    }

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

    bool Release(DWORD threadId) {
        if (m_owner != threadId || m_count == 0) return false;
        if (--m_count == 0) {
            m_owner = 0;
            if (m_fileHeld) {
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

// Opens the lock file of a named mutex and registers this process as an opener. Answers the descriptor (or -1
// with the last error set), whether another process had the name open and, with `initialOwner` and no other
// opener, holds the owner byte for the caller.
int OpenLockFile(const std::string& path, bool global, bool initialOwner, bool* existed, bool* owned) {
    *existed = false;
    *owned = false;
    mode_t mode = global ? 0666 : 0600;
    bool created = true;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        int err = errno;
        LogOsError("open", err, path);
        SetLastError(err == ELOOP || err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED
                                                                   : ERROR_PATH_NOT_FOUND);
        return -1;
    }
    struct stat st {};
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (global || st.st_uid == geteuid());
    if (!ok) {
        LogMessage("lock file " + path + " is not a plain file of this user; refused");
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    if (created && fchmod(fd, mode) != 0) LogOsError("fchmod", errno, path);

    if (!OfdLock(fd, kGuardByte, F_WRLCK, true)) {
        LogOsError("fcntl(F_OFD_SETLKW)", errno, path);
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    *existed = OfdOthersHold(fd, kOpenerByte);
    if (!*existed) {
        // Nobody has the name open: whatever the file says belongs to a mutex that no longer exists.
        WriteMarker(fd, '0');
        if (initialOwner && OfdLock(fd, kOwnerByte, F_WRLCK, false)) *owned = true;
    }
    if (!OfdLock(fd, kOpenerByte, F_RDLCK, false)) LogOsError("fcntl(F_OFD_SETLK)", errno, path);
    OfdLock(fd, kGuardByte, F_UNLCK, false);
    return fd;
}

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

std::shared_ptr<HandleObject> LookupHandleLocked(HANDLE handle) {
    SyncState& state = State();
    auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == state.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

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
                        if (objects[i]->Take(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                    }
                    return result;
                }
                for (HandleObject* object : locked) object->DropProcessLock();
                poll = true;
            }
        } else {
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
        if (deadline && now >= *deadline) return WAIT_TIMEOUT;
        std::optional<Clock::time_point> wake = deadline;
        if (poll && (!wake || now + kProcessLockPoll < *wake)) wake = now + kProcessLockPoll;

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

    std::optional<NameInfo> info = ParseName(name);
    if (!info) return nullptr;
    std::lock_guard<std::mutex> createGuard(g_namedCreateLock);
    std::string path = LockPath(*info);
    if (path.empty()) return nullptr;
    {
        std::lock_guard<std::mutex> guard(detail::SyncLock());
        auto it = NamedMutexes().find(path);
        if (it != NamedMutexes().end()) {
            it->second->AddHandle();
            SetLastError(ERROR_ALREADY_EXISTS);
            return detail::AddHandleLocked(it->second);
        }
    }
    bool existed = false;
    bool owned = false;
    int fd = OpenLockFile(path, info->global, initialOwner, &existed, &owned);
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

DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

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

void SetNamedObjectDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> guard(g_directoryLock);
    g_directoryOverride = directory;
}

std::uint64_t NamedLockFileCalls() {
    return g_lockFileCalls.load(std::memory_order_relaxed);
}

std::string NamedObjectPath(const char16_t* name) {
    if (name == nullptr || name[0] == u'\0') return {};
    std::optional<NameInfo> info = ParseName(name);
    return info ? LockPath(*info) : std::string();
}

}  // namespace platform
