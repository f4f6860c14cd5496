// Fixture of the host tests.
#include "HostTest.h"

#include <stdlib.h>

#include "common/config/DeviceEntry.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/core/PropertyIndex.h"

namespace host::testing {

// The store, lock and USB paths are redirected before the library is loaded and registered, so the
// registration goes into this test's temporary directory and not the user's own store.
void CHostTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trw-host-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the real path. m_dir is set only once that has worked, which TearDown relies
    // on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    std::filesystem::create_directories(m_dir / "locks");
    platform::SetRegistryStorePath((m_dir / "config.db").string());
    platform::SetNamedObjectDirectory((m_dir / "locks").string());
    // A root that does not exist keeps USB devices of the test machine out of the tests.
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
    m_libraryPath = std::filesystem::canonical(TRW_SVC_LIBRARY).string();
    std::string error;
    m_library = platform::LoadLibrary(m_libraryPath, &error);
    ASSERT_NE(m_library, nullptr) << error;
    m_getClassObject =
        reinterpret_cast<platform::DllGetClassObjectFn>(platform::GetProcAddress(m_library, "DllGetClassObject"));
    m_canUnloadNow =
        reinterpret_cast<platform::DllCanUnloadNowFn>(platform::GetProcAddress(m_library, "DllCanUnloadNow"));
    m_register =
        reinterpret_cast<platform::DllRegisterServerFn>(platform::GetProcAddress(m_library, "DllRegisterServer"));
    m_unregister = reinterpret_cast<platform::DllUnregisterServerFn>(
        platform::GetProcAddress(m_library, "DllUnregisterServer"));
    // The exports are checked together before the first one is called; a missing name gives a null
    // pointer here.
    ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
    ASSERT_EQ(m_register(), platform::S_OK);
}

// Also runs when SetUp gave up half way, hence the checks for a null library and an empty
// directory. Unused libraries are released before the fixture's own handle, and the directory goes
// last, once the paths no longer point into it.
void CHostTest::TearDown() {
    m_printer.reset();
    platform::CoFreeUnusedLibraries();
    if (m_library) platform::FreeLibrary(m_library);
    platform::ClearRegistryFaults();
    platform::SetRegistryStorePath({});
    platform::SetNamedObjectDirectory({});
    platform::SetUsbSysfsRoot("");
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, so cleanup cannot turn a
    // passed test into a failed one.
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
}

// A failed creation is recorded as a test failure but does not end the test, so callers must be
// ready for a null pointer.
platform::ComPtr<platform::IDispatch> CHostTest::Create(const char16_t* progId) {
    platform::ComPtr<platform::IDispatch> object;
    const platform::HRESULT hr = platform::CoCreateInstanceByProgID(
        progId, platform::IID_IDispatch, reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
    EXPECT_EQ(hr, platform::S_OK) << platform::LastCreationError();
    return object;
}

platform::HRESULT CHostTest::Call(platform::IDispatch* object, const char16_t* name,
                                  std::vector<platform::VARIANT> args, platform::VARIANT* result) {
    platform::DISPID id = platform::DISPID_UNKNOWN;
    const platform::HRESULT hr = platform::GetDispId(object, name, &id);
    // An unknown name returns the lookup's own code and nothing is invoked.
    if (platform::FAILED(hr)) return hr;
    return platform::InvokeMethod(object, id, std::span<const platform::VARIANT>(args), result);
}

long CHostTest::CallLong(platform::IDispatch* object, const char16_t* name, std::vector<platform::VARIANT> args) {
    platform::VARIANT result;
    // Initialised first because Call may return before writing a result; the type is then still
    // empty and the answer is -1.
    platform::VariantInit(&result);
    const platform::HRESULT hr = Call(object, name, std::move(args), &result);
    EXPECT_EQ(hr, platform::S_OK) << platform::Utf16ToUtf8(name);
    EXPECT_EQ(result.vt, platform::VT_I4) << platform::Utf16ToUtf8(name);
    return result.vt == platform::VT_I4 ? result.lVal : -1;
}

long CHostTest::ResultCode(platform::IDispatch* object) {
    return CallLong(object, u"GetPropertyNumber", {platform::MakeVariantLong(svc::PIDX_ResultCode)});
}

void CHostTest::StartPrinter() {
    sim::CPrinterSimulator::Options options;
    options.linkPath = (m_dir / "printer").string();
    m_printer = std::make_unique<sim::CPrinterSimulator>(options);
    // Started before the entries are written, because the printer entry stores the simulator's
    // link path.
    ASSERT_TRUE(m_printer->Start());
    common::PrinterEntry printer;
    printer.name = u"Printer";
    printer.flowCtrl = 0;
    printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
    ASSERT_TRUE(common::SavePrinterEntry(printer));
    common::DrawerEntry drawer;
    drawer.name = u"Drawer";
    // The drawer finds its printer by this name, so it must equal the name of the entry saved
    // above.
    drawer.printer = u"Printer";
    ASSERT_TRUE(common::SaveDrawerEntry(drawer));
}

}  // namespace host::testing
