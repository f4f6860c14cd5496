// trw-regsvr: registers or unregisters an in-process server library in the configuration store.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ComServer.h"
#include "platform/Registry.h"

namespace {

// Loads one shared library, calls its register or unregister entry point and reports the outcome.
// The arguments are read completely before the library is loaded, so a store path given after the
// library name still takes effect before its code runs. The exit status is 0 for success or help,
// 1 when loading, finding or calling the entry point fails, and 2 for wrong usage.
constexpr const char* kUsage =
    "usage: trw-regsvr [--store FILE] [-u] LIBRARY.so\n"
    "Loads LIBRARY.so and calls its DllRegisterServer (with -u: DllUnregisterServer), which writes (removes)\n"
    "its classes under HKEY_CLASSES_ROOT. Register the library at the path it is installed at: that path\n"
    "is what the classes' InProcServer32 keeps.\n"
    "The store is FILE, else $TRW_CONFIG_STORE, else /var/lib/trwprn/config.db (writing it needs root).\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool unregister = false;
    std::string library;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "-u" || a == "--unregister") {
            unregister = true;
        } else if (a == "--store" && i + 1 < args.size()) {
            // Takes the next argument as the path. A --store at the very end has none, fails the
            // condition and ends in the usage text.
            platform::SetRegistryStorePath(args[++i]);
        } else if (a.rfind("--store=", 0) == 0) {
            platform::SetRegistryStorePath(a.substr(8));
        } else if (library.empty() && !a.empty() && a[0] != '-') {
            // A second library name fails the library.empty() test and is answered as wrong usage.
            library = a;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (library.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    platform::HMODULE module = platform::LoadLibrary(library, &error);
    if (!module) {
        std::cerr << "trw-regsvr: cannot load " << library << ": " << error << "\n";
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<platform::DllRegisterServerFn>(platform::GetProcAddress(module, entry));
    if (!call) {
        std::cerr << "trw-regsvr: " << library << " does not export " << entry << "\n";
        platform::FreeLibrary(module);
        return 1;
    }
    const platform::HRESULT hr = call();
    // The library may be unloaded only after the call has returned, because the entry point's code
    // lives in it; hr is a plain number and outlasts it.
    platform::FreeLibrary(module);
    if (platform::FAILED(hr)) {
        std::cerr << "trw-regsvr: " << entry << " in " << library << " failed: " << platform::ComErrorText(hr)
                  << " (store " << platform::RegistryStorePath() << ")\n";
        return 1;
    }
    std::cout << entry << " in " << library << " succeeded.\n";
    return 0;
}
