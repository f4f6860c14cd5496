// COM names: parsing, resolution through the table, the /dev/ttyS defaults, and stable assignment.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ComNames.h"
#include "platform/Registry.h"

// POSIX leaves this declaration to the program. ProcessesAgreeOnNames copies the list so that its
// children start with the parent's environment plus two more variables.
extern char** environ;

namespace {

using platform::AssignComName;
using platform::LookupComName;
using platform::ResolvePortPath;

// A stat that fails for some other reason, such as a missing permission, counts as absent too.
// Symbolic links are followed.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

class ComNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's store. A directory left behind under the same name is removed first.
        m_dir = std::filesystem::temp_directory_path() /
                ("trw-com-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_store = (m_dir / "config.db").string();
        platform::SetRegistryStorePath(m_store);
    }
    void TearDown() override {
        // Cleared here as well, because a failed ASSERT may leave a test before its own
        // ClearRegistryFaults and the fault would reach the next test.
        platform::ClearRegistryFaults();
        platform::SetRegistryStorePath({});
        std::filesystem::remove_all(m_dir);
    }

    // A failed ASSERT returns from this helper alone; the calling test runs on without the entry.
    // Tests call it several times, so Create must also succeed on a key that exists.
    static void SetEntry(std::u16string_view path, std::u16string_view comName) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, platform::kSerialCommKey),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(path, comName), platform::ERROR_SUCCESS);
    }
    // The table as stored: device path -> COM name.
    static std::map<std::u16string, std::u16string> Table() {
        // The map stays empty when the key cannot be opened, so an empty result also covers a
        // store in which nothing was ever assigned. A value without readable text shows up as "?".
        std::map<std::u16string, std::u16string> table;
        platform::RegistryKey key;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, platform::kSerialCommKey) == platform::ERROR_SUCCESS) {
            for (const platform::RegistryValue& value : key.EnumValues()) {
                table[value.name] = key.QueryString(value.name).value_or(u"?");
            }
        }
        return table;
    }

    std::filesystem::path m_dir;
    std::string m_store;
};

TEST_F(ComNamesTest, ParsesComNumbers) {
    struct Case {
        std::u16string_view name;
        std::optional<unsigned> number;
    };
    // Accepted are the numbers 1 to 256 after COM in either case, with an optional device prefix
    // and at most one colon at the end. 0 and 257 lie just outside the range.
    const Case cases[] = {
        {u"COM1", 1u},  {u"com12", 12u}, {u"\\\\.\\COM7", 7u}, {u"\\\\.\\cOm256", 256u},
        {u"COM3:", 3u}, {u"COM0", {}},   {u"COM257", {}},      {u"COM", {}},
        {u"COMx", {}},  {u"COM 1", {}},  {u"COM1a", {}},       {u"LPT1", {}},
        {u"", {}},      {u"COM1::", {}}, {u"\\\\?\\COM1", {}}, {u"COM-1", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ParseComNumber(c.name), c.number) << std::string(c.name.begin(), c.name.end());
    }
}

TEST_F(ComNamesTest, ResolvesThroughTheTableBeforeTheDefaults) {
    SetEntry(u"/dev/ttyUSB0", u"COM7");
    SetEntry(u"/dev/ttyS1", u"COM9");    // the table gives ttyS1 another name
    SetEntry(u"/dev/ttyACM0", u"COM1");  // and gives ttyS0's default away
    SetEntry(u"/dev/ttyX", u"not a name");
    struct Case {
        std::u16string_view name;
        std::optional<std::string> path;
    };
    // COM2 has no path, because the table renamed its default device ttyS1 to COM9. COM4 has no
    // entry and falls back to ttyS3, the number less one. An absolute device path comes back as it
    // is.
    const Case cases[] = {
        {u"COM7", "/dev/ttyUSB0"},  {u"\\\\.\\com7", "/dev/ttyUSB0"},
        {u"COM7:", "/dev/ttyUSB0"}, {u"COM9", "/dev/ttyS1"},
        {u"COM1", "/dev/ttyACM0"},  {u"COM2", std::nullopt},
        {u"COM4", "/dev/ttyS3"},    {u"/dev/pts/3", "/dev/pts/3"},
        {u"ttyUSB0", std::nullopt}, {u"LPT1", std::nullopt},
        {u"", std::nullopt},        {u"COM300", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolvePortPath(c.name), c.path) << std::string(c.name.begin(), c.name.end());
    }
    EXPECT_EQ(LookupComName("/dev/ttyUSB0"), u"COM7");
    EXPECT_EQ(LookupComName("/dev/ttyS0"), u"");  // COM1 belongs to ttyACM0
    EXPECT_EQ(LookupComName("/dev/ttyS1"), u"COM9");
    // No entry exists, so the default applies: 2 + 1 gives COM3. USB devices have no such default,
    // and an entry whose text is no COM name yields an empty result.
    EXPECT_EQ(LookupComName("/dev/ttyS2"), u"COM3");
    EXPECT_EQ(LookupComName("/dev/ttyUSB1"), u"");
    EXPECT_EQ(LookupComName("/dev/ttyX"), u"");
}

