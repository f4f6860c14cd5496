// The configuration store's file: which file, its checks, opening it and setting up its layout, and the
// words for what went wrong with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "PosixRegistryStore.h"
#include "platform/Log.h"

namespace platform {
namespace registry {
namespace {

constexpr const char* kDefaultStorePath = "/var/lib/trwprn/config.db";
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals(seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'), (2, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root');"
    "PRAGMA user_version = 1;";

// What went wrong with the store file in this thread's last call, in words (empty after a call that reached
// the store): RegistryErrorText answers it for the failures it explains.
thread_local std::string t_storeProblem;

}  // namespace

Store& TheStore() {
    static Store* store = new Store();  // never destroyed: handles may outlive static destruction
    return *store;
}

std::string WantedPath(const Store& s) {
    if (s.explicitPath) return *s.explicitPath;
    const char* env = std::getenv("TRW_CONFIG_STORE");
    if (env != nullptr && *env != '\0') return env;
    return kDefaultStorePath;
}

LONG MapSqlite(sqlite3* db, int rc, const char* what, const char* message) {
    if (message == nullptr) message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_TIMEOUT;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            t_storeProblem =
                "the configuration store " + TheStore().openPath + " is damaged (" + message + ")";
            LogMessage(std::string("configuration store: ") + what + ": " + message);
            return ERROR_INVALID_DATA;
        default:
            LogMessage(std::string("configuration store: ") + what + ": " + message);
            return ERROR_GEN_FAILURE;
    }
}

namespace {

void Disconnect(Store& s) {
    if (s.db != nullptr) {
        // A connection inherited through fork belongs to the parent: leave it alone.
        if (s.pid == getpid()) sqlite3_close_v2(s.db);
        s.db = nullptr;
    }
}

// Creates the store file (and, for the machine-wide default, its directory) when missing. Mode 0644.
void CreateStoreFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return;
    if (path == kDefaultStorePath) {
        if (mkdir("/var/lib/trwprn", 0755) != 0 && errno != EEXIST) return;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno != EEXIST && errno != EACCES && errno != ENOENT && errno != EROFS)
            LogOsError("open", errno, path);
        return;
    }
    fchmod(fd, 0644);
    close(fd);
}

// The file's checks, made on every call so that a file made world-writable (or replaced) meanwhile is
// noticed; `st` gets its identity.
LONG CheckStoreFile(Store& s, const std::string& path, bool create, struct stat& st) {
    if (create) CreateStoreFile(path);
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        Disconnect(s);
        if (err != ENOENT)
            t_storeProblem = "cannot reach the configuration store " + path + ": " + std::strerror(err);
        else if (create)
            t_storeProblem =
                "the configuration store " + path + " does not exist and cannot be created by this user";
        else
            t_storeProblem = "the configuration store " + path +
                             " does not exist yet (nothing has been configured on this machine)";
        return ERROR_FILE_NOT_FOUND;
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWOTH) != 0) {
        Disconnect(s);
        const std::string why = S_ISREG(st.st_mode)
                                    ? " is writable by every user; refusing to use it (chmod o-w fixes it)"
                                    : " is not a regular file; refusing to use it";
        t_storeProblem = "the configuration store " + path + why;
        if (s.refusedPath != path) {
            s.refusedPath = path;
            LogMessage("configuration store " + path + why);
        }
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// Whether the file holds tables and which layout version: a database of another program is never changed,
// an empty file is a store nobody has set up yet. Answers SQLITE_ROW when both were read.
int ReadLayout(sqlite3* db, int& tables, int& version, std::string& message) {
    tables = -1;
    version = -1;
    Statement count(db, "SELECT count(*) FROM sqlite_master");
    int rc = count.Step();
    if (rc == SQLITE_ROW) {
        tables = static_cast<int>(count.Int(0));
        Statement user(db, "PRAGMA user_version");
        rc = user.Step();
        if (rc == SQLITE_ROW) version = static_cast<int>(user.Int(0));
    }
    if (rc != SQLITE_ROW) message = sqlite3_errmsg(db);
    return rc;
}

// A store this process may write: the tables of the layout, in WAL mode.
int SetUpWritable(sqlite3* db, std::string& message) {
    // Keep the WAL files after the last close, so that users who may only read the store can still open it.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        // The message is taken before the rollback, which clears it.
        if (rc != SQLITE_OK) {
            message = sqlite3_errmsg(db);
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
    }
    if (rc != SQLITE_OK && message.empty()) message = sqlite3_errmsg(db);
    return rc;
}

// A store this process may only read: it must have been set up (its root keys present).
int CheckReadOnly(sqlite3* db, std::string& message) {
    Statement check(db, "SELECT 1 FROM keys WHERE id = 1");
    int rc = check.Step();
    if (rc == SQLITE_ROW) return SQLITE_OK;
    if (rc == SQLITE_DONE) rc = SQLITE_CORRUPT;
    message = rc == SQLITE_CORRUPT ? "its root keys are missing" : sqlite3_errmsg(db);
    return rc;
}

// Opens the store file and makes it ready for use; ERROR_SUCCESS with *out the connection.
LONG OpenStore(const std::string& path, bool writable, sqlite3** out) {
    const std::string damaged =
        "the configuration store " + path + " is damaged or is not a configuration store";
    sqlite3* db = nullptr;
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        LONG err = MapSqlite(db, rc, "open", message.c_str());
        sqlite3_close_v2(db);
        t_storeProblem = "cannot open the configuration store " + path + ": " + message;
        return err == ERROR_ACCESS_DENIED ? ERROR_FILE_NOT_FOUND : err;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);
    int tables = -1;
    int version = -1;
    std::string message;
    rc = ReadLayout(db, tables, version, message);
    if (rc == SQLITE_ROW && tables > 0 && version != 1) {
        rc = SQLITE_ERROR;
        message = "it holds tables of another layout";
    }
    if (rc == SQLITE_ROW && writable) {
        rc = SetUpWritable(db, message);
    } else if (rc == SQLITE_ROW) {
        if (tables == 0) {
            sqlite3_close_v2(db);
            t_storeProblem = "the configuration store " + path +
                             " has not been set up yet (nothing has been "
                             "configured on this machine)";
            return ERROR_FILE_NOT_FOUND;
        }
        rc = CheckReadOnly(db, message);
    }
    if (rc != SQLITE_OK) {
        LONG err = MapSqlite(db, rc, ("prepare " + path).c_str(), message.c_str());
        sqlite3_close_v2(db);
        // A layout that does not fit (SQLITE_ERROR) is as unusable as a damaged file.
        if (err == ERROR_GEN_FAILURE && (rc & 0xFF) == SQLITE_ERROR) err = ERROR_INVALID_DATA;
        t_storeProblem = err == ERROR_INVALID_DATA
                             ? damaged + " (" + message + ")"
                             : "cannot use the configuration store " + path + ": " + message;
        return err;
    }
    *out = db;
    return ERROR_SUCCESS;
}

}  // namespace

