// Fixture of the host tests: a private store, lock directory and simulated printer, and the service object
// library loaded and registered by its file, reached only through its exports and the creation path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Com.h"
#include "platform/ComServer.h"
#include "tools/simulator/PrinterSimulator.h"

namespace host::testing {

class CHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new object by ProgID through the creation path.
    platform::ComPtr<platform::IDispatch> Create(const char16_t* progId);
    /// Calls a member by name; the arguments in declared order.
    platform::HRESULT Call(platform::IDispatch* object, const char16_t* name, std::vector<platform::VARIANT> args,
                           platform::VARIANT* result = nullptr);
    /// A member with a long result.
    long CallLong(platform::IDispatch* object, const char16_t* name, std::vector<platform::VARIANT> args = {});
    long ResultCode(platform::IDispatch* object);
    /// Starts the simulated printer and writes the entries "Printer" (and "Drawer" on it).
    void StartPrinter();

    std::filesystem::path m_dir;
    std::string m_libraryPath;  ///< the library file, symbolic links resolved
    platform::HMODULE m_library = nullptr;
    platform::DllGetClassObjectFn m_getClassObject = nullptr;
    platform::DllCanUnloadNowFn m_canUnloadNow = nullptr;
    platform::DllRegisterServerFn m_register = nullptr;
    platform::DllUnregisterServerFn m_unregister = nullptr;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

}  // namespace host::testing
