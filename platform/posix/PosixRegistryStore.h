// The configuration store's connection (not a public header): the SQLite file of this process, the
// statements on it, and how SQLite's results become registry results. PosixRegistry.cpp serves the registry
// calls on it; PosixRegistryStore.cpp finds, checks, opens and sets up the file.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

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

namespace registry {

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

/// The process's store (never destroyed: handles may outlive static destruction).
Store& TheStore();
/// The store file this process should use: SetRegistryStorePath's, else $TRW_CONFIG_STORE, else the
/// machine-wide default.
std::string WantedPath(const Store& s);
/// Turns a SQLite result into a registry result, logging (and noting for RegistryErrorText) what is not a
/// plain refusal.
LONG MapSqlite(sqlite3* db, int rc, const char* what, const char* message = nullptr);
/// Makes sure the process has a connection to the wanted store file; `create` (for writes) makes a missing
/// file, reads never do. ERROR_FILE_NOT_FOUND when there is no store to read, ERROR_ACCESS_DENIED when the
/// file is refused.
LONG Connect(Store& s, bool create = false);

}  // namespace registry
}  // namespace platform
