// The class object of one class of an in-process server (what DllGetClassObject hands out).
#pragma once

#include "platform/Com.h"

namespace platform {

/// Creates the objects of one class through `create` (a new object with one reference, or null when memory
/// runs out) and passes LockServer on to `lock`. Lives as long as the library (give it static storage):
/// its references are not counted, only LockServer keeps the library loaded. `Object` is the interface
/// `create` answers; CreateInstance asks it for the requested one.
template <class Object = IDispatch>
class ClassFactory final : public IClassFactory {
public:
    using CreateFn = Object* (*)();
    using LockFn = void (*)(bool lock);

    constexpr ClassFactory(CreateFn create, LockFn lock) : m_create(create), m_lock(lock) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    /// No aggregation (CLASS_E_NOAGGREGATION); E_OUTOFMEMORY when `create` gives nothing; otherwise the
    /// new object's QueryInterface answer (the object is gone again when it refuses).
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Object* created = m_create();
        if (!created) return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();  // the caller's reference is the one QueryInterface gave, if any
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        m_lock(lock != FALSE_);
        return S_OK;
    }

private:
    CreateFn m_create;
    LockFn m_lock;
};

}  // namespace platform
