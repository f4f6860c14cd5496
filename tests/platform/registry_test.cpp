// Tests of the configuration store: names, sizes, enumeration, deletion, odd data, access, faults, processes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"

using namespace platform;

namespace {

// Exercises the configuration store through both the raw Reg calls and the RegistryKey and
// RegistryTransaction wrappers. The tests run on a store file in a fresh directory, and the store
// path and the injected faults are process-wide, so the fixture sets and clears them around each
// test. Keys are reached from HKEY_LOCAL_MACHINE, written through one handle and often read back
// through another, to show that the data is in the store and not in the handle. Forked children
// stand for other programs that use the same file at the same time.
const BYTE* Bytes(const std::u16string& s) {
    return reinterpret_cast<const BYTE*>(s.c_str());
}
// Size in bytes with the closing zero, as REG_SZ data is stored: "again" has 5 units, so (5 + 1) *
// 2 = 12.
DWORD SzSize(const std::u16string& s) {
    return static_cast<DWORD>((s.size() + 1) * 2);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name into this buffer, so it has to be a writable array and
        // not a string literal.
        char dirTemplate[] = "/tmp/trw-registry-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        m_path = m_dir + "/config.db";
        SetRegistryStorePath(m_path);
    }
    void TearDown() override {
        // A fault injected with count -1 stays armed until it is cleared and would otherwise fail
        // the writes of the next test.
        ClearRegistryFaults();
        SetRegistryStorePath("");
        std::filesystem::remove_all(m_dir);
    }
    // Creates a key and answers it open with all access.
    RegistryKey Make(std::u16string_view path) {
        // Create also opens a key that exists, so calling this twice for one path is fine. The
        // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        RegistryKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
        return key;
    }
    // Runs body in a child process; answers its exit code.
    template <typename F>
    int InChild(F body) {
        pid_t pid = fork();
        // _exit skips the destructors and exit handlers of the copied test process, which belong
        // to the parent. The code 128 below stands for a child that a signal ended.
        if (pid == 0) _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    std::string m_dir;
    std::string m_path;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    DWORD disposition = 0;
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ärger\\Σίσυφος", KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(key.SetString(u"BaudRate", u"9600"), ERROR_SUCCESS);

    RegistryKey same;
    // The final ς and the inner σ both have the capital Σ, so the comparison has to treat all
    // three as one letter for this to open the existing key.
    ASSERT_EQ(same.Create(HKEY_LOCAL_MACHINE, u"software\\äRGER\\ΣΊΣΥΦΟΣ", KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(same.QueryString(u"baudrate"), u"9600");
    ASSERT_EQ(same.SetString(u"BAUDRATE", u"115200"), ERROR_SUCCESS);

    RegistryKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, u"Software\\ärger"), ERROR_SUCCESS);
    // Opening the key in capitals has not changed the spelling it was created with.
    EXPECT_EQ(parent.EnumSubKeys(), std::vector<std::u16string>{u"Σίσυφος"});
    auto values = key.EnumValues();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, u"BaudRate");  // the first spelling stays
    EXPECT_EQ(key.QueryString(u"Baudrate"), u"115200");

