// The library's four exported entry points (C linkage; nothing else of the library is exported).
#include <new>

#include "platform/Com.h"
#include "platform/ComServer.h"
#include "platform/Text.h"
#include "service_object/host/Module.h"

using platform::HRESULT;

namespace host {

namespace {

/// The class object of one class. Lives as long as the library; its references only keep the library from
/// being unloaded through LockServer.
class CClassFactory final : public platform::IClassFactory {
public:
    explicit CClassFactory(const ClassInfo& info) : m_info(info) {}

    HRESULT QueryInterface(platform::REFIID riid, void** object) override {
        if (!object) return platform::E_POINTER;
        *object = nullptr;
        if (!platform::IsEqualGUID(riid, platform::IID_IUnknown) &&
            !platform::IsEqualGUID(riid, platform::IID_IClassFactory))
            return platform::E_NOINTERFACE;
        *object = static_cast<platform::IClassFactory*>(this);
        return platform::S_OK;
    }
    platform::ULONG AddRef() override { return 2; }
    platform::ULONG Release() override { return 1; }

    HRESULT CreateInstance(platform::IUnknown* outer, platform::REFIID riid, void** object) override {
        if (!object) return platform::E_POINTER;
        *object = nullptr;
        if (outer) return platform::CLASS_E_NOAGGREGATION;
        platform::IDispatch* created = m_info.create();
        if (!created) return platform::E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();  // the caller's reference is the one QueryInterface gave, if any
        return hr;
    }
    HRESULT LockServer(platform::BOOL lock) override {
        LockModule(lock != platform::FALSE_);
        return platform::S_OK;
    }

private:
    const ClassInfo& m_info;
};

CClassFactory& FactoryOf(int index) {
    static CClassFactory factories[kClassCount] = {CClassFactory(Classes()[0]), CClassFactory(Classes()[1])};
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
