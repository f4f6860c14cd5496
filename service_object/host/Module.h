// The library as an in-process server: its two classes, the count of live objects and class-object locks.
#pragma once

#include "platform/Com.h"

namespace host {

/// One creatable class of the library.
struct ClassInfo {
    const char16_t* name;  ///< the automation class
    const char16_t* progId;
    platform::CLSID clsid;
    platform::IID dispatchIid;  ///< the class's own dispatch interface
    platform::GUID typeLibId;   ///< version 1.0
    /// Makes a new object with one reference; nullptr when memory runs out.
    platform::IDispatch* (*create)();
};

/// The POSPrinter and CashDrawer classes, in that order.
const ClassInfo* FindClass(const platform::CLSID& clsid);
const ClassInfo* Classes();
inline constexpr int kClassCount = 2;

/// Live automation objects and class-object locks of the library.
void AddObject();
void RemoveObject();
void LockModule(bool lock);
/// True when no object and no lock is alive.
bool CanUnload();

/// Counts one automation object for as long as it lives (declare it as the object's first member, so that
/// the count drops only after everything else of the object is gone).
class ObjectCount {
public:
    ObjectCount() { AddObject(); }
    ~ObjectCount() { RemoveObject(); }
    ObjectCount(const ObjectCount&) = delete;
    ObjectCount& operator=(const ObjectCount&) = delete;
};

/// GetTypeInfo of both classes: the type library must have been registered by other means (the library
/// registers none); TYPE_E_LIBNOTREGISTERED when it is not, TYPE_E_CANTLOADLIBRARY when it is (no type
/// library loader is offered on this platform), DISP_E_BADINDEX for an index other than 0.
platform::HRESULT LoadTypeInfo(const platform::GUID& typeLibId, platform::UINT index, platform::ITypeInfo** info);

/// Writes the registration keys of both classes in HKEY_CLASSES_ROOT (one transaction); `libraryPath` is
/// the value of InProcServer32. SELFREG_E_CLASS when any key cannot be written (nothing is left half
/// written).
platform::HRESULT RegisterClasses(const std::u16string& libraryPath);
/// Removes the keys of each class in turn; stops at the first class whose ProgID cannot be read (that
/// failure) or whose keys cannot be removed (E_FAIL).
platform::HRESULT UnregisterClasses();

}  // namespace host
