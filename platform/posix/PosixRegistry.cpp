// The configuration store on SQLite: keys and values of the registry in one database file, in WAL mode.
//
// Layout: table keys(id, parent, name, fold) and table vals(seq, key, name, fold, type, data). Names are kept
// as written and as their simple case folding, both in WTF-8 (UTF-8 that also carries lone surrogates, so
// every UTF-16 name round-trips); uniqueness and lookups use the folded form. Value data are the bytes as
// given. Key ids are never reused (AUTOINCREMENT), so a handle to a deleted key can never reach a newer key.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {

class RegistryKeyObject {
public:
    RegistryKeyObject(std::int64_t id, REGSAM sam, std::uint64_t generation, bool predefined)
        : m_id(id), m_sam(sam), m_generation(generation), m_predefined(predefined) {}
    std::int64_t m_id;
    REGSAM m_sam;
    std::uint64_t m_generation;
    bool m_predefined;
};

namespace {

constexpr std::int64_t kLocalMachineId = 1;
constexpr std::int64_t kClassesRootId = 2;
constexpr const char* kDefaultStorePath = "/var/lib/trwprn/config.db";
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

RegistryKeyObject g_localMachine(kLocalMachineId, KEY_ALL_ACCESS, 0, true);
RegistryKeyObject g_classesRoot(kClassesRootId, KEY_ALL_ACCESS, 0, true);

std::u16string_view NameOf(const char16_t* name) {
    return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// Splits a backslash path into its components; false for an empty component or an over-long name.
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>& parts) {
    parts.clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find(u'\\', start);
        std::u16string_view part =
            path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
        if (part.empty() || part.size() > kMaxKeyNameLength) return false;
        parts.push_back(part);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

// ---- SQLite helpers ----

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_rc == SQLITE_OK; }
    int PrepareResult() const { return m_rc; }
    void Bind(int i, std::int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void Bind(int i, const std::string& text) {
        sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, const BYTE* data, DWORD size) {
        // A zero-length blob (not NULL) so that the column's NOT NULL holds for empty values.
        static const BYTE kEmpty = 0;
        sqlite3_bind_blob(m_stmt, i, size ? data : &kEmpty, static_cast<int>(size), SQLITE_TRANSIENT);
    }
    int Step() { return m_rc == SQLITE_OK ? sqlite3_step(m_stmt) : m_rc; }
    std::int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::u16string Name(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        const std::string_view bytes(p == nullptr ? "" : p,
                                     static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)));
        // The store holds only what Utf16ToWtf8 wrote; text put there by other means that is not even UTF-8
        // is read with replacement characters rather than refused.
        if (auto name = Wtf8ToUtf16(bytes)) return std::move(*name);
        return Utf8ToUtf16(bytes);
    }
    const BYTE* Blob(int col) const { return static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, col)); }
    DWORD BlobSize(int col) const { return static_cast<DWORD>(sqlite3_column_bytes(m_stmt, col)); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals(seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'), (2, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root');"
    "PRAGMA user_version = 1;";

// ---- the store of this process ----

enum class Fault { kNone, kFull, kReadOnly };

// One connection per process. Every member is guarded by mutex; all threads of the process use it.
struct Store {
    std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    std::string openPath;
    pid_t pid = 0;
    bool readOnly = false;
    ino_t inode = 0;  // identity of the open file
    dev_t device = 0;
    std::uint64_t generation = 1;
    std::optional<std::string> explicitPath;
    std::unordered_set<RegistryKeyObject*> handles;  // open handles (not the predefined ones)
    int transactionDepth = 0;
    bool transactionDoomed = false;
    Fault fault = Fault::kNone;
    int faultCount = 0;
    std::string refusedPath;  // the world-writable file last reported, so it is reported once
};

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

// What went wrong with the store file in this thread's last call, in words (empty after a call that reached
// the store): RegistryErrorText answers it for the failures it explains.
thread_local std::string t_storeProblem;

LONG MapSqlite(sqlite3* db, int rc, const char* what, const char* message = nullptr) {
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
            t_storeProblem = "the configuration store " + TheStore().openPath + " is damaged (" + message + ")";
            LogMessage(std::string("configuration store: ") + what + ": " + message);
            return ERROR_INVALID_DATA;
        default:
            LogMessage(std::string("configuration store: ") + what + ": " + message);
            return ERROR_GEN_FAILURE;
    }
}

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

