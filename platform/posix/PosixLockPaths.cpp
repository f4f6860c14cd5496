// Where the lock files of named mutexes live: one directory per namespace (the session's and the machine's,
// or both below an override directory), and a safe file name per mutex name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "PosixLockFile.h"
#include "platform/Log.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Turns the UTF-16 name of a mutex into the path of its lock file and creates and checks the
// directory that holds it. ParseName splits off the namespace prefix and escapes the rest into a
// file name, then LockPath picks the directory and joins the two. An override set in code wins
// over the one in the environment, and without either the session or machine-wide directory is
// used. A directory counts only once EnsureDirectory accepts it, and an empty string stands for
// failure throughout.
std::mutex g_directoryLock;
std::string g_directoryOverride;  // guarded by g_directoryLock

// Makes `path` a directory if needed and checks it: a real directory (no symlink) that is ours, or (for the
// shared machine-wide directory) root's or sticky. A private directory must not be open to group or others.
bool EnsureDirectory(const std::string& path, mode_t mode, bool shared) {
    if (mkdir(path.c_str(), mode) == 0) {
        // mkdir applies the umask, so 01777 under umask 022 would come out as 01755; chmod sets
        // the full mode.
        if (chmod(path.c_str(), mode) != 0) LogOsError("chmod", errno, path);
    } else if (errno != EEXIST) {
        // EACCES and EROFS stay out of the log, as GlobalDirectory tries /run/lock first and has a
        // fallback.
        if (errno != EACCES && errno != EROFS) LogOsError("mkdir", errno, path);
        return false;
    }
    struct stat st {};
    // lstat reports a symlink as itself, so a link to a directory fails the S_ISDIR test below.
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
    // Only the write bits count here: our own directory passes with 0755 and is refused with 0775.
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
    // Stands in when the shared directory can't be used, so a global name then reaches only
    // processes that resolve the same session directory. Lock files end in ".lock", so none can
    // clash with the name "global".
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

}  // namespace

namespace detail {

// The name must not be null. One prefix is removed, matched with exact case, so "Local\A" and "A"
// give the same file.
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
        // A dot is escaped only in first place, and '%' itself is always escaped, so two names
        // can't meet in one file name: ".a b" becomes "%2Ea%20b.lock".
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
    // The limit includes ".lock", leaving 250 characters. A character of three UTF-8 bytes takes
    // nine, so 27 of them fit (248) and 28 do not (257).
    if (info.fileName.size() > 255) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return info;
}

std::string LockPath(const NameInfo& info) {
    std::string dir;
    std::string override = OverrideDirectory();
    if (!override.empty()) {
        // An override that fails is not replaced by the default directories; the call ends in
        // ERROR_PATH_NOT_FOUND.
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

}  // namespace detail

// Affects paths built from now on. An empty string removes the override, and TRW_LOCK_DIR counts
// again.
void SetNamedObjectDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> guard(g_directoryLock);
    g_directoryOverride = directory;
}

std::string NamedObjectPath(const char16_t* name) {
    if (name == nullptr || name[0] == u'\0') return {};
    std::optional<detail::NameInfo> info = detail::ParseName(name);
    return info ? detail::LockPath(*info) : std::string();
}

}  // namespace platform
