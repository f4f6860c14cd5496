// In-process servers: loading a library by path, class registration in HKEY_CLASSES_ROOT, and the creation
// path from a class id or ProgID to an object (the registered library is loaded and its class object asked).
//
// A library that serves classes exports, with C linkage:
//   HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
//   HRESULT DllCanUnloadNow(void);
//   HRESULT DllRegisterServer(void);
//   HRESULT DllUnregisterServer(void);
// (on this platform a REFCLSID is passed as a pointer, as C callers see it).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Com.h"

namespace platform {

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);

/// Signatures of the four exports.
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// ---------------------------------------------------------------------------------------------------------
// Libraries

/// Opaque loaded library.
class ModuleObject;
using HMODULE = ModuleObject*;

/// Loads a shared library (immediate binding, its symbols kept to itself). nullptr on failure, with the
/// reason in *error when given.
HMODULE LoadLibrary(const std::string& path, std::string* error = nullptr);
/// The address of an exported symbol; nullptr when missing.
void* GetProcAddress(HMODULE module, const char* name);
/// Unloads a library loaded by LoadLibrary.
void FreeLibrary(HMODULE module);
/// The full path (symbolic links resolved) of the loaded file that contains `address`; empty if unknown.
std::string ModulePathOf(const void* address);

// ---------------------------------------------------------------------------------------------------------
// Registration lookups (HKEY_CLASSES_ROOT)

/// ProgID\CLSID. CO_E_CLASSSTRING for an unknown ProgID or one whose CLSID text is not a class id.
HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid);
/// CLSID\{clsid}\ProgID. REGDB_E_CLASSNOTREG when the class or its ProgID key is missing.
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::u16string* progId);
/// CLSID\{clsid}\InProcServer32 (default value). REGDB_E_CLASSNOTREG when missing or empty.
HRESULT InprocServerPathFromCLSID(REFCLSID clsid, std::string* path);

/// One class as a library registers it.
struct ServerClass {
    const char16_t* progId;
    CLSID clsid;
};

/// Writes, under HKEY_CLASSES_ROOT, for each class: ProgID (default value the ProgID), ProgID\CLSID (the
/// class id in braces, upper case), CLSID\{clsid} (the ProgID), CLSID\{clsid}\ProgID (the ProgID) and
/// CLSID\{clsid}\InProcServer32 (libraryPath); no ThreadingModel value. One transaction: SELFREG_E_CLASS
/// when any key cannot be written, and then nothing is changed.
HRESULT RegisterServerClasses(std::span<const ServerClass> classes, std::u16string_view libraryPath);
/// For each class in turn: reads its registered ProgID (ProgIDFromCLSID; that failure is answered at once),
/// then deletes the keys that RegisterServerClasses writes (E_FAIL when that fails; later classes stay).
HRESULT UnregisterServerClasses(std::span<const ServerClass> classes);

// ---------------------------------------------------------------------------------------------------------
// Creation path

/// Finds the class's InProcServer32 library, loads it (once per process) and asks its DllGetClassObject for
/// `iid` of the class object. Errors: REGDB_E_CLASSNOTREG (class not registered), CO_E_DLLNOTFOUND (the
/// registered file cannot be loaded), CO_E_ERRORINDLL (the library lacks DllGetClassObject), or what the
/// library answers. Never throws.
HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** out);
/// CoGetClassObject for IClassFactory, then CreateInstance(outer, iid).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out);
/// The same, by ProgID (CLSIDFromProgID first).
HRESULT CoCreateInstanceByProgID(std::u16string_view progId, REFIID iid, void** out);
/// Gives up every library that the creation path loaded and whose DllCanUnloadNow answers S_OK: its handle
/// is closed and the next creation loads it again. Its code stays mapped until the process ends (a thread
/// that the library stopped may still be returning through it).
void CoFreeUnusedLibraries();
/// How many libraries the creation path holds loaded now.
std::size_t LoadedServerCount();

/// The detail of the last failure of the creation path on this thread (the file name and the loader's
/// reason); empty after a success.
std::string LastCreationError();

/// A one-line explanation of a COM result code ("REGDB_E_CLASSNOTREG: the class is not registered").
std::string ComErrorText(HRESULT hr);

}  // namespace platform