// Makes sure the process has a connection to the wanted store file; `create` (for writes) makes a missing
// file, reads never do. ERROR_FILE_NOT_FOUND when there is no store to read, ERROR_ACCESS_DENIED when the
// file is refused.
LONG Connect(Store& s, bool create = false) {
    t_storeProblem.clear();
    if (s.db != nullptr && s.transactionDepth > 0) return ERROR_SUCCESS;  // the transaction keeps its file
    const std::string path = WantedPath(s);
    const bool samePath = path == s.openPath;
    if (!samePath) {
        Disconnect(s);
        ++s.generation;  // handles of the previous file are void now
        s.openPath = path;
    }
    if (create) CreateStoreFile(path);
    // Checked on every call, so that a file made world-writable (or replaced) meanwhile is noticed.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        Disconnect(s);
        if (err != ENOENT)
            t_storeProblem = "cannot reach the configuration store " + path + ": " + std::strerror(err);
        else if (create)
            t_storeProblem = "the configuration store " + path + " does not exist and cannot be created by this user";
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
    const bool writable = access(path.c_str(), W_OK) == 0;
    if (s.db != nullptr && s.pid == getpid() && s.inode == st.st_ino && s.device == st.st_dev &&
        s.readOnly == !writable)
        return ERROR_SUCCESS;
    Disconnect(s);
    const std::string damaged = "the configuration store " + path + " is damaged or is not a configuration store";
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
    // Whether the file holds tables and which layout version: a database of another program is never
    // changed, an empty file is a store nobody has set up yet.
    int tables = -1;
    int version = -1;
    std::string message;
    {
        Statement count(db, "SELECT count(*) FROM sqlite_master");
        rc = count.Step();
        if (rc == SQLITE_ROW) {
            tables = static_cast<int>(count.Int(0));
            Statement user(db, "PRAGMA user_version");
            rc = user.Step();
            if (rc == SQLITE_ROW) version = static_cast<int>(user.Int(0));
        }
        if (rc != SQLITE_ROW) message = sqlite3_errmsg(db);
    }
    if (rc == SQLITE_ROW && tables > 0 && version != 1) {
        rc = SQLITE_ERROR;
        message = "it holds tables of another layout";
    }
    if (rc == SQLITE_ROW && writable) {
        // Keep the WAL files after the last close, so that users who may only read the store can still open
        // it.
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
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
    } else if (rc == SQLITE_ROW) {
        rc = SQLITE_OK;
        if (tables == 0) {
            sqlite3_close_v2(db);
            t_storeProblem = "the configuration store " + path + " has not been set up yet (nothing has been "
                             "configured on this machine)";
            return ERROR_FILE_NOT_FOUND;
        }
        Statement check(db, "SELECT 1 FROM keys WHERE id = 1");
        rc = check.Step();
        if (rc == SQLITE_ROW) {
            rc = SQLITE_OK;
        } else {
            if (rc == SQLITE_DONE) rc = SQLITE_CORRUPT;
            message = rc == SQLITE_CORRUPT ? "its root keys are missing" : sqlite3_errmsg(db);
        }
    }
    if (rc != SQLITE_OK) {
        LONG err = MapSqlite(db, rc, ("prepare " + path).c_str(), message.c_str());
        sqlite3_close_v2(db);
        // A layout that does not fit (SQLITE_ERROR) is as unusable as a damaged file.
        if (err == ERROR_GEN_FAILURE && (rc & 0xFF) == SQLITE_ERROR) err = ERROR_INVALID_DATA;
        t_storeProblem = err == ERROR_INVALID_DATA ? damaged + " (" + message + ")"
                                                   : "cannot use the configuration store " + path + ": " + message;
        return err;
    }
    s.db = db;
    s.pid = getpid();
    s.readOnly = !writable;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return ERROR_SUCCESS;
}

// Resolves a handle to its key id after connecting. ERROR_INVALID_HANDLE for unknown or stale handles.
LONG Resolve(Store& s, HKEY key, std::int64_t& id, REGSAM* sam = nullptr, bool create = false) {
    if (key == nullptr) return ERROR_INVALID_HANDLE;
    const bool predefined = key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT;
    if (!predefined && s.handles.count(key) == 0) return ERROR_INVALID_HANDLE;
    LONG rc = Connect(s, create);
    if (rc != ERROR_SUCCESS) return rc;
    if (!predefined && key->m_generation != s.generation) return ERROR_INVALID_HANDLE;
    id = key->m_id;
    if (sam != nullptr) *sam = key->m_sam;
    return ERROR_SUCCESS;
}

