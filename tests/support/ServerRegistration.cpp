// Registers the libraries of this build in the current store.
#include "ServerRegistration.h"

#include <gtest/gtest.h>

#include "platform/ComServer.h"

namespace trw::testing {

// Loads the service object library and the control library in turn and calls DllRegisterServer in
// each, stopping at the first failure, so the second is left alone when the first cannot be
// registered.
std::string ServiceLibraryPath() {
    return TRW_SVC_LIBRARY;
}

std::string ControlLibraryPath() {
    return TRW_CONTROL_LIBRARY;
}

bool RegisterServers() {
    for (const std::string& path : {ServiceLibraryPath(), ControlLibraryPath()}) {
        std::string error;
        platform::HMODULE module = platform::LoadLibrary(path, &error);
        EXPECT_NE(module, nullptr) << error;
        if (!module) return false;
        auto reg = reinterpret_cast<platform::DllRegisterServerFn>(platform::GetProcAddress(module, "DllRegisterServer"));
        // A library without the export counts as E_FAIL and so fails like a refused registration.
        const platform::HRESULT hr = reg ? reg() : platform::E_FAIL;
        platform::FreeLibrary(module);
        EXPECT_EQ(hr, platform::S_OK) << path;
        if (hr != platform::S_OK) return false;
    }
    return true;
}

}  // namespace trw::testing
