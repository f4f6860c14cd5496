// The Control Objects' library as an in-process server: its four exported entry points (C linkage).
#include <new>
#include <string>

#include "control/ControlIds.h"
#include "control/OposControl.h"
#include "platform/ClassFactory.h"
#include "platform/ComServer.h"
#include "platform/Text.h"

namespace control {
namespace {

// Offers the two Control Object classes to COM and tells the host when the library may be
// unloaded. DllGetClassObject finds the class id in kClasses and answers through the factory at
// the same index, which calls that row's create function. This count follows live objects through
// CountControlObject, g_locks follows the factories' lock calls, and DllCanUnloadNow reads both.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

struct ControlClass {
    platform::ServerClass registration;
    platform::IDispatch* (*create)();
};

// The row order is shared with the array in FactoryOf and the loop bound in DllGetClassObject; a
// new class needs all three changed.
const ControlClass kClasses[] = {
    {{kPOSPrinterControlProgId, kPOSPrinterControlClsid}, &CPOSPrinterControl::Create},
    {{kCashDrawerControlProgId, kCashDrawerControlClsid}, &CCashDrawerControl::Create},
};

std::vector<platform::ServerClass> Registrations() {
    std::vector<platform::ServerClass> list;
    for (const ControlClass& c : kClasses) list.push_back(c.registration);
    return list;
}

void LockLibrary(bool lock) {
    if (lock) {
        g_locks.fetch_add(1);
    } else {
        g_locks.fetch_sub(1);
    }
}

/// The class objects, in the order of kClasses; a Control Object counts itself (CountControlObject).
platform::ClassFactory<>& FactoryOf(int index) {
    static platform::ClassFactory<> factories[] = {{kClasses[0].create, &LockLibrary},
                                                  {kClasses[1].create, &LockLibrary}};
    // The array is static, so each request for a class gets the same factory.
    return factories[index];
}

}  // namespace

void CountControlObject(bool created) {
    if (created) {
        g_objects.fetch_add(1);
    } else {
        g_objects.fetch_sub(1);
    }
}

}  // namespace control

#define TRW_EXPORT extern "C" __attribute__((visibility("default")))

TRW_EXPORT platform::HRESULT DllGetClassObject(const platform::CLSID* clsid, const platform::IID* iid, void** out) {
    // The output is cleared before the other checks, so a failed call leaves a null pointer
    // behind.
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return platform::E_INVALIDARG;
    for (int i = 0; i < 2; ++i) {
        if (platform::IsEqualGUID(control::kClasses[i].registration.clsid, *clsid))
            return control::FactoryOf(i).QueryInterface(*iid, out);
    }
    return platform::CLASS_E_CLASSNOTAVAILABLE;
}

TRW_EXPORT platform::HRESULT DllCanUnloadNow() {
    return control::g_objects.load() == 0 && control::g_locks.load() <= 0 ? platform::S_OK : platform::S_FALSE;
}

TRW_EXPORT platform::HRESULT DllRegisterServer() {
    try {
        // The function's own address identifies the module to register, which is this library and
        // not the program that loaded it.
        const std::string path = platform::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
        if (path.empty()) return platform::SELFREG_E_CLASS;
        return platform::RegisterServerClasses(control::Registrations(), platform::Utf8ToUtf16(path));
    } catch (const std::bad_alloc&) {
        return platform::E_OUTOFMEMORY;
    }
}

TRW_EXPORT platform::HRESULT DllUnregisterServer() {
    try {
        return platform::UnregisterServerClasses(control::Registrations());
    } catch (const std::bad_alloc&) {
        return platform::E_OUTOFMEMORY;
    }
}