    RegistryKey other;  // a different name is a different key
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Arger"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
    RegistryKey key = Make(u"A");
    const std::u16string text = u"Tarnwick.OPOS.POSPrinter";
    ASSERT_EQ(RegSetValueEx(key.Get(), nullptr, 0, REG_SZ, Bytes(text), SzSize(text)), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // The value was written under a null name and is read under an empty one: both mean the key's
    // default value. A null buffer asks for type and size only.
    ASSERT_EQ(RegQueryValueEx(key.Get(), u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, SzSize(text));

    // The text has 24 units, so 50 bytes are needed and 49 are offered. The call fails but still
    // reports 50, which lets a caller resize and try again.
    std::vector<BYTE> buffer(size - 1);
    DWORD shortSize = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(RegQueryValueEx(key.Get(), nullptr, nullptr, &type, buffer.data(), &shortSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, SzSize(text));

    buffer.resize(size);
    ASSERT_EQ(RegQueryValueEx(key.Get(), nullptr, nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(buffer.data(), text.c_str(), size), 0);

    EXPECT_EQ(RegQueryValueEx(key.Get(), u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryString(u"Missing"), std::nullopt);
    ASSERT_EQ(key.SetBinary(u"Bin", std::vector<BYTE>{1, 2}), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(u"Bin"), std::nullopt);  // not a text
}

TEST_F(RegistryTest, EnumeratesKeysByNameAndValuesInWriteOrder) {
    RegistryKey root = Make(u"Root");
    // Created out of order, so the sorted list below cannot simply be the order of creation.
    for (const char16_t* name : {u"delta", u"Bravo", u"charlie", u"Alpha"})
        Make(std::u16string(u"Root\\") + name);
    EXPECT_EQ(root.EnumSubKeys(), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"charlie", u"delta"}));

    for (const char16_t* name : {u"z", u"y", u"x"}) ASSERT_EQ(root.SetString(name, u"1"), ERROR_SUCCESS);
    // "Z" and "z" are the same name, so this overwrites the first value and adds no fourth.
    ASSERT_EQ(root.SetString(u"Z", u"again"), ERROR_SUCCESS);  // rewriting keeps the place
    std::vector<std::u16string> names;
    for (const auto& v : root.EnumValues()) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"y", u"x"}));

