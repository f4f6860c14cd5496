// Tests of the .reg text form of the store: export/import round trip, import rules, malformed files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/config/DeviceEntry.h"
#include "platform/Registry.h"
#include "tools/regtool/RegFile.h"

using platform::HKEY_LOCAL_MACHINE;
using platform::RegistryKey;

namespace {

// Exercises the text form of the configuration store in two ways. The first four tests call the
// export and import functions inside the test process and compare the results with what the
// registry classes read back; the last two run the command line tool through the shell and check
// its exit status and messages. The fixture gives each test a temporary directory with its own
// store file, and a test can switch to a second, empty store to show that an import alone rebuilds
// the content. Comparing two exports is the usual proof that nothing was lost or changed.
class RegToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char dirTemplate[] = "/tmp/trw-regtool-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        UseStore("a.db");
    }
    void TearDown() override {
        // Faults and the store path outlive the fixture object, so both are reset here; otherwise
        // the next test in the same process would inherit them. The path is switched away before
        // the directory that holds the store is removed.
        platform::ClearRegistryFaults();
        platform::SetRegistryStorePath("");
        std::filesystem::remove_all(m_dir);
    }
    void UseStore(const std::string& name) { platform::SetRegistryStorePath(m_dir + "/" + name); }
    // The failure check is EXPECT and not ASSERT because a gtest ASSERT returns without a value,
    // which does not compile in a function that returns a string. With the default empty key the
    // export is not limited to one subtree.
    static std::string Export(const std::string& key = {}) {
        std::ostringstream out;
        std::string error;
        EXPECT_TRUE(regtool::ExportRegistry(out, key, error)) << error;
        return out.str();
    }
    static bool Import(const std::string& text, std::string& error) {
        return regtool::ImportRegFile(text, error);
    }
    std::string m_dir;
};

