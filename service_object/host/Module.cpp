// The library's classes, object count and registration.
#include "service_object/host/Module.h"

#include <atomic>
#include <string>
#include <vector>

#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "service_object/host/CashDrawerObject.h"
#include "service_object/host/POSPrinterObject.h"

namespace host {

namespace {

// Raised and lowered through ObjectCount, which each drawer object holds as a member; CanUnload
// reads it.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// The parse result is dereferenced unchecked, so the text must be a well-formed GUID.
constexpr platform::GUID Guid(const char16_t* text) {
    return *platform::GuidFromString(text);
}

// The order is relied on elsewhere: Info() of the printer takes index 0, Info() of the drawer
// index 1, and FactoryOf in Exports.cpp pairs its factories by the same indexes. A new class also
// needs a higher kClassCount and its own factory there.
const ClassInfo kClasses[kClassCount] = {
    {u"CPOSPrinter", u"Tarnwick.OPOS.POSPrinter", Guid(u"{6CADF162-9216-11CF-93E4-0280040A0000}"),
     Guid(u"{6CADF161-9216-11CF-93E4-0280040A0000}"), Guid(u"{6CADF13C-9216-11CF-93E4-0280040A0000}"),
     &CPOSPrinter::Create},
    {u"CCashDrawer", u"Tarnwick.OPOS.KT5500CD", Guid(u"{BDD8B278-7DB6-4DFA-A53D-54B65FF52C78}"),
     Guid(u"{D68EBAAF-B301-4C3E-AD58-3D510DEBEAE6}"), Guid(u"{D68EBAAF-B301-4C3E-AD58-3D510DEBEAE6}"),
     &CCashDrawer::Create},
};

// May throw std::bad_alloc while the list grows; the exported register and unregister functions
// catch it and return E_OUTOFMEMORY.
std::vector<platform::ServerClass> ServerClasses() {
    std::vector<platform::ServerClass> classes;
    for (const ClassInfo& info : kClasses) classes.push_back({info.progId, info.clsid});
    return classes;
}

}  // namespace

const ClassInfo* Classes() {
    return kClasses;
}

const ClassInfo* FindClass(const platform::CLSID& clsid) {
    for (const ClassInfo& info : kClasses) {
        if (platform::IsEqualGUID(info.clsid, clsid)) return &info;
    }
    return nullptr;
}

void AddObject() {
    g_objects.fetch_add(1);
}

void RemoveObject() {
    g_objects.fetch_sub(1);
}

void LockModule(bool lock) {
    if (lock) {
        g_locks.fetch_add(1);
    } else {
        g_locks.fetch_sub(1);
    }
}

// Objects must be exactly zero, while a lock count driven below zero by an extra unlock, say -1,
// does not keep the library loaded.
bool CanUnload() {
    return g_objects.load() == 0 && g_locks.load() <= 0;
}

// No path yields a type info: *info is null after each failure past the pointer check. The index
// is tested before the registry, so index 1 gives DISP_E_BADINDEX even when nothing is registered.
// The key is opened only to tell which of the two remaining errors applies.
platform::HRESULT LoadTypeInfo(const platform::GUID& typeLibId, platform::UINT index, platform::ITypeInfo** info) {
    if (!info) return platform::E_POINTER;
    *info = nullptr;
    if (index != 0) return platform::DISP_E_BADINDEX;
    platform::RegistryKey key;
    if (key.Open(platform::HKEY_CLASSES_ROOT, u"TypeLib\\" + platform::GuidToString(typeLibId) + u"\\1.0") !=
        platform::ERROR_SUCCESS)
        return platform::TYPE_E_LIBNOTREGISTERED;
    return platform::TYPE_E_CANTLOADLIBRARY;
}

platform::HRESULT RegisterClasses(const std::u16string& libraryPath) {
    return platform::RegisterServerClasses(ServerClasses(), libraryPath);
}

platform::HRESULT UnregisterClasses() {
    return platform::UnregisterServerClasses(ServerClasses());
}

}  // namespace host
