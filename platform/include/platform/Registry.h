// The configuration store: a registry of keys and typed values kept in one SQLite file, with the
// Windows-shaped call surface the system's code is written against.
//
// Store file: platform::SetRegistryStorePath() if set, else the environment variable TRW_CONFIG_STORE, else
// /var/lib/trwprn/config.db (directory and file created by root, file mode 0644). A store file that other
// users may write is refused: every call then answers ERROR_ACCESS_DENIED and one message is logged.
//
// Access: opening a key checks only that it exists, whatever access is asked for, so a user who can read the
// store but not write it opens keys with KEY_ALL_ACCESS and reads them. Writes through such a handle (or
// through a handle opened without the matching KEY_SET_VALUE / KEY_CREATE_SUB_KEY right) answer
// ERROR_ACCESS_DENIED.
//
// Names: key and value names compare without regard to letter case (Unicode simple case folding) and are kept
// as written. Key paths use backslashes; an empty path component is invalid (ERROR_INVALID_PARAMETER), and so is
// a new key name with a line break (so that every key fits on one line of an exported .reg file).
//
// Threads and processes: every call is thread-safe; calls of one process are serialised on one connection.
// Other processes' committed changes are seen at once; open handles survive them. A handle whose key was
// deleted answers ERROR_FILE_NOT_FOUND; a closed or foreign handle answers ERROR_INVALID_HANDLE.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

/// Opaque key object behind a handle; only the store implementation knows it.
class RegistryKeyObject;
using HKEY = RegistryKeyObject*;
using REGSAM = DWORD;

/// The two hives of the store (never closed; RegCloseKey on them is a no-op).
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_CLASSES_ROOT;

// Access rights (Windows numbering).
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  ///< accepted and ignored: the store has one view
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;  ///< accepted and ignored
inline constexpr REGSAM KEY_DELETE_ = 0x00010000;  ///< the DELETE standard right
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Options and dispositions of RegCreateKeyEx.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

/// Opens the existing key parent\subKey (subKey nullptr or u"" opens parent itself again).
LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, DWORD options, REGSAM sam, HKEY* result);

/// Opens parent\subKey, creating every missing key of the path (in one transaction).
/// cls and security are ignored; disposition (may be nullptr) gets REG_CREATED_NEW_KEY or
/// REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, DWORD reserved, const char16_t* cls, DWORD options,
                    REGSAM sam, const void* security, HKEY* result, DWORD* disposition);

/// Reads a value (name nullptr or u"" = the key's default value). Sizes in bytes; REG_SZ data is UTF-16 as it
/// was written (normally with its terminating zero). data nullptr: only *cbData is set. A short buffer
/// answers ERROR_MORE_DATA with *cbData set to the size needed. type and cbData may be nullptr (then data
/// must be too).
LONG RegQueryValueEx(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);

/// Writes a value (name nullptr or u"" = the default value); the bytes are kept exactly as given.
LONG RegSetValueEx(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);

LONG RegDeleteValue(HKEY key, const char16_t* name);

/// Deletes parent\subKey with its values; fails with ERROR_ACCESS_DENIED while it has subkeys (as Windows).
LONG RegDeleteKey(HKEY parent, const char16_t* subKey);

/// Deletes parent\subKey (or, with subKey nullptr or u"", everything below parent) with all its subkeys, in
/// one transaction.
LONG RegDeleteTree(HKEY parent, const char16_t* subKey);

/// Subkey number index, in case-insensitive name order. *cchName: in, buffer size in characters with room for
/// the terminating zero; out, the name's length without it. Short buffer: ERROR_MORE_DATA (and *cchName the
/// length needed, without the zero). Past the end: ERROR_NO_MORE_ITEMS. cls gets an empty text when given;
/// lastWrite is not touched.
LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* reserved, char16_t* cls,
                  DWORD* cchClass, void* lastWrite);

/// Value number index, in the order the values were first written; name as in RegEnumKeyEx, type and data as
/// in RegQueryValueEx. Any short buffer answers ERROR_MORE_DATA.
LONG RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData);

LONG RegCloseKey(HKEY key);

/// Selects the store file for this process (tests and tools); an empty path goes back to TRW_CONFIG_STORE or
/// the default. Handles opened before the switch answer ERROR_INVALID_HANDLE afterwards.
void SetRegistryStorePath(const std::string& path);

/// The store file that calls use now.
std::string RegistryStorePath();

/// A failure code of the calls above in words for people. When the last call of this thread failed because
/// of the store file itself (missing, damaged, of another layout, refused), the words say so and name the file.
std::string RegistryErrorText(LONG rc);

/// Fault injection for tests, by name: the next `count` writes of this process fail (count -1: every write,
/// until ClearRegistryFaults). Names: "full" (disk full: ERROR_GEN_FAILURE), "readonly" (read-only store:
/// ERROR_ACCESS_DENIED). Answers false for an unknown name. A write is any call that changes the store, and
/// the Commit of a RegistryTransaction.
bool InjectRegistryFault(std::string_view name, int count = 1);
void ClearRegistryFaults();

/// One value of a key, as RegistryKey::EnumValues lists it.
struct RegistryValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

/// An owned key handle for code that needs no buffer semantics. Move-only; closes on destruction.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY adopted) : m_key(adopted) {}
    ~RegistryKey() { Close(); }
    RegistryKey(RegistryKey&& other) noexcept : m_key(other.Release()) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    LONG Open(HKEY parent, std::u16string_view path, REGSAM sam = KEY_READ);
    /// disposition may be nullptr.
    LONG Create(HKEY parent, std::u16string_view path, REGSAM sam = KEY_ALL_ACCESS,
                DWORD* disposition = nullptr);
    void Close();
    HKEY Get() const { return m_key; }
    bool IsOpen() const { return m_key != nullptr; }
    /// Gives up ownership of the handle.
    HKEY Release();

    /// A REG_SZ or REG_EXPAND_SZ value without its terminating zero(s); nullopt when missing or of another
    /// type.
    std::optional<std::u16string> QueryString(std::u16string_view name) const;
    LONG SetString(std::u16string_view name, std::u16string_view value);
    /// The bytes of a value of any type; nullopt when missing.
    std::optional<std::vector<BYTE>> QueryBinary(std::u16string_view name) const;
    LONG SetBinary(std::u16string_view name, std::span<const BYTE> data, DWORD type = REG_BINARY);
    LONG DeleteValue(std::u16string_view name);
    std::vector<std::u16string> EnumSubKeys() const;
    std::vector<RegistryValue> EnumValues() const;

private:
    HKEY m_key = nullptr;
};

/// Makes every store call of this thread between construction and Commit one SQLite transaction.
/// kWrite takes the store's write lock at once (other processes' writers wait; readers don't); kRead gives a
/// consistent snapshot for reading several values. Destruction without Commit rolls back. Other threads of
/// the process wait for the store while a transaction is open, so don't wait for them while holding one.
/// Transactions nest: only the outermost one commits.
class RegistryTransaction {
public:
    enum class Mode { kWrite, kRead };
    explicit RegistryTransaction(Mode mode = Mode::kWrite);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    /// ERROR_SUCCESS when the transaction could begin.
    LONG Status() const { return m_status; }
    /// Commits (outermost only); answers the result. A transaction that could not begin answers its failure.
    LONG Commit();

private:
    Mode m_mode;
    LONG m_status = ERROR_SUCCESS;
    bool m_began = false;  ///< an SQLite transaction is open (outermost only)
    bool m_done = false;
    bool m_outermost = false;
};

}  // namespace platform