TEST_F(RegToolTest, ExportImportRoundTrip) {
    common::PrinterEntry printer;
    printer.name = u"KT5500";
    printer.aliases = {u"Front \"desk\""};
    ASSERT_TRUE(common::SavePrinterEntry(printer));
    RegistryKey odd;
    // 0xDC00 is the second half of a surrogate pair with no first half, so it has no valid UTF-8
    // form. It is used as part of a key name, as a value name and as data, since each of these
    // takes its own way through the writer and the parser.
    const std::u16string lone = std::u16string(u"lone") + char16_t(0xDC00);
    ASSERT_EQ(odd.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Odd\\" + lone), 0);
    ASSERT_EQ(odd.SetString(u"", u""), 0);
    // Mixes the two characters that need escaping with one inside and one outside the 16-bit
    // range; the last one is a surrogate pair in UTF-16 and a single four-byte sequence in UTF-8.
    ASSERT_EQ(odd.SetString(u"path", u"C:\\dir\\\"x\" € 𝄞"), 0);
    ASSERT_EQ(odd.SetString(lone, lone), 0);  // a lone surrogate in the text: written as hex(1)
    ASSERT_EQ(odd.SetBinary(u"zeros", std::vector<platform::BYTE>{0, 1, 0, 0}), 0);
    ASSERT_EQ(odd.SetBinary(u"long", std::vector<platform::BYTE>(100, 0xAB)), 0);
    // A DWORD is stored low byte first, so 34 12 00 80 reads as 0x80001234, the text expected
    // below. The set top bit would show up a signed conversion.
    ASSERT_EQ(odd.SetBinary(u"dw", std::vector<platform::BYTE>{0x34, 0x12, 0, 0x80}, platform::REG_DWORD), 0);
    ASSERT_EQ(odd.SetBinary(u"none", std::vector<platform::BYTE>{}, platform::REG_NONE), 0);
    ASSERT_EQ(odd.SetString(u"two\nlines", u"a\r\nb"), 0);
    RegistryKey classes;
    ASSERT_EQ(classes.Create(platform::HKEY_CLASSES_ROOT, u"Tarnwick.OPOS.POSPrinter\\CLSID"), 0);
    ASSERT_EQ(classes.SetString(u"", u"{6CADF162-9216-11CF-93E4-0280040A0000}"), 0);

    const std::string exported = Export();
    EXPECT_NE(exported.find("\"dw\"=dword:80001234\n"), std::string::npos);
    // The test sets no baud rate: this line comes from saving an entry in which only the name and
    // the aliases were filled in.
    EXPECT_NE(exported.find("\"Baudrate\"=\"115200\"\n"), std::string::npos);
    // In the file each backslash is doubled and each quote gets a backslash: the stored text
    // C:\dir\"x" becomes C:\\dir\\\"x\".
    EXPECT_NE(exported.find("\"path\"=\"C:\\\\dir\\\\\\\"x\\\" € 𝄞\"\n"), std::string::npos);
    EXPECT_NE(exported.find("\"zeros\"=hex:00,01,00,00\n"), std::string::npos);
    EXPECT_NE(exported.find("\\\n  "), std::string::npos);  // the long list is wrapped

    // The import must start from an empty store; run against a.db, the comparison below would hold
    // even if the import did nothing.
    UseStore("b.db");
    std::string error;
    ASSERT_TRUE(Import(exported, error)) << error;
    EXPECT_EQ(Export(), exported);
    // Equal exports could still hide a mistake that the writer and the parser make in the same
    // way, so a few values are also read directly.
    RegistryKey again;
    ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Odd\\" + lone), 0);
    EXPECT_EQ(again.QueryString(lone), lone);
    EXPECT_EQ(again.QueryString(u"two\nlines"), u"a\r\nb");
    common::PrinterEntry loaded;
    ASSERT_TRUE(common::LoadPrinterEntry(u"KT5500", loaded));
    EXPECT_EQ(loaded.aliases, std::vector<std::u16string>{u"Front \"desk\""});
}

TEST_F(RegToolTest, AwkwardNamesImportBackToTheSameTree) {
    // Each name resembles a piece of the file syntax: section brackets, the minus of a deletion, a
    // comment sign, the default value's @ or a quoted assignment. Spaces at the ends must also
    // survive, so the parser may not trim inside the brackets.
    const std::vector<std::u16string> keyNames = {
        u"[bracketed]", u"ends]", u"-dash", u" spaced ", u"tab\tin", u";semi", u"@", u"\"q\"=x", u"a=b",
        u"back\\slash"};  // the last is a path of two keys
    const std::vector<std::u16string> valueNames = {
        u"ends\\", u"\\\\", u"\"", u"=", u"]", u"[k]", u";c", u"two\nlines\r", u" ", u"@", u"-"};
    for (const auto& keyName : keyNames) {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Awk\\" + keyName), 0);
        // The data is the name plus a backslash, so each text ends in a backslash just before its
        // closing quote. A parser that took the last backslash as escaping that quote would run
        // past the end of the string.
        for (const auto& valueName : valueNames) ASSERT_EQ(key.SetString(valueName, valueName + u"\\"), 0);
        // A string value without a single byte, not even a terminator. The loop after the import
        // does not read it, so the comparison of the two exports is what checks it.
        ASSERT_EQ(key.SetBinary(u"empty", {}, platform::REG_SZ), 0);
    }
    const std::string exported = Export();
    UseStore("b.db");
    std::string error;
    ASSERT_TRUE(Import(exported, error)) << error << "\n" << exported;
    EXPECT_EQ(Export(), exported);
    for (const auto& keyName : keyNames) {
        RegistryKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Awk\\" + keyName), 0);
        for (const auto& valueName : valueNames) EXPECT_EQ(key.QueryString(valueName), valueName + u"\\");
    }

    // A key name with a line break could not be written as a section line: the store does not make one.
    RegistryKey broken;
    EXPECT_EQ(broken.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\two\nlines"), platform::ERROR_INVALID_PARAMETER);
}

TEST_F(RegToolTest, ImportAppliesEveryKindOfLine) {
    RegistryKey old;
    ASSERT_EQ(old.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old\\Deep"), 0);
    ASSERT_EQ(old.SetString(u"x", u"1"), 0);
    // Combines a UTF-8 byte order mark, CRLF line ends, a comment and the short root name HKLM.
    // Lines act in file order: "gone" is set and then deleted. Deleting a key or value that does
    // not exist is accepted, and the hex list goes on after the backslash with leading spaces
    // skipped.
    const std::string file =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NeverThere]\r\n"
        "[HKLM\\SOFTWARE\\New]\r\n"
        "@=\"default\"\r\n"
        "\"gone\"=\"soon\"\r\n"
        "\"gone\"=-\r\n"
        "\"missing\"=-\r\n"
        "\"bin\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"multi\"=hex(7):41,00,00,00,00,00\r\n";
    std::string error;
    ASSERT_TRUE(Import(file, error)) << error;
    RegistryKey gone;
    // The key had a subkey with a value in it, so this also shows that a deletion line removes the
    // whole subtree.
    EXPECT_EQ(gone.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old"), platform::ERROR_FILE_NOT_FOUND);
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New"), 0);
    EXPECT_EQ(key.QueryString(u""), u"default");
    EXPECT_EQ(key.QueryString(u"gone"), std::nullopt);
    EXPECT_EQ(key.QueryBinary(u"bin"), (std::vector<platform::BYTE>{1, 2, 3, 4}));
    auto values = key.EnumValues();
    // Left are the default value, "bin" and "multi"; "gone" was removed again and deleting
    // "missing" did not create it. The next check relies on "multi" being listed last and shows
    // that the type number in hex(7) is kept.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].type, 7u);
}

TEST_F(RegToolTest, MalformedFileIsRefusedWithItsLineAndChangesNothing) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Keep"), 0);
    ASSERT_EQ(key.SetString(u"v", u"kept"), 0);
    const std::string before = Export();
    const std::string head =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n"
        "\"v\"=\"changed\"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Added]\n";
    struct Case {
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", "line 1:"},
        {"", "line 1:"},
        {"Windows Registry Editor Version 5.00\n\"v\"=\"x\"\n", "line 2:"},
        {head + "\"v\"=\"bad \\q escape\"\n", "line 6:"},
        {head + "\"v\"=\"no end\n", "line 6:"},
        {head + "\"v\"=\"x\" trailing\n", "line 6:"},
        {head + "\"v\"=hex:01,zz\n", "line 6:"},
        {head + "\"v\"=hex:01,\\\n  02,,03\n", "line 6:"},
        {head + "\"v\"=dword:123456789\n", "line 6:"},
        {head + "\"v\"=hex(x):00\n", "line 6:"},
        {head + "\"v\"=text\n", "line 6:"},
        {head + "\"v\"\n", "line 6:"},
        {head + "[HKEY_CURRENT_USER\\Software]\n", "line 6:"},
        {head + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", "line 6:"},
        {head + "[HKEY_LOCAL_MACHINE\\A\n", "line 6:"},
        {head + "[-HKEY_LOCAL_MACHINE]\n", "line 6:"},
        {head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"x\"\n", "line 7:"},
        {head + "junk\n", "line 6:"},
        {head + "\"v\"=\"\xC3\x28\"\n", "line 6:"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Import(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error << "\n" << c.text;
    }
    EXPECT_EQ(Export(), before);

    // A write that fails half-way rolls the whole import back.
    std::string error;
    ASSERT_TRUE(platform::InjectRegistryFault("full", 3));
    // This text is well formed, so the refusal can come only from the injected store fault and not
    // from the parser.
    EXPECT_FALSE(Import(head + "\"w\"=\"x\"\n", error));
    EXPECT_EQ(Export(), before);
}

TEST_F(RegToolTest, CommandLine) {
    const std::string store = m_dir + "/cli.db";
    const std::string regFile = m_dir + "/in.reg";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the tool is started.
    std::ofstream(regFile) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Cli]\n"
                              "\"k\"=\"v\"\n";
    const std::string tool = std::string(TRW_REGTOOL) + " --store " + store;
    ASSERT_EQ(std::system((tool + " import " + regFile).c_str()), 0);
    // Single quotes stop the shell from eating the backslash. The unquoted key names further down
    // carry two backslashes instead, which the shell reduces to one.
    ASSERT_EQ(std::system((tool + " export 'HKEY_LOCAL_MACHINE\\SOFTWARE' > " + m_dir + "/out.reg").c_str()),
              0);
    std::stringstream exported;
    exported << std::ifstream(m_dir + "/out.reg").rdbuf();
    // The key SOFTWARE holds no values but still gets its own section, and a blank line closes
    // each section.
    EXPECT_EQ(exported.str(),
              "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Cli]\n\"k\"=\"v\"\n\n");
    std::ofstream(regFile) << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n\"k\"=oops\n";
    EXPECT_NE(std::system((tool + " import " + regFile + " 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " frobnicate 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " list HKEY_LOCAL_MACHINE\\\\Nope 2>/dev/null").c_str()), 0);

    // Failures are said in words, naming the store file; never as a bare error number.
    const std::string missing = m_dir + "/none.db";
    const std::string garbage = m_dir + "/garbage.db";
    std::ofstream(garbage) << std::string(5000, 'x');
    struct Case {
        std::string command;
        std::string says;
    } cases[] = {
        {std::string(TRW_REGTOOL) + " --store " + missing + " list",
         "trw-regtool: cannot open HKEY_LOCAL_MACHINE: the configuration store " + missing +
             " does not exist yet (nothing has been configured on this machine)\n"},
        {std::string(TRW_REGTOOL) + " --store " + garbage + " export",
         "trw-regtool: cannot open HKEY_LOCAL_MACHINE: the configuration store " + garbage +
             " is damaged or is not a configuration store (file is not a database)\n"},
        {tool + " list HKEY_LOCAL_MACHINE\\\\Nope", "trw-regtool: cannot open HKEY_LOCAL_MACHINE\\Nope: no such key or value\n"},
    };
    for (const Case& c : cases) {
        const std::string errors = m_dir + "/errors.txt";
        EXPECT_NE(std::system((c.command + " 2>" + errors + " >/dev/null").c_str()), 0) << c.command;
        std::stringstream said;
        said << std::ifstream(errors).rdbuf();
        // The store's own log line may come first; the tool's message is the last line.
        const std::string text = said.str();
        // Tests for a suffix. The size comparison has to come first: with a shorter text the
        // subtraction would wrap around and compare would throw.
        EXPECT_TRUE(text.size() >= c.says.size() && text.compare(text.size() - c.says.size(), c.says.size(), c.says) == 0)
            << text;
    }
}

// Import inputs that are not a file of bounded size: one error line, a non-zero exit, nothing waited on or
// grown without bound.
TEST_F(RegToolTest, ImportRefusesInputsThatAreNotABoundedFile) {
    const std::string tool = std::string(TRW_REGTOOL) + " --store " + m_dir + "/cli.db import ";
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the tool,
    // and the test with it.
    const std::string fifo = m_dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = m_dir + "/big.reg";
    {
        std::ofstream out(big);
        out << regtool::kRegFileHeader << "\n";
        // The filler alone has the size of the limit, so the header line pushes the file over it.
        // Semicolons make it one long comment, which leaves the size as the reason for refusal.
        // The enclosing block closes the file before the tool runs.
        out << std::string(regtool::kMaxImportBytes, ';');
    }
    struct Case {
        std::string arguments;
        std::string says;
    } cases[] = {
        {m_dir, "trw-regtool: cannot read " + m_dir + ": it is a directory\n"},
        {fifo, "trw-regtool: cannot read " + fifo + ": it is not a regular file\n"},
        {"/dev/zero", "trw-regtool: cannot read /dev/zero: it is not a regular file\n"},
        {big, "trw-regtool: cannot read " + big + ": larger than 16 MiB\n"},
        {"- < /dev/zero", "trw-regtool: cannot read <stdin>: larger than 16 MiB\n"},
    };
    for (const Case& c : cases) {
        const std::string errors = m_dir + "/errors.txt";
        const int status = std::system((tool + c.arguments + " 2>" + errors).c_str());
        // The exit code has a meaning only after a normal exit. A shell may also report a killed
        // child as 128 plus the signal number, which the check for exactly 1 rejects.
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.arguments;
        std::stringstream said;
        said << std::ifstream(errors).rdbuf();
        // Compares the whole error output, so a second line from any source fails the case.
        EXPECT_EQ(said.str(), c.says);
    }
}

}  // namespace
