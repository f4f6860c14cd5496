// The installed interface as an application meets it: this build installed into a temporary prefix
// (cmake --install --prefix), the examples built with nothing but pkg-config or find_package pointing there
// and run on the simulated printer, and the dynamic symbols of every installed library.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PaperDecode.h"
#include "common/config/DeviceEntry.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "tools/simulator/PrinterSimulator.h"
#include "tools/simulator/ReceiptRenderer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Result of one shell command. The status stays -1 unless the command ended by itself, so a crash
// cannot pass for exit code 0.
struct Outcome {
    int status = -1;
    std::string out;
};

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, not an error,
// so callers check the contents or a status.
std::string Slurp(const fs::path& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

/// Runs a shell command; its standard output and error together.
Outcome Shell(const std::string& command, const fs::path& outFile) {
    Outcome run;
    // The parentheses run the command in a subshell, so the redirection covers a whole "cd ... &&
    // ..." chain and not just its last part. The output file is overwritten on each call.
    const int raw = std::system(("(" + command + ") >'" + outFile.string() + "' 2>&1").c_str());
    // std::system returns a wait status, not the exit code: exit 1 arrives as 256 on Linux and
    // WEXITSTATUS turns it back into 1. A command killed by a signal gives -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(outFile);
    return run;
}

// Splits at newlines, drops empty lines and keeps a last line without a newline: "a\n\nb" gives
// "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The installation is slow, so it is made once and shared by the suite, while each test gets its
// own store, locks and build folder. Machine is a separate step rather than part of SetUp, because
// the symbol test needs neither registered servers nor a printer.
class StagedInstallTest : public ::testing::Test {
protected:
    /// One install for the whole suite, into a temporary prefix.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "trw-stage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_prefix = pattern;
        // Each component is installed by its own command into the same prefix, so a component that
        // fails to install is noticed at once.
        for (const char* component : {"runtime", "development", "python"}) {
            // The log lies in the prefix itself. The symbol test walks the same tree but looks
            // just at names containing ".so", so the log does not disturb it.
            const Outcome run =
                Shell(std::string("'" TRW_CMAKE_COMMAND "' --install '" TRW_BUILD_DIR "' --prefix '") +
                          s_prefix.string() + "' --component " + component,
                      s_prefix / "install.log");
            ASSERT_EQ(run.status, 0) << run.out;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_prefix, ignored);
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trw-example-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "locks");
        // Kept as a member because the store is needed twice: by this process and, through
        // Environment, by the example programs.
        m_store = (m_dir / "config.db").string();
        platform::SetRegistryStorePath(m_store);
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
    }
    void TearDown() override {
        // The simulator has its link in m_dir, so it goes before the directory is removed.
        m_printer.reset();
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // TRW_INSTALL_LIBDIR must be relative: joining a path with an absolute one would drop s_prefix
    // and point at the system's folder.
    static fs::path LibDir() { return s_prefix / TRW_INSTALL_LIBDIR; }

    /// The examples run in the normal build only (tests/examples/CMakeLists.txt).
    static bool Sanitized() {
#ifdef TRW_SANITIZED
        return true;
#else
        return false;
#endif
    }

    /// The installed servers registered (at their installed paths) in the test's store, a simulated printer
    /// with a drawer that closes by itself, and the entries "Printer" and "Drawer".
    void Machine() {
        // Each server is loaded from the prefix and registers itself in the test's store. The
        // example programs read the same store and so load these installed copies.
        for (const char* library : {"libTRWPrnSvc.so", "libTRWControl.so"}) {
            const std::string path = (LibDir() / "trwprn" / library).string();
            std::string error;
            platform::HMODULE module = platform::LoadLibrary(path, &error);
            ASSERT_NE(module, nullptr) << error;
            // The function pointer is valid while the module is loaded, so the module is freed
            // after the call.
            auto reg = reinterpret_cast<platform::DllRegisterServerFn>(
                platform::GetProcAddress(module, "DllRegisterServer"));
            ASSERT_NE(reg, nullptr);
            ASSERT_EQ(reg(), platform::S_OK) << path;
            platform::FreeLibrary(module);
        }
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        // Nobody pushes the drawer shut while an example runs, so the simulator does it 500 ms
        // after opening. The examples can then report the closed drawer and end.
        m_printer->SetDrawerAutoClose(500ms);
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        // Remembers the paper width of the saved entry, so that ExpectReceipt renders with the
        // geometry the driver printed for.
        m_paper = printer.paperPrinterWidth;
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        drawer.printer = u"Printer";
        drawer.pinOpen = 1;
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }

    /// The environment of a program run against the installed libraries and the test's store.
    std::string Environment() const {
        // Assignments in front of a command reach that command alone. The trailing space lets the
        // caller append the program, or further assignments such as PYTHONPATH, directly.
        return "TRW_CONFIG_STORE='" + m_store + "' TRW_LOCK_DIR='" + (m_dir / "locks").string() +
               "' TRW_SYSFS_ROOT=/nonexistent-trw-sysfs LD_LIBRARY_PATH='" + LibDir().string() + "' ";
    }
    std::string PkgConfig() const {
        // Expanded by the shell that runs the compiler command, so the flags come from the
        // installed trwpos.pc and not from the build tree.
        return "$(PKG_CONFIG_PATH='" + (LibDir() / "pkgconfig").string() +
               "' pkg-config --cflags --libs trwpos)";
    }

    /// The receipt on the simulated paper: saved for people to look at, its barcode read.
    void ExpectReceipt(const std::string& pictureName) {
        const std::vector<std::uint8_t> bytes = m_printer->DataBytes();
        // Counts what the renderer could not interpret. It must be 0, otherwise the picture would
        // not show everything that was sent.
        std::size_t unknown = 0;
        const std::vector<sim::PaperPicture> pictures =
            sim::RenderBytes(bytes, sim::GeometryForEntry(0, m_paper), &unknown);
        EXPECT_EQ(unknown, 0u);
        // Fatal, because everything below reads the first picture.
        ASSERT_FALSE(pictures.empty());
        EXPECT_TRUE(pictures[0].cut);
        // Written before the barcode is checked, so the picture is there to look at when decoding
        // fails.
        sim::WritePng(pictures[0], std::string(TRW_TEST_BINARY_DIR) + "/" + pictureName);
        // An EAN-13 whose last digit is the check digit: the first twelve, weighted 1 and 3 in
        // turn, give 20 + 3 * 23 = 89, and 1 is missing to 90.
        EXPECT_EQ(testing_paper::DecodeSymbol(pictures[0]), "4006381333931") << pictureName;
        int ink = 0;
        // Counts dark pixels in the top 80 rows, or fewer on a shorter picture, so At stays within
        // the image. More than 1000 means over 12 per row on average across 80 rows.
        for (int y = 0; y < std::min(pictures[0].height, 80); ++y)
            for (int x = 0; x < pictures[0].width; ++x) ink += pictures[0].At(x, y) == 0;
        EXPECT_GT(ink, 1000) << "the logo is at the top";
        // The drawer was opened by the example and has closed again by the time the program ends.
        EXPECT_FALSE(m_printer->State().drawerOpen);
    }

    static fs::path s_prefix;
    fs::path m_dir;
    std::string m_store;
    // Starting value until Machine replaces it with the width from the printer entry.
    int m_paper = 5;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

fs::path StagedInstallTest::s_prefix;

TEST_F(StagedInstallTest, CExampleBuiltWithPkgConfigPrintsTheReceipt) {
    if (Sanitized()) GTEST_SKIP() << "the installed libraries are instrumented";
    // A fatal failure inside Machine returns just from Machine. The wrapper ends this test as
    // well, instead of letting it run without a printer.
    ASSERT_NO_FATAL_FAILURE(Machine());
    // Strict C99 with warnings as errors applies to the installed headers too, so a construct that
    // is not plain C breaks this build.
    const Outcome build =
        Shell("cc -std=c99 -Wall -Wextra -Wpedantic -Werror '" TRW_SOURCE_DIR "/examples/receipt.c' -o '" +
                  (m_dir / "receipt").string() + "' " + PkgConfig(),
              m_dir / "build.log");
    ASSERT_EQ(build.status, 0) << build.out;
    // The program is given by its absolute path, which still holds after the change of folder; if
    // the cd fails, && keeps the program from starting.
    const Outcome run = Shell(
        "cd '" TRW_SOURCE_DIR "/examples' && " + Environment() + "'" + (m_dir / "receipt").string() + "'",
        m_dir / "run.log");
    EXPECT_EQ(run.status, 0) << run.out;
    // Status 0 is the drawer-closed event, so the example must have received an event and not just
    // printed.
    EXPECT_NE(run.out.find("drawer: status event 0"), std::string::npos) << run.out;
    ExpectReceipt("receipt-c.png");
}

TEST_F(StagedInstallTest, CppExampleBuiltWithFindPackagePrintsTheReceipt) {
    if (Sanitized()) GTEST_SKIP() << "the installed libraries are instrumented";
    ASSERT_NO_FATAL_FAILURE(Machine());
    fs::create_directories(m_dir / "project");
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before cmake reads it.
    std::ofstream(m_dir / "project" / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.16)\nproject(receipt CXX)\nfind_package(TRWPos 1 REQUIRED)\n"
           "add_executable(receipt " TRW_SOURCE_DIR
           "/examples/receipt.cpp)\n"
           "target_compile_features(receipt PRIVATE cxx_std_17)\n"
           "target_link_libraries(receipt PRIVATE TRWPos::trwpos)\n";
    // Configures and then builds; && makes the status that of the first step to fail.
    // CMAKE_PREFIX_PATH is the one hint that leads find_package to the installed prefix.
    const Outcome build = Shell(
        "'" TRW_CMAKE_COMMAND "' -S '" + (m_dir / "project").string() + "' -B '" +
            (m_dir / "project-build").string() + "' -DCMAKE_PREFIX_PATH='" + s_prefix.string() +
            "' -DCMAKE_CXX_FLAGS='-Wall -Wextra -Wpedantic -Werror' && '" TRW_CMAKE_COMMAND "' --build '" +
            (m_dir / "project-build").string() + "'",
        m_dir / "build.log");
    ASSERT_EQ(build.status, 0) << build.out;
    const Outcome run = Shell("cd '" TRW_SOURCE_DIR "/examples' && " + Environment() + "'" +
                                  (m_dir / "project-build" / "receipt").string() + "'",
                              m_dir / "run.log");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("status event 0"), std::string::npos) << run.out;
    ExpectReceipt("receipt-cpp.png");
}

