// The C entry points of the COM runtime, for applications written in C (or any language with a C foreign
// function interface): they declare these functions themselves and include no header of this system.
#include "platform/Com.h"
#include "platform/ComServer.h"

using platform::CLSID;
using platform::HRESULT;
using platform::IID;

#define TRW_C_EXPORT extern "C" __attribute__((visibility("default")))

TRW_C_EXPORT HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid) {
    if (!progId) return platform::E_INVALIDARG;
    return platform::CLSIDFromProgID(progId, clsid);
}

TRW_C_EXPORT HRESULT CoCreateInstance(const CLSID* clsid, platform::IUnknown* outer, platform::DWORD /*context*/,
                                      const IID* iid, void** out) {
    if (!clsid || !iid) return platform::E_INVALIDARG;
    return platform::CoCreateInstance(*clsid, outer, *iid, out);
}

TRW_C_EXPORT HRESULT CoGetClassObject(const CLSID* clsid, platform::DWORD /*context*/, void* /*serverInfo*/,
                                      const IID* iid, void** out) {
    if (!clsid || !iid) return platform::E_INVALIDARG;
    return platform::CoGetClassObject(*clsid, *iid, out);
}

TRW_C_EXPORT void CoFreeUnusedLibraries(void) {
    platform::CoFreeUnusedLibraries();
}

TRW_C_EXPORT platform::BSTR SysAllocString(const char16_t* text) {
    return platform::SysAllocString(text);
}

TRW_C_EXPORT void SysFreeString(platform::BSTR text) {
    platform::SysFreeString(text);
}

TRW_C_EXPORT platform::UINT SysStringLen(platform::BSTR text) {
    return platform::SysStringLen(text);
}

TRW_C_EXPORT void VariantInit(platform::VARIANT* v) {
    platform::VariantInit(v);
}

TRW_C_EXPORT HRESULT VariantClear(platform::VARIANT* v) {
    return platform::VariantClear(v);
}
