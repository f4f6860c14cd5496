// trw-pos: the printers and cash drawers of this system from the command line, through the OPOS Control
// Objects (as a point-of-sale application reaches them).
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "tools/pos/PosCommands.h"
#include "tools/pos/PosCommandLine.h"

namespace {

using namespace tools::pos;

/// The operating system failures the drivers log, each kept once; shown with --verbose.
std::set<std::string>& DriverLines() {
    static std::set<std::string> lines;
    return lines;
}

void KeepDriverLine(std::string_view line) { DriverLines().emplace(line); }

/// A store file that does not exist: nothing is installed there, or its path is mistyped.
int MissingStore(const Options& options) {
    const std::string path = platform::RegistryStorePath();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return 0;
    const bool given = !options.store.empty() || std::getenv("TRW_CONFIG_STORE") != nullptr;
    CPosOutput output(options);
    return output.Fail(given ? kExitUsage : kExitNotInstalled, "NO_STORE",
                       "no configuration store at " + path +
                           (given ? " (given by " + std::string(options.store.empty() ? "TRW_CONFIG_STORE" : "--store") +
                                        "): check the path"
                                  : ": register the drivers (trw-regsvr) and add devices (trw-setup) first"));
}

int Run(const Options& options) {
    CPosOutput output(options);
    const std::string& c = options.command;
    if (c == "list") return List(output);
    if (c == "print") return Print(output);
    if (c == "barcode") return Barcode(output);
    if (c == "picture") return Picture(output);
    if (c == "status") return Status(output);
    if (c == "health") return Health(output);
    if (c == "stats") return Stats(output);
    if (c == "drawer") return Drawer(output);
    return Events(output);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::optional<std::string> problem = ParseCommandLine({argv + 1, argv + argc}, options);
    if (options.help && (!problem || options.command.empty() || CommandHelp(options.command))) {
        const char* help = options.command.empty() ? MainHelp() : CommandHelp(options.command);
        std::cout << (help ? help : MainHelp());
        return kExitOk;
    }
    if (problem) return Usage(options, *problem);
    if (options.command.empty()) return Usage(options, "a command is needed");
    if (!options.store.empty()) platform::SetRegistryStorePath(options.store);
    if (int rc = MissingStore(options)) return rc;
    // The precise line of a failure replaces the drivers' own diagnostics.
    platform::SetLogSink(KeepDriverLine);
    const int rc = Run(options);
    platform::SetLogSink(nullptr);
    if (options.verbose) {
        for (const std::string& line : DriverLines()) std::cerr << "trw: " << line << "\n";
    }
    return rc;
}