LONG Connect(Store& s, bool create) {
    t_storeProblem.clear();
    if (s.db != nullptr && s.transactionDepth > 0) return ERROR_SUCCESS;  // the transaction keeps its file
    const std::string path = WantedPath(s);
    if (path != s.openPath) {
        Disconnect(s);
        ++s.generation;  // handles of the previous file are void now
        s.openPath = path;
    }
    struct stat st {};
    LONG rc = CheckStoreFile(s, path, create, st);
    if (rc != ERROR_SUCCESS) return rc;
    const bool writable = access(path.c_str(), W_OK) == 0;
    if (s.db != nullptr && s.pid == getpid() && s.inode == st.st_ino && s.device == st.st_dev &&
        s.readOnly == !writable)
        return ERROR_SUCCESS;
    Disconnect(s);
    sqlite3* db = nullptr;
    rc = OpenStore(path, writable, &db);
    if (rc != ERROR_SUCCESS) return rc;
    s.db = db;
    s.pid = getpid();
    s.readOnly = !writable;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return ERROR_SUCCESS;
}

}  // namespace registry

std::string RegistryErrorText(LONG rc) {
    using registry::t_storeProblem;
    const bool storeLevel = rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED ||
                            rc == ERROR_INVALID_DATA || rc == ERROR_GEN_FAILURE || rc == ERROR_TIMEOUT ||
                            rc == ERROR_NOT_ENOUGH_MEMORY;
    if (storeLevel && !t_storeProblem.empty()) return t_storeProblem;
    switch (rc) {
        case ERROR_SUCCESS:
            return "success";
        case ERROR_FILE_NOT_FOUND:
            return "no such key or value";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_INVALID_HANDLE:
            return "the key handle is not open";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "out of memory";
        case ERROR_INVALID_DATA:
            return "the configuration store is damaged";
        case ERROR_GEN_FAILURE:
            return "the configuration store could not be written (disk full or failing)";
        case ERROR_INVALID_PARAMETER:
            return "invalid name or argument (empty or over-long name, or a key name with a line break)";
        case ERROR_MORE_DATA:
            return "the buffer is too small";
        case ERROR_NO_MORE_ITEMS:
            return "no more items";
        case ERROR_TIMEOUT:
            return "the configuration store is busy (another program holds it)";
        default:
            return "failure " + std::to_string(rc);
    }
}

void SetRegistryStorePath(const std::string& path) {
    registry::Store& s = registry::TheStore();
    std::lock_guard lock(s.mutex);
    if (path.empty())
        s.explicitPath.reset();
    else
        s.explicitPath = path;
}

std::string RegistryStorePath() {
    registry::Store& s = registry::TheStore();
    std::lock_guard lock(s.mutex);
    return registry::WantedPath(s);
}

}  // namespace platform