TEST_F(StagedInstallTest, PythonExampleFromTheInstalledModulePrintsTheReceipt) {
    if (Sanitized()) GTEST_SKIP() << "the installed libraries are instrumented";
    ASSERT_NO_FATAL_FAILURE(Machine());
    // There is no build step: PYTHONPATH leads to the installed module, and the library path in
    // Environment to the installed libraries.
    const Outcome run = Shell("cd '" TRW_SOURCE_DIR "/examples' && " + Environment() + "PYTHONPATH='" +
                                  (s_prefix / TRW_PYTHON_INSTALL_DIR).string() + "' python3 receipt.py",
                              m_dir / "run.log");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("status event 0"), std::string::npos) << run.out;
    ExpectReceipt("receipt-python.png");
}

/// Every installed library exports exactly its public set: libtrwpos the functions its headers declare,
/// the in-process servers their four entry points, the private platform library its namespace and C entry
/// points only. Public libraries carry a SONAME with the major version.
TEST_F(StagedInstallTest, InstalledLibrariesExportOnlyTheirPublicSymbols) {
    std::set<std::string> declared;
    // Runs from TRWPOS_API to the first trwpos_ name followed by a parenthesis, so "TRWPOS_API
    // long trwpos_open(" gives trwpos_open, and a return type such as trwpos_device* is passed
    // over. Excluding the semicolon keeps a match inside one declaration.
    const std::regex function(R"(TRWPOS_API[^;]*?\b(trwpos_[a-z_]+)\s*\()");
    for (const char* header : {"trwpos.h", "opos.h"}) {
        const std::string text = Slurp(s_prefix / "include/trwpos" / header);
        for (std::sregex_iterator it(text.begin(), text.end(), function), end; it != end; ++it)
            declared.insert((*it)[1]);
    }
    // Guards the comparison below: if the pattern stopped matching the headers, the set would be
    // nearly empty and the export check would say nothing useful.
    ASSERT_GT(declared.size(), 30u);
    const std::set<std::string> servers = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                           "DllUnregisterServer"};
    const std::set<std::string> platformC = {"CLSIDFromProgID",  "CoCreateInstance", "CoFreeUnusedLibraries",
                                             "CoGetClassObject", "SysAllocString",   "SysFreeString",
                                             "SysStringLen",     "VariantClear",     "VariantInit"};
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(s_prefix)) {
        const std::string name = entry.path().filename().string();
        // Links are skipped so that each library is examined once, under its real file name.
        if (!entry.is_regular_file() || entry.is_symlink() || name.find(".so") == std::string::npos) continue;
        seen.insert(name);
        // Lists the dynamic symbols the library defines itself, without those it imports, and
        // turns C++ names into readable ones.
        const Outcome nm =
            Shell("nm -D --defined-only '" + entry.path().string() + "' | c++filt", m_dir / "nm.txt");
        ASSERT_EQ(nm.status, 0) << nm.out;
        std::set<std::string> symbols;
        for (const std::string& line : Lines(nm.out)) {
            // An nm line reads "address type name", so the name starts after the second space:
            // with a 16-digit address that is position 19. Demangled names containing spaces, such
            // as "vtable for platform::X", stay whole.
            std::string symbol = line.substr(std::min(line.size(), line.find(' ', line.find(' ') + 1) + 1));
            // Cuts a symbol version, so "name@@VERSION" becomes "name". Without an @ the whole
            // name is kept.
            symbol = symbol.substr(0, symbol.find('@'));
            if (!symbol.empty() && symbol.rfind("TRW", 0) != 0)
                symbols.insert(symbol);  // version nodes aside
        }
        if (name.rfind("libtrwpos.so", 0) == 0) {
            EXPECT_EQ(entry.path().parent_path(), LibDir()) << "public, in the library folder";
            // Equality works both ways: an export that no header declares fails, and so does a
            // declared function that is not exported.
            EXPECT_EQ(symbols, declared) << name;
        } else if (name == "libTRWPrnSvc.so" || name == "libTRWControl.so") {
            EXPECT_EQ(entry.path().parent_path(), LibDir() / "trwprn") << name;
            EXPECT_EQ(symbols, servers) << name;
        } else if (name.rfind("libtrwplatform.so", 0) == 0) {
            EXPECT_EQ(entry.path().parent_path(), LibDir() / "trwprn") << "private";
            // For the private library the check goes one way: each symbol must be on the C list,
            // in the platform namespace, or type information and the like for a platform class. A
            // listed name that is absent is not reported here.
            for (const std::string& s : symbols) {
                const bool ok =
                    platformC.count(s) || s.rfind("platform::", 0) == 0 ||
                    std::regex_search(s, std::regex("^(typeinfo|typeinfo name|vtable|VTT|guard variable) "
                                                    "for platform::"));
                EXPECT_TRUE(ok) << name << " exports " << s;
            }
        } else {
            // A newly installed library lands here until it gets a branch above and an entry in
            // the set below.
            ADD_FAILURE() << "unexpected library " << entry.path();
        }
    }
    // Confirms that the walk met each expected library, since a missing one would otherwise skip
    // its checks silently. The full file names contain the version and change with it. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(seen, (std::set<std::string>{"libtrwpos.so.1.0.0", "libtrwplatform.so.1.0.0", "libTRWPrnSvc.so",
                                           "libTRWControl.so"}));
    // read_symlink follows one step, so the chain is checked link by link: .so to .so.1 to
    // .so.1.0.0.
    EXPECT_EQ(fs::read_symlink(LibDir() / "libtrwpos.so.1"), "libtrwpos.so.1.0.0");
    EXPECT_EQ(fs::read_symlink(LibDir() / "libtrwpos.so"), "libtrwpos.so.1");
    // The linker records the SONAME in each program, which then asks for libtrwpos.so.1 at run
    // time. It has to match the link checked above, or linked programs would not start.
    const Outcome soname =
        Shell("readelf -d '" + (LibDir() / "libtrwpos.so.1.0.0").string() + "'", m_dir / "readelf.txt");
    EXPECT_NE(soname.out.find("Library soname: [libtrwpos.so.1]"), std::string::npos) << soname.out;
}

}  // namespace