    char16_t name[8];
    DWORD cch = 5;  // "Alpha" needs 6 with its zero
    EXPECT_EQ(RegEnumKeyEx(root.Get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Unlike the data size of a value query, the name length is left alone on ERROR_MORE_DATA, so
    // a caller learns only that its buffer was too small.
    EXPECT_EQ(cch, 5u);
    cch = 6;
    EXPECT_EQ(RegEnumKeyEx(root.Get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Alpha");
    cch = 8;
    // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyEx(root.Get(), 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    BYTE data[4];
    DWORD size = sizeof data, type = 0;
    // The length is both input and output, so it is set back to the buffer's capacity before each
    // call.
    cch = 8;
    // The name "z" fits, so the error comes from the data alone: 4 bytes are offered and 12 are
    // needed, which the size then reports.
    EXPECT_EQ(RegEnumValue(root.Get(), 0, name, &cch, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, SzSize(u"again"));
    cch = 8;
    EXPECT_EQ(RegEnumValue(root.Get(), 3, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeletingKeys) {
    // Creating a deep path also creates the missing parents P and P\Q, which the deletions below
    // rely on.
    RegistryKey leaf = Make(u"P\\Q\\R");
    ASSERT_EQ(leaf.SetString(u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"P\\Q"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"P\\Q\\Missing"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"p\\q\\r"), ERROR_SUCCESS);

    // The open handle of the deleted key answers "not found" from then on, also after a new key of that name.
    Make(u"P\\Q\\R");
    // A handle stands for the key it was opened on and not for its path, so it must not slide over
    // to the new key of the same name.
    EXPECT_EQ(leaf.QueryString(u"v"), std::nullopt);
    EXPECT_EQ(leaf.SetString(u"v", u"y"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(leaf.Get(), u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(RegEnumKeyEx(leaf.Get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);

    // Unlike RegDeleteKey, this removes a key together with everything beneath it, here Q and the
    // second R.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, u"P"), ERROR_SUCCESS);
    RegistryKey gone;
    EXPECT_EQ(gone.Open(HKEY_LOCAL_MACHINE, u"P"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(leaf.Get(), u"v"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, BadPathsAndHandles) {
    Make(u"A\\B");
    // These paths each contain an empty component: in the middle, at the start, at the end, or
    // nothing but a separator. They are refused and not tidied up into a valid path.
    for (const char16_t* path : {u"A\\\\B", u"\\A", u"A\\", u"\\"}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
        // A failed open or create leaves the caller's handle null.
        EXPECT_EQ(key, nullptr);
    }
    // An empty name would mean the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u""), ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is recognised as such, so a second close or a later query gets an error and
    // does not touch another key.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(nullptr, nullptr, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // Switching to another store file voids the handles of the first one.
    RegistryKey open;
    ASSERT_EQ(open.Open(HKEY_LOCAL_MACHINE, u"A"), ERROR_SUCCESS);
    SetRegistryStorePath(m_dir + "/other.db");
    EXPECT_EQ(open.SetString(u"v", u"x"), ERROR_INVALID_HANDLE);
    RegistryKey missing;
    // The predefined root works with whichever store is current, and the new file has no key A.
    EXPECT_EQ(missing.Open(HKEY_LOCAL_MACHINE, u"A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NewKeyNamesHoldNoLineBreak) {
    Make(u"L");
    for (const char16_t* path : {u"L\\two\nlines", u"L\\cr\r", u"\nL"}) {
        RegistryKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_INVALID_PARAMETER);
    }
    // The refused paths have left nothing behind, neither beside L nor, as the next check shows,
    // beneath it.
    EXPECT_EQ(RegistryKey(HKEY_LOCAL_MACHINE).EnumSubKeys(), std::vector<std::u16string>{u"L"});
    EXPECT_EQ(RegistryKey(Make(u"L").Release()).EnumSubKeys(), std::vector<std::u16string>{});
}

// Runs SQL on a file of its own (not through the store).
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // SQLite creates the file if it is missing, so this also builds a database from nothing.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(RegistryTest, StoreThatIsMissingDamagedOrForeignIsNamedWithItsReason) {
    RegistryKey key;
    LONG rc = key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE");
    // A missing store gives the same code as a missing key; only the error text tells the two
    // apart.
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryErrorText(rc), "the configuration store " + m_path +
                                         " does not exist yet (nothing has been configured on this machine)");
    EXPECT_EQ(RegistryErrorText(ERROR_SUCCESS), "success");  // a call that reached the store clears it

    // One kind of unusable file: make() writes it at the given path, and reason is a piece of text
    // the error message must contain.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    // The cases fail at different depths. The first has no SQLite header, the second is a valid
    // database without our version number, and the third carries the version number but a keys
    // table with the wrong columns, so only the use of that table reveals it.
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& p) { std::ofstream(p) << std::string(5000, 'x'); },
         "file is not a database"},
        {"another program's database",
         [](const std::string& p) { RunSql(p, "CREATE TABLE keys(a, b); INSERT INTO keys VALUES (1, 2);"); },
         "another layout"},
        {"our version, other columns",
         [](const std::string& p) { RunSql(p, "CREATE TABLE keys(a); PRAGMA user_version = 1;"); }, "keys"},
        {"truncated store",
         [this](const std::string& p) {
             SetRegistryStorePath(p);
             RegistryKey big = Make(u"Big");
             // The pair of i % 26 and i / 26 differs for each i, so the names do too: 0 gives
             // "vAx", 26 gives "vAxx" and 399 gives "vJ" with 16 x. The 400 texts of 200
             // characters reach far beyond the 4096 bytes that are kept.
             for (int i = 0; i < 400; ++i)
                 ASSERT_EQ(big.SetString(u"v" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                             std::u16string(i / 26 + 1, u'x'),
                                         std::u16string(200, u'z')),
                           ERROR_SUCCESS);
             big.Close();
             SetRegistryStorePath(m_dir + "/elsewhere.db");
             RegistryKey().Open(HKEY_LOCAL_MACHINE, u"x");  // closes the connection, checkpointing the WAL
             // A write-ahead log left beside the file could supply the pages that are about to be
             // cut off.
             std::filesystem::remove(p + "-wal");
             std::filesystem::remove(p + "-shm");
             std::filesystem::resize_file(p, 4096);  // the first page only: the tables are cut off
         },
         "malformed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/bad" + std::to_string(n++) + ".db";
        c.make(path);
        // Set only after make(), because the truncated case switches the path for its own
        // purposes.
        SetRegistryStorePath(path);
        const auto size = std::filesystem::file_size(path);
        // Reading and writing are both tried, since a write must not repair, replace or extend a
        // file it cannot understand.
        for (bool write : {false, true}) {
            RegistryKey probe;
            rc = write ? probe.Create(HKEY_LOCAL_MACHINE, u"Big\\New") : probe.Open(HKEY_LOCAL_MACHINE, u"Big");
            EXPECT_NE(rc, ERROR_SUCCESS);
            const std::string text = RegistryErrorText(rc);
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            // "not an error" is SQLite's text for success. Finding it would mean that the message
            // was fetched after the failing state had been lost.
            EXPECT_EQ(text.find("not an error"), std::string::npos) << text;
        }
        EXPECT_EQ(std::filesystem::file_size(path), size);  // a refused file is left as it was
    }
}

TEST_F(RegistryTest, OddTextsAndBytesRoundTrip) {
    // Neither surrogate has a partner, so this is not valid UTF-16 and a strict conversion to
    // UTF-8 would reject or replace it. It serves as key name, value name and data in turn.
    const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDFFF);
    const std::u16string mixed = u"€ 𝄞 \"q\" \\ 日本";
    RegistryKey key = Make(u"Odd\\" + lone);
    ASSERT_EQ(key.SetString(lone, lone), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(mixed, mixed), ERROR_SUCCESS);
    // Zeros at the start, in the middle and at the end show that the length counts and not a
    // terminator.
    const std::vector<BYTE> binary = {0, 1, 0, 0xFF, 0};
    ASSERT_EQ(key.SetBinary(u"bin", binary), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinary(u"empty", std::vector<BYTE>{}), ERROR_SUCCESS);
    const std::vector<BYTE> big(200000, 0x5A);
    ASSERT_EQ(key.SetBinary(u"big", big), ERROR_SUCCESS);
    const BYTE odd[3] = {'a', 0, 'b'};  // an odd byte count stays as it is
    ASSERT_EQ(RegSetValueEx(key.Get(), u"odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);

    RegistryKey again;
    ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, u"ODD\\" + lone), ERROR_SUCCESS);
    EXPECT_EQ(again.QueryString(lone), lone);
    EXPECT_EQ(again.QueryString(mixed), mixed);
    EXPECT_EQ(again.QueryBinary(u"bin"), binary);
    // An empty value is present with no bytes, which differs from the nullopt of a missing one.
    EXPECT_EQ(again.QueryBinary(u"empty"), std::vector<BYTE>{});
    EXPECT_EQ(again.QueryBinary(u"big"), big);
    // QueryBinary hands out the raw bytes of a REG_SZ value too, so the odd third byte is visible
    // here.
    EXPECT_EQ(again.QueryBinary(u"odd"), std::vector<BYTE>(odd, odd + 3));
    RegistryKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, u"Odd"), ERROR_SUCCESS);
    EXPECT_EQ(parent.EnumSubKeys(), std::vector<std::u16string>{lone});
    // Values come in write order, and this one was written first.
    EXPECT_EQ(again.EnumValues().at(0).name, lone);
}

TEST_F(RegistryTest, HandleRightsLimitWrites) {
    Make(u"K");
    RegistryKey reader;
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, u"K", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetString(u"v", u"x"), ERROR_ACCESS_DENIED);
    // There is no value v yet, so the answer shows that the rights of the handle are checked
    // before the value is looked up.
    EXPECT_EQ(reader.DeleteValue(u"v"), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // Creating a subkey is a write on the parent, so the rights of the parent's handle decide and
    // not those asked for the child.
    EXPECT_EQ(RegCreateKeyEx(reader.Get(), u"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegistryKey writer;
    ASSERT_EQ(writer.Open(HKEY_LOCAL_MACHINE, u"K", KEY_WRITE), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetString(u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(writer.QueryString(u"v"), std::nullopt);  // no KEY_QUERY_VALUE
    EXPECT_EQ(reader.QueryString(u"v"), u"x");
}

TEST_F(RegistryTest, InjectedFaultsFailWritesAndChangeNothing) {
    RegistryKey key = Make(u"F");
    ASSERT_EQ(key.SetString(u"v", u"old"), ERROR_SUCCESS);
    EXPECT_FALSE(InjectRegistryFault("no-such-fault"));

    // Without a count the fault hits one write and is then used up.
    ASSERT_TRUE(InjectRegistryFault("full"));
    EXPECT_EQ(key.SetString(u"v", u"new"), ERROR_GEN_FAILURE);
    EXPECT_EQ(key.QueryString(u"v"), u"old");
    EXPECT_EQ(key.SetString(u"v", u"new"), ERROR_SUCCESS);  // only the next write failed

    // The count -1 keeps the fault armed for each write until ClearRegistryFaults(); reads go on
    // working.
    ASSERT_TRUE(InjectRegistryFault("readonly", -1));
    RegistryKey created;
    EXPECT_EQ(created.Create(HKEY_LOCAL_MACHINE, u"F\\G"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.DeleteValue(u"v"), ERROR_ACCESS_DENIED);
    // F has no subkey, because creating F\G has just failed, so the denial comes from the fault
    // and not from the rule about subkeys.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"F"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.QueryString(u"v"), u"new");
    {
        RegistryTransaction transaction;
        EXPECT_NE(transaction.Commit(), ERROR_SUCCESS);  // a commit is a write too
    }
    ClearRegistryFaults();
    EXPECT_EQ(created.Create(HKEY_LOCAL_MACHINE, u"F\\G"), ERROR_SUCCESS);

    // A fault inside a transaction rolls the whole of it back.
    {
        RegistryTransaction transaction;
        ASSERT_EQ(key.SetString(u"a", u"1"), ERROR_SUCCESS);
        // Armed only after the first write; set any earlier, the fault would hit "a" and there
        // would be no successful write to roll back.
        ASSERT_TRUE(InjectRegistryFault("full"));
        EXPECT_EQ(key.SetString(u"b", u"2"), ERROR_GEN_FAILURE);
        // The fault was used up by "b", so Commit fails because of that earlier write. A
        // transaction with a failed write cannot be committed in part.
        EXPECT_NE(transaction.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(key.QueryString(u"a"), std::nullopt);
}

TEST_F(RegistryTest, TransactionCommitsOrRollsBack) {
    RegistryKey key = Make(u"T");
    {
        RegistryTransaction transaction;
        ASSERT_EQ(transaction.Status(), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(u"a", u"1"), ERROR_SUCCESS);
        // Creating a key belongs to the transaction just as setting a value does, so the key
        // disappears again with it.
        RegistryKey sub = Make(u"T\\Sub");
    }  // no Commit: rolled back
    EXPECT_EQ(key.QueryString(u"a"), std::nullopt);
    RegistryKey sub;
    EXPECT_EQ(sub.Open(HKEY_LOCAL_MACHINE, u"T\\Sub"), ERROR_FILE_NOT_FOUND);
    {
        RegistryTransaction transaction;
        ASSERT_EQ(key.SetString(u"a", u"1"), ERROR_SUCCESS);
        {
            // The inner transaction has to run inside the outer one; waiting for the outer one's
            // write lock on the same thread would never end.
            RegistryTransaction inner;
            ASSERT_EQ(key.SetString(u"b", u"2"), ERROR_SUCCESS);
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
        EXPECT_EQ(transaction.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(key.QueryString(u"a"), u"1");
    EXPECT_EQ(key.QueryString(u"b"), u"2");
}

TEST_F(RegistryTest, WorldWritableStoreIsRefused) {
    Make(u"W");
    SetRegistryStorePath("");
    // Changed on the finished file, because the mode given at creation is subject to the umask.
    ASSERT_EQ(chmod(m_path.c_str(), 0666), 0);
    SetRegistryStorePath(m_path + "x");  // a fresh connection on the next call
    SetRegistryStorePath(m_path);
    RegistryKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"W"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"W2"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
    // The path has not been set again, so the refusal is not remembered: the permissions are
    // looked at anew and the store opens.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"W"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnvironmentSelectsTheStore) {
    // With no path set by the program, the environment variable decides.
    SetRegistryStorePath("");
    const std::string envPath = m_dir + "/env.db";
    ASSERT_EQ(setenv("TRW_CONFIG_STORE", envPath.c_str(), 1), 0);
    EXPECT_EQ(RegistryStorePath(), envPath);
    RegistryKey key;  // reading never creates the store
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"E"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryKey(HKEY_LOCAL_MACHINE).EnumSubKeys(), std::vector<std::u16string>{});
    { RegistryTransaction snapshot(RegistryTransaction::Mode::kRead); }
    // Neither opening, nor enumerating, nor a read transaction has created the file; the first
    // write below does.
    EXPECT_FALSE(std::filesystem::exists(envPath));
    Make(u"E");
    unsetenv("TRW_CONFIG_STORE");
    EXPECT_TRUE(std::filesystem::exists(envPath));
    // Everyone may read the store but only its owner may write it, whatever the umask. A store
    // writable by all would be refused.
    EXPECT_EQ(std::filesystem::status(envPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

TEST_F(RegistryTest, UserWhoCannotWriteTheStoreReadsIt) {
    RegistryKey key = Make(u"RO");
    ASSERT_EQ(key.SetString(u"v", u"x"), ERROR_SUCCESS);
    key.Close();
    // mkdtemp makes the directory accessible to its owner alone, so another user could not even
    // reach the file.
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    // Giving up root cannot be undone, so it happens in a child. The different return values tell
    // which step failed.
    int code = InChild([&] {
        if (geteuid() == 0) {
            // The group goes first, since after setuid the process no longer has the right to
            // change it. Root has to become another user because file modes do not hold it back;
            // an ordinary user only needs the file made read-only.
            if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
        } else if (chmod(m_path.c_str(), 0444) != 0) {
            return 11;
        }
        // Switching away and back drops the connection inherited from the parent, which was opened
        // with the parent's rights.
        SetRegistryStorePath(m_path + "x");
        SetRegistryStorePath(m_path);
        RegistryKey k;
        // Asking for all access succeeds even on a store that cannot be written; the denial comes
        // with the first write.
        if (k.Open(HKEY_LOCAL_MACHINE, u"RO", KEY_ALL_ACCESS) != ERROR_SUCCESS) return 1;
        if (k.QueryString(u"v") != u"x") return 2;
        if (k.SetString(u"v", u"y") != ERROR_ACCESS_DENIED) return 3;
        RegistryKey c;
        if (c.Create(HKEY_LOCAL_MACHINE, u"RO\\New") != ERROR_ACCESS_DENIED) return 4;
        RegistryTransaction t(RegistryTransaction::Mode::kRead);
        return t.Status() == ERROR_SUCCESS && k.QueryString(u"v") == u"x" && t.Commit() == ERROR_SUCCESS ? 0
                                                                                                         : 5;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(RegistryTest, OpenHandlesSeeOtherProcessesChanges) {
    RegistryKey key = Make(u"Shared");
    ASSERT_EQ(key.SetString(u"v", u"parent"), ERROR_SUCCESS);
    // The child keeps the store path it inherits and opens a handle of its own, so the two
    // processes meet only in the file.
    int code = InChild([] {
        RegistryKey k;
        if (k.Open(HKEY_LOCAL_MACHINE, u"Shared", KEY_ALL_ACCESS) != ERROR_SUCCESS) return 1;
        if (k.QueryString(u"v") != u"parent") return 2;
        return k.SetString(u"v", u"child") == ERROR_SUCCESS ? 0 : 3;
    });
    ASSERT_EQ(code, 0);
    // The parent's handle was open all along, so it must read the store again and not answer from
    // a remembered value.
    EXPECT_EQ(key.QueryString(u"v"), u"child");
}

TEST_F(RegistryTest, ReadersNeverSeeHalfAnEntry) {
    RegistryKey key = Make(u"Entry");
    ASSERT_EQ(key.SetString(u"a", u"0"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"b", u"0"), ERROR_SUCCESS);
    constexpr int kRounds = 200;
    pid_t writer = fork();
    if (writer == 0) {
        RegistryKey k;
        if (k.Open(HKEY_LOCAL_MACHINE, u"Entry", KEY_ALL_ACCESS) != ERROR_SUCCESS) _exit(1);
        for (int i = 1; i <= kRounds; ++i) {
            // A transaction for each round makes both values change in one step. Leaving the loop
            // body without Commit would roll the round back.
            RegistryTransaction t;
            const std::string text = std::to_string(i);
            // The text holds digits only, so widening it character by character gives correct
            // UTF-16.
            const std::u16string n(text.begin(), text.end());
            if (k.SetString(u"a", n) != ERROR_SUCCESS || k.SetString(u"b", n) != ERROR_SUCCESS) _exit(2);
            if (t.Commit() != ERROR_SUCCESS) _exit(3);
        }
        _exit(0);
    }
    int torn = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Both reads must come from one state of the store. Without the snapshot a commit could
        // fall between them, giving for example a = 5 and b = 6.
        RegistryTransaction snapshot(RegistryTransaction::Mode::kRead);
        ASSERT_EQ(snapshot.Status(), ERROR_SUCCESS);
        if (key.QueryString(u"a") != key.QueryString(u"b")) ++torn;
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(torn, 0);
    // The writer has been waited for, so its last round, 200, must be visible outside any
    // snapshot.
    EXPECT_EQ(key.QueryString(u"b"), u"200");
}

TEST_F(RegistryTest, WritersInSeveralProcessesWaitForEachOther) {
    Make(u"Busy");
    std::vector<pid_t> writers;
    for (int w = 0; w < 3; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            RegistryKey k;
            if (k.Open(HKEY_LOCAL_MACHINE, u"Busy", KEY_ALL_ACCESS) != ERROR_SUCCESS) _exit(1);
            // Gives w0, w1 and w2, so each writer has one value of its own besides the common one.
            const std::u16string name = u"w" + std::u16string(1, char16_t(u'0' + w));
            for (int i = 0; i < 30; ++i) {
                RegistryTransaction t;
                // Three processes compete for the write lock, so beginning a transaction has to
                // wait for its turn and not report the store as busy.
                if (t.Status() != ERROR_SUCCESS || k.SetString(name, u"x") != ERROR_SUCCESS) _exit(2);
                if (k.SetString(u"shared", name) != ERROR_SUCCESS || t.Commit() != ERROR_SUCCESS) _exit(3);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"Busy"), ERROR_SUCCESS);
    // One value for each of the three writers plus "shared"; the repeated rounds overwrite and add
    // nothing.
    EXPECT_EQ(key.EnumValues().size(), 4u);
}

TEST_F(RegistryTest, ThreadsShareTheStore) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                const std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
                RegistryKey key;
                // The threads also race to create the common parent Threads. An ASSERT in here
                // ends only its own thread, but still fails the test.
                ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, std::u16string(path.begin(), path.end())),
                          ERROR_SUCCESS);
                RegistryTransaction transaction;
                ASSERT_EQ(key.SetString(u"a", u"1"), ERROR_SUCCESS);
                ASSERT_EQ(key.SetString(u"b", u"2"), ERROR_SUCCESS);
                ASSERT_EQ(transaction.Commit(), ERROR_SUCCESS);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        RegistryKey key;
        const std::string path = "Threads\\T" + std::to_string(t);
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, std::u16string(path.begin(), path.end())), ERROR_SUCCESS);
        // Each thread's 25 keys must be there, so no thread has lost or undone another's work.
        EXPECT_EQ(key.EnumSubKeys().size(), 25u);
    }
}

}  // namespace