TEST_F(ComNamesTest, AssignsTheLowestFreeNumberOnceAndKeepsIt) {
    SetEntry(u"/dev/ttyACM0", u"COM1");
    SetEntry(u"/dev/ttyACM1", u"COM2");
    const std::u16string first = AssignComName("/dev/ttyUSB0");
    const std::optional<unsigned> number = platform::ParseComNumber(first);
    ASSERT_TRUE(number.has_value());
    // The lowest number that is neither in the table nor the default of a /dev/ttyS device on this machine.
    unsigned expected = 3;
    // COMn is the default of ttyS(n-1), so the search starts at ttyS2 for COM3. With ttyS2 and
    // ttyS3 present and ttyS4 absent it stops at 5.
    while (Exists("/dev/ttyS" + std::to_string(expected - 1))) {
        ++expected;
    }
    EXPECT_EQ(*number, expected);
    EXPECT_EQ(AssignComName("/dev/ttyUSB0"), first);
    EXPECT_EQ(ResolvePortPath(first), "/dev/ttyUSB0");
    const std::u16string second = AssignComName("/dev/ttyUSB1");
    EXPECT_NE(second, first);
    // Two seeded entries and two assigned ones. The repeated call for ttyUSB0 added none.
    EXPECT_EQ(Table().size(), 4u);

    // A /dev/ttyS device keeps its default without an entry.
    EXPECT_EQ(AssignComName("/dev/ttyS5"), u"COM6");
    EXPECT_EQ(Table().size(), 4u);
}

TEST_F(ComNamesTest, RefusesBadPathsAndSurvivesAReadOnlyStore) {
    // The explicit length 10 keeps the zero character inside the string; without it the text would
    // end at "/dev/tty". The failure message prints the size because these texts print badly.
    for (const std::string& bad : {std::string(), std::string("ttyUSB0"), std::string("COM3"),
                                   std::string("/dev/tty\0x", 10), std::string(5000, '/')}) {
        EXPECT_EQ(AssignComName(bad), u"") << bad.size();
    }
    EXPECT_TRUE(Table().empty());

    platform::InjectRegistryFault("readonly", -1);
    // A name that cannot be stored is not handed out, since a later call could not repeat it.
    // ttyS3 needs no entry and still gets its default.
    EXPECT_EQ(AssignComName("/dev/ttyUSB4"), u"");
    EXPECT_EQ(AssignComName("/dev/ttyS3"), u"COM4");
    platform::ClearRegistryFaults();
    EXPECT_TRUE(Table().empty());
}

// Run by the next test in child processes: assigns names to the paths listed in TRW_TEST_ASSIGN.
TEST(ComNamesChild, AssignFromEnvironment) {
    // A plain TEST, because the fixture's SetUp would switch to a store of its own instead of the
    // one shared with the other process. In an ordinary run the variable is unset and the test
    // skips.
    const char* paths = std::getenv("TRW_TEST_ASSIGN");
    if (paths == nullptr) {
        GTEST_SKIP() << "helper of ComNamesTest.ProcessesAgreeOnNames";
    }
    std::istringstream list(paths);
    for (std::string path; std::getline(list, path, ',');) {
        EXPECT_NE(AssignComName(path), u"") << path;
    }
}

TEST_F(ComNamesTest, ProcessesAgreeOnNames) {
    // Two processes see the same new devices at once: every device gets one number, no number two devices.
    std::vector<pid_t> children;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The lists share ttyUSB0, ttyUSB2 and ttyACM0 in different orders, so both processes compete
    // for the same devices.
    for (const char* paths : {"/dev/ttyUSB0,/dev/ttyUSB1,/dev/ttyACM0,/dev/ttyUSB2",
                              "/dev/ttyUSB2,/dev/ttyACM0,/dev/ttyUSB3,/dev/ttyUSB0"}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back(std::string("TRW_TEST_ASSIGN=") + paths);
        env.push_back("TRW_CONFIG_STORE=" + m_store);
        std::vector<char*> envp;
        // The pointers refer into the strings of env, so they are taken after its last push_back;
        // growing the vector could move the strings.
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=ComNamesChild.AssignFromEnvironment";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(pid);
    }
    // Waiting starts after both children were spawned, otherwise they would run one after the
    // other. A failed check in a child reaches this test through its exit status.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto table = Table();
    // Eight listed paths with three repeated leave five devices. Assigning each again must return
    // the stored name, and a number given twice would make the set smaller than the table.
    EXPECT_EQ(table.size(), 5u);
    std::set<std::u16string> names;
    for (const auto& [path, name] : table) {
        names.insert(name);
        EXPECT_EQ(AssignComName(std::string(path.begin(), path.end())), name);
    }
    EXPECT_EQ(names.size(), table.size());
}

}  // namespace
