// The registry calls on the configuration store: keys and values of the registry in one SQLite database file.
//
// Layout: table keys(id, parent, name, fold) and table vals(seq, key, name, fold, type, data). Names are kept
// as written and as their simple case folding, both in WTF-8 (UTF-8 that also carries lone surrogates, so
// every UTF-16 name round-trips); uniqueness and lookups use the folded form. Value data are the bytes as
// given. Key ids are never reused (AUTOINCREMENT), so a handle to a deleted key can never reach a newer key.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "PosixRegistryStore.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {

using registry::Connect;
using registry::Fault;
using registry::MapSqlite;
using registry::Statement;
using registry::Store;
using registry::TheStore;

namespace {

constexpr std::int64_t kLocalMachineId = 1;
constexpr std::int64_t kClassesRootId = 2;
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
