// Fuzz target: .reg import into the configuration store, with the export-import round trip as a property.
// Input: a .reg file. An import that is refused must leave the store as it was (empty here); one that is taken
// must export to a file that imports into an empty store and exports to the same text again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "tools/regtool/RegFile.h"

namespace {

std::string g_dir;

void Check(bool condition, const char* what, const std::string& detail = {}) {
    if (!condition) {
        std::fprintf(stderr, "reg_import: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// Selects the store file and empties it.
void UseEmptyStore(const char* name) {
    platform::SetRegistryStorePath(g_dir + "/" + name);
    platform::RegistryKey().Create(platform::HKEY_LOCAL_MACHINE, u"Made");  // the first write makes the file
    platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, nullptr);
    platform::RegDeleteTree(platform::HKEY_CLASSES_ROOT, nullptr);
}

std::string Export() {
    std::ostringstream out;
    std::string error;
    Check(regtool::ExportRegistry(out, {}, error), "export failed", error);
    return out.str();
}

void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/trw-fuzz-reg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_dir = pattern;
    std::atexit(RemoveDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;  // large files add time, not new paths
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    UseEmptyStore("a.db");
    const std::string empty = Export();
    std::string error;
    if (!regtool::ImportRegFile(file, error)) {
        Check(!error.empty(), "a refused import gave no reason");
        Check(Export() == empty, "a refused import changed the store", error);
        return 0;
    }
    const std::string exported = Export();
    UseEmptyStore("b.db");
    Check(regtool::ImportRegFile(exported, error), "an export does not import back", error + "\n" + exported);
    Check(Export() == exported, "an export imports back to another tree", exported);
    return 0;
}
