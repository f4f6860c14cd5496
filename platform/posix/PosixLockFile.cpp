// The lock protocol on a named mutex's lock file (see PosixLockFile.h).
#include "PosixLockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/Log.h"
#include "platform/Sync.h"

namespace platform {

namespace {
// Every call on a lock file (see NamedLockFileCalls).
std::atomic<std::uint64_t> g_lockFileCalls{0};
}  // namespace

namespace detail {

// Locks just the one byte. A signal during the call only makes it try again, and the retries count
// as one call. Without wait, a conflicting lock gives false at once; errno then still holds the
// reason for the caller.
bool OfdLock(int fd, off_t byte, short type, bool wait) {
    // The braces zero l_pid, which the OFD commands require.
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

bool OfdOthersHold(int fd, off_t byte) {
    struct flock fl {};
    // Probing with a write lock makes the read locks of other openers count as conflicts. Locks of
    // this same descriptor do not.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        LogOsError("fcntl(F_OFD_GETLK)", errno);
        return false;
    }
    // The kernel overwrites fl with a conflicting lock, or sets only its type to F_UNLCK when
    // there is none.
    return fl.l_type != F_UNLCK;
}

void WriteMarker(int fd, char value) {
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (pwrite(fd, &value, 1, 0) != 1) LogOsError("pwrite", errno);
}

char ReadMarker(int fd) {
    // An empty file yields no byte, so it reads as released.
    char value = '0';
    g_lockFileCalls.fetch_add(1, std::memory_order_relaxed);
    if (pread(fd, &value, 1, 0) < 0) LogOsError("pread", errno);
    return value;
}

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
        // Saved first, because logging may change errno.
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
    // The umask cuts the mode given to open: 0666 under 022 becomes 0644, and other users could
    // not open a global mutex for writing.
    if (created && fchmod(fd, mode) != 0) LogOsError("fchmod", errno, path);

    // Until the guard is dropped, looking for other openers and registering as one form a single
    // step.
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
    // Taken before the guard goes; otherwise the next opener would see nobody and reset the marker
    // of a live mutex.
    if (!OfdLock(fd, kOpenerByte, F_RDLCK, false)) LogOsError("fcntl(F_OFD_SETLK)", errno, path);
    OfdLock(fd, kGuardByte, F_UNLCK, false);
    return fd;
}

}  // namespace detail

std::uint64_t NamedLockFileCalls() {
    return g_lockFileCalls.load(std::memory_order_relaxed);
}

}  // namespace platform