// Resolves a handle for an operation that needs the access right `needed`: ERROR_ACCESS_DENIED when the
// handle was opened without it.
LONG ResolveFor(Store& s, HKEY key, REGSAM needed, std::int64_t& id) {
    REGSAM sam = 0;
    const LONG rc = Resolve(s, key, id, &sam);
    if (rc != ERROR_SUCCESS) return rc;
    return (sam & needed) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

bool KeyExists(Store& s, std::int64_t id) {
    Statement st(s.db, "SELECT 1 FROM keys WHERE id = ?1");
    st.Bind(1, id);
    return st.Step() == SQLITE_ROW;
}

// Finds the child of parent named name: ERROR_SUCCESS with child set, ERROR_FILE_NOT_FOUND, or a failure.
LONG FindChild(Store& s, std::int64_t parent, std::u16string_view name, std::int64_t& child) {
    Statement st(s.db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    st.Bind(1, parent);
    st.Bind(2, Utf16ToWtf8(FoldCase(name)));
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        child = st.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapSqlite(s.db, rc, "find key");
}

// Walks parts from start as far as keys exist; `found` gets the number of parts that exist, id the last key.
LONG Walk(Store& s, std::int64_t start, const std::vector<std::u16string_view>& parts, std::size_t& found,
          std::int64_t& id) {
    id = start;
    found = 0;
    if (!KeyExists(s, start)) return ERROR_FILE_NOT_FOUND;
    for (const auto& part : parts) {
        std::int64_t child = 0;
        LONG rc = FindChild(s, id, part, child);
        if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        id = child;
        ++found;
    }
    return ERROR_SUCCESS;
}

// Consumes one injected fault, if any: the result the write it hits answers.
LONG TakeFault(Store& s) {
    if (s.fault == Fault::kNone || s.faultCount == 0) return ERROR_SUCCESS;
    const LONG result = s.fault == Fault::kFull ? ERROR_GEN_FAILURE : ERROR_ACCESS_DENIED;
    if (s.faultCount > 0 && --s.faultCount == 0) s.fault = Fault::kNone;
    return result;
}

// One change of the store: its own immediate transaction, or part of the thread's open RegistryTransaction.
class WriteScope {
public:
    explicit WriteScope(Store& s) : m_store(s) {
        m_status = TakeFault(s);
        if (m_status != ERROR_SUCCESS) {
            if (s.transactionDepth > 0) s.transactionDoomed = true;
            return;
        }
        if (s.readOnly) {
            m_status = ERROR_ACCESS_DENIED;
            return;
        }
        if (s.transactionDepth > 0 && sqlite3_get_autocommit(s.db) != 0) {
            // The thread's transaction could not begin: its changes must not be written one by one.
            m_status = ERROR_GEN_FAILURE;
            return;
        }
        if (s.transactionDepth == 0) {
            int rc = sqlite3_exec(s.db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
            m_status = MapSqlite(s.db, rc, "begin");
            m_own = m_status == ERROR_SUCCESS;
        }
    }
    ~WriteScope() {
        if (m_own) sqlite3_exec(m_store.db, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    LONG Status() const { return m_status; }
    // Ends the change: commits its own transaction when result is a success, else rolls back (or dooms the
    // enclosing transaction when a statement failed half-way). Answers the final result.
    LONG Finish(LONG result) {
        if (m_own) {
            m_own = false;
            if (result == ERROR_SUCCESS) {
                int rc = sqlite3_exec(m_store.db, "COMMIT;", nullptr, nullptr, nullptr);
                result = MapSqlite(m_store.db, rc, "commit");
                if (result != ERROR_SUCCESS) sqlite3_exec(m_store.db, "ROLLBACK;", nullptr, nullptr, nullptr);
            } else {
                sqlite3_exec(m_store.db, "ROLLBACK;", nullptr, nullptr, nullptr);
            }
        }
        return result;
    }

private:
    Store& m_store;
    LONG m_status = ERROR_SUCCESS;
    bool m_own = false;
};

LONG StepChange(Store& s, Statement& st, const char* what) {
    int rc = st.Step();
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return ERROR_SUCCESS;
    if (s.transactionDepth > 0) s.transactionDoomed = true;
    return MapSqlite(s.db, rc, what);
}

HKEY NewHandle(Store& s, std::int64_t id, REGSAM sam) {
    auto* handle = new RegistryKeyObject(id, sam, s.generation, false);
    s.handles.insert(handle);
    return handle;
}

// Deletes the key id's values and subkeys (and the key itself when withKey).
LONG DeleteTreeRows(Store& s, std::int64_t id, bool withKey) {
    static constexpr const char* kTree =
        "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN t ON keys.parent = "
        "t.id) ";
    Statement values(s.db, (std::string(kTree) + "DELETE FROM vals WHERE key IN t").c_str());
    values.Bind(1, id);
    LONG rc = StepChange(s, values, "delete values");
    if (rc != ERROR_SUCCESS) return rc;
    Statement keys(s.db,
                   (std::string(kTree) + "DELETE FROM keys WHERE id IN t AND (?2 OR id <> ?1)").c_str());
    keys.Bind(1, id);
    keys.Bind(2, withKey ? 1 : 0);
    return StepChange(s, keys, "delete keys");
}

// Copies a name into a caller's buffer (characters, with room for the zero); ERROR_MORE_DATA when short.
LONG CopyName(const std::u16string& name, char16_t* buffer, DWORD* cch) {
    if (name.size() + 1 > *cch) {
        *cch = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = u'\0';
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands value bytes to a caller as RegQueryValueEx does.
LONG CopyData(const BYTE* bytes, DWORD size, BYTE* data, DWORD* cbData) {
    if (cbData == nullptr) return ERROR_SUCCESS;
    if (data != nullptr) {
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        if (size != 0) std::memcpy(data, bytes, size);
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;
HKEY const HKEY_CLASSES_ROOT = &g_classesRoot;

LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, DWORD /*options*/, REGSAM sam, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = Resolve(s, parent, id);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> parts;
    if (!SplitPath(NameOf(subKey), parts)) return ERROR_INVALID_PARAMETER;
    std::size_t found = 0;
    rc = Walk(s, id, parts, found, id);
    if (rc != ERROR_SUCCESS) return rc;
    if (found != parts.size()) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(s, id, sam);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, DWORD /*reserved*/, const char16_t* /*cls*/,
                    DWORD /*options*/, REGSAM sam, const void* /*security*/, HKEY* result,
                    DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    REGSAM parentSam = 0;
    LONG rc = Resolve(s, parent, id, &parentSam, true);
    if (rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
    std::vector<std::u16string_view> parts;
    if (!SplitPath(NameOf(subKey), parts)) return ERROR_INVALID_PARAMETER;
    std::size_t found = 0;
    rc = Walk(s, id, parts, found, id);
    if (rc != ERROR_SUCCESS) return rc;
    if (found == parts.size()) {
        if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
        *result = NewHandle(s, id, sam);
        return ERROR_SUCCESS;
    }
    if (found == 0 && (parentSam & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // A key name holds no line break: every key must fit on one line of an exported .reg file.
    for (std::size_t i = found; i < parts.size(); ++i) {
        if (parts[i].find_first_of(u"\r\n") != std::u16string_view::npos) return ERROR_INVALID_PARAMETER;
    }
    WriteScope write(s);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    // Another process may have made the keys meanwhile: walk again inside the write lock.
    std::int64_t start = 0;
    Resolve(s, parent, start);
    rc = Walk(s, start, parts, found, id);
    for (std::size_t i = found; rc == ERROR_SUCCESS && i < parts.size(); ++i) {
        Statement insert(s.db, "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)");
        insert.Bind(1, id);
        insert.Bind(2, Utf16ToWtf8(parts[i]));
        insert.Bind(3, Utf16ToWtf8(FoldCase(parts[i])));
        rc = StepChange(s, insert, "create key");
        id = sqlite3_last_insert_rowid(s.db);
    }
    rc = write.Finish(rc);
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition != nullptr)
        *disposition = found == parts.size() ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(s, id, sam);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char16_t* name, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                     DWORD* cbData) {
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = ResolveFor(s, key, KEY_QUERY_VALUE, id);
    if (rc != ERROR_SUCCESS) return rc;
    Statement st(s.db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    st.Bind(1, id);
    st.Bind(2, Utf16ToWtf8(FoldCase(NameOf(name))));
    int step = st.Step();
    if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW) return MapSqlite(s.db, step, "read value");
    if (type != nullptr) *type = static_cast<DWORD>(st.Int(0));
    return CopyData(st.Blob(1), st.BlobSize(1), data, cbData);
}

LONG RegSetValueEx(HKEY key, const char16_t* name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                   DWORD cbData) {
    if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    std::u16string_view valueName = NameOf(name);
    if (valueName.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    REGSAM sam = 0;
    LONG rc = Resolve(s, key, id, &sam, true);
    if (rc != ERROR_SUCCESS) return rc;
    if ((sam & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    WriteScope write(s);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    if (!KeyExists(s, id)) return write.Finish(ERROR_FILE_NOT_FOUND);
    const std::string fold = Utf16ToWtf8(FoldCase(valueName));
    // An existing value keeps its name as first written and its place in the enumeration.
    Statement update(s.db, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND fold = ?2");
    update.Bind(1, id);
    update.Bind(2, fold);
    update.Bind(3, type);
    update.BindBlob(4, data, cbData);
    rc = StepChange(s, update, "write value");
    if (rc == ERROR_SUCCESS && sqlite3_changes(s.db) == 0) {
        Statement insert(s.db, "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?5, ?2, ?3, ?4)");
        insert.Bind(1, id);
        insert.Bind(2, fold);
        insert.Bind(3, type);
        insert.BindBlob(4, data, cbData);
        insert.Bind(5, Utf16ToWtf8(valueName));
        rc = StepChange(s, insert, "write value");
    }
    return write.Finish(rc);
}

LONG RegDeleteValue(HKEY key, const char16_t* name) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = ResolveFor(s, key, KEY_SET_VALUE, id);
    if (rc != ERROR_SUCCESS) return rc;
    WriteScope write(s);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    Statement del(s.db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    del.Bind(1, id);
    del.Bind(2, Utf16ToWtf8(FoldCase(NameOf(name))));
    rc = StepChange(s, del, "delete value");
    if (rc == ERROR_SUCCESS && sqlite3_changes(s.db) == 0) rc = ERROR_FILE_NOT_FOUND;
    return write.Finish(rc);
}

namespace {

// Common part of RegDeleteKey and RegDeleteTree.
LONG DeleteKey(HKEY parent, const char16_t* subKey, bool tree) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = Resolve(s, parent, id);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string_view> parts;
    if (!SplitPath(NameOf(subKey), parts)) return ERROR_INVALID_PARAMETER;
    if (parts.empty() && !tree) return ERROR_INVALID_PARAMETER;
    WriteScope write(s);
    if (write.Status() != ERROR_SUCCESS) return write.Status();
    std::size_t found = 0;
    rc = Walk(s, id, parts, found, id);
    if (rc == ERROR_SUCCESS && found != parts.size()) rc = ERROR_FILE_NOT_FOUND;
    if (rc == ERROR_SUCCESS && !tree) {
        Statement children(s.db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        children.Bind(1, id);
        if (children.Step() == SQLITE_ROW) rc = ERROR_ACCESS_DENIED;
    }
    if (rc == ERROR_SUCCESS) rc = DeleteTreeRows(s, id, !parts.empty());
    return write.Finish(rc);
}

}  // namespace

LONG RegDeleteKey(HKEY parent, const char16_t* subKey) {
    return DeleteKey(parent, subKey, false);
}

LONG RegDeleteTree(HKEY parent, const char16_t* subKey) {
    return DeleteKey(parent, subKey, true);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* /*reserved*/, char16_t* cls,
                  DWORD* cchClass, void* /*lastWrite*/) {
    if (name == nullptr || cchName == nullptr) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = ResolveFor(s, key, KEY_ENUMERATE_SUB_KEYS, id);
    if (rc != ERROR_SUCCESS) return rc;
    if (!KeyExists(s, id)) return ERROR_FILE_NOT_FOUND;
    Statement st(s.db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2");
    st.Bind(1, id);
    st.Bind(2, index);
    int step = st.Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return MapSqlite(s.db, step, "list keys");
    if (cls != nullptr && cchClass != nullptr && *cchClass > 0) cls[0] = u'\0';
    if (cchClass != nullptr) *cchClass = 0;
    return CopyName(st.Name(0), name, cchName);
}

LONG RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* /*reserved*/, DWORD* type,
                  BYTE* data, DWORD* cbData) {
    if (name == nullptr || cchName == nullptr || (data != nullptr && cbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::int64_t id = 0;
    LONG rc = ResolveFor(s, key, KEY_QUERY_VALUE, id);
    if (rc != ERROR_SUCCESS) return rc;
    if (!KeyExists(s, id)) return ERROR_FILE_NOT_FOUND;
    Statement st(s.db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2");
    st.Bind(1, id);
    st.Bind(2, index);
    int step = st.Step();
    if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (step != SQLITE_ROW) return MapSqlite(s.db, step, "list values");
    LONG nameRc = CopyName(st.Name(0), name, cchName);
    if (type != nullptr) *type = static_cast<DWORD>(st.Int(1));
    LONG dataRc = CopyData(st.Blob(2), st.BlobSize(2), data, cbData);
    return nameRc != ERROR_SUCCESS ? nameRc : dataRc;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    if (key == nullptr || s.handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

std::string RegistryErrorText(LONG rc) {
    const bool storeLevel = rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED || rc == ERROR_INVALID_DATA ||
                            rc == ERROR_GEN_FAILURE || rc == ERROR_TIMEOUT || rc == ERROR_NOT_ENOUGH_MEMORY;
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
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    if (path.empty())
        s.explicitPath.reset();
    else
        s.explicitPath = path;
}

std::string RegistryStorePath() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return WantedPath(s);
}

bool InjectRegistryFault(std::string_view name, int count) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    Fault fault = Fault::kNone;
    if (name == "full")
        fault = Fault::kFull;
    else if (name == "readonly")
        fault = Fault::kReadOnly;
    else
        return false;
    s.fault = count == 0 ? Fault::kNone : fault;
    s.faultCount = count;
    return true;
}

void ClearRegistryFaults() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.fault = Fault::kNone;
    s.faultCount = 0;
}

RegistryTransaction::RegistryTransaction(Mode mode) : m_mode(mode) {
    Store& s = TheStore();
    s.mutex.lock();  // held until destruction; recursive, so this thread's calls go on
    m_outermost = s.transactionDepth == 0;
    // Before the depth grows: Connect keeps the file of an open transaction.
    if (m_outermost) m_status = Connect(s, mode == Mode::kWrite);
    ++s.transactionDepth;
    if (!m_outermost) return;
    s.transactionDoomed = false;
    if (m_status == ERROR_SUCCESS) {
        const bool write = mode == Mode::kWrite && !s.readOnly;
        int rc = sqlite3_exec(s.db, write ? "BEGIN IMMEDIATE;" : "BEGIN;", nullptr, nullptr, nullptr);
        m_status = MapSqlite(s.db, rc, "begin");
        if (m_status == ERROR_SUCCESS && !write) {
            // Take the read snapshot now, so that every later read sees the same state.
            Statement snapshot(s.db, "SELECT 1 FROM keys LIMIT 1");
            snapshot.Step();
        }
        if (m_status == ERROR_SUCCESS && mode == Mode::kWrite && s.readOnly) m_status = ERROR_ACCESS_DENIED;
        m_began = rc == SQLITE_OK;
    }
}

RegistryTransaction::~RegistryTransaction() {
    Store& s = TheStore();
    if (!m_done) {
        if (m_outermost) {
            if (m_began && s.db != nullptr) sqlite3_exec(s.db, "ROLLBACK;", nullptr, nullptr, nullptr);
        } else {
            s.transactionDoomed = true;
        }
    }
    --s.transactionDepth;
    s.mutex.unlock();
}

LONG RegistryTransaction::Commit() {
    Store& s = TheStore();
    if (m_done) return ERROR_INVALID_PARAMETER;
    m_done = true;
    if (!m_outermost) return s.transactionDoomed ? ERROR_GEN_FAILURE : ERROR_SUCCESS;
    if (!m_began) return m_status;
    LONG result = m_status;
    if (result == ERROR_SUCCESS && s.transactionDoomed) result = ERROR_GEN_FAILURE;
    if (result == ERROR_SUCCESS && m_mode == Mode::kWrite) result = TakeFault(s);  // a commit is a write
    if (result == ERROR_SUCCESS) {
        int rc = sqlite3_exec(s.db, "COMMIT;", nullptr, nullptr, nullptr);
        result = MapSqlite(s.db, rc, "commit");
    }
    if (result != ERROR_SUCCESS && sqlite3_get_autocommit(s.db) == 0)
        sqlite3_exec(s.db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return result;
}

}  // namespace platform
