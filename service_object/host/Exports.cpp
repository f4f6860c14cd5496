// The library's four exported entry points (C linkage; nothing else of the library is exported).
#include <new>

#include "platform/ClassFactory.h"
#include "platform/Com.h"
#include "platform/ComServer.h"
#include "platform/Text.h"
#include "service_object/host/Module.h"

using platform::HRESULT;

namespace host {

namespace {

/// The class objects, in the order of Classes(). They live as long as the library; their references only
/// keep the library from being unloaded through LockServer.
platform::ClassFactory<>& FactoryOf(int index) {
    static platform::ClassFactory<> factories[kClassCount] = {{Classes()[0].create, &LockModule},
                                                             {Classes()[1].create, &LockModule}};
    return factories[index];
}

}  // namespace

}  // namespace host

#define TRW_EXPORT extern "C" __attribute__((visibility("default")))

TRW_EXPORT HRESULT DllGetClassObject(const platform::CLSID* clsid, const platform::IID* iid, void** out) {
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return platform::E_INVALIDARG;
    for (int i = 0; i < host::kClassCount; ++i) {
        if (platform::IsEqualGUID(host::Classes()[i].clsid, *clsid))
            return host::FactoryOf(i).QueryInterface(*iid, out);
    }
    return platform::CLASS_E_CLASSNOTAVAILABLE;
}

TRW_EXPORT HRESULT DllCanUnloadNow() {
    return host::CanUnload() ? platform::S_OK : platform::S_FALSE;
}

TRW_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::string path = platform::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
        if (path.empty()) return platform::SELFREG_E_CLASS;
        return host::RegisterClasses(platform::Utf8ToUtf16(path));
    } catch (const std::bad_alloc&) {
        return platform::E_OUTOFMEMORY;
    }
}

TRW_EXPORT HRESULT DllUnregisterServer() {
    try {
        return host::UnregisterClasses();
    } catch (const std::bad_alloc&) {
        return platform::E_OUTOFMEMORY;
    }
}
