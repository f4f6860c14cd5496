// trw-regtool: lists, exports and imports the configuration store.
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tools/regtool/RegFile.h"

namespace {

// Runs one command per call on the configuration store: an optional leading --store picks the
// store file, then the first remaining word selects listing, exporting or importing through
// regtool. Results go to standard output and messages to standard error. The exit status is 0 for
// success, 1 when the work failed and 2 for a bad command line. The store path has to be set
// before a command runs, since the regtool calls take no store argument.
constexpr const char* kUsage =
    "usage: trw-regtool [--store FILE] list [KEY]\n"
    "       trw-regtool [--store FILE] export [KEY] > file.reg\n"
    "       trw-regtool [--store FILE] import FILE.reg|-\n"
    "KEY: HKEY_LOCAL_MACHINE\\... or HKEY_CLASSES_ROOT\\... (default: both hives).\n"
    "The store is FILE, else $TRW_CONFIG_STORE, else /var/lib/trwprn/config.db.\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--store") {
        platform::SetRegistryStorePath(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    } else if (!args.empty() && args[0].rfind("--store=", 0) == 0) {
        // "--store=" is 8 characters long, so "--store=a.db" yields "a.db".
        platform::SetRegistryStorePath(args[0].substr(8));
        args.erase(args.begin());
    }
    if (args.empty()) return Usage();
    if (args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    const std::string& command = args[0];
    std::string error;
    if ((command == "list" || command == "export") && args.size() <= 2) {
        const std::string key = args.size() == 2 ? args[1] : std::string();
        std::ostringstream out;  // written only when complete, so a failure leaves no half file behind
        const bool ok = command == "list" ? regtool::ListRegistry(out, key, error)
                                          : regtool::ExportRegistry(out, key, error);
        if (!ok) {
            std::cerr << "trw-regtool: " << error << "\n";
            return 1;
        }
        std::cout << out.str();
        // The flush brings out a late write error, such as a full disk, so a cut-off export ends
        // with status 1.
        return std::cout.flush() ? 0 : 1;
    }
    if (command == "import" && args.size() == 2) {
        std::string content;
        if (!regtool::ReadImportFile(args[1], content, error)) {
            std::cerr << "trw-regtool: " << error << "\n";
            return 1;
        }
        if (!regtool::ImportRegFile(content, error)) {
            std::cerr << "trw-regtool: " << (args[1] == "-" ? "<stdin>" : args[1]) << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    return Usage();
}
