// In-process servers on dlopen: library loading, class registration lookups and the creation path.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Finds and loads in-process servers, asks them for objects, and writes the registry entries that
// lead to them. CoCreateInstanceByProgID turns a ProgID into a class id for CoCreateInstance,
// which gets a class factory from CoGetClassObject; that one looks up the library path, loads the
// library or reuses a loaded one, and calls its DllGetClassObject. Loaded libraries sit in one
// process-wide map under a mutex. The error text is kept per thread, so a caller has to read it
// with LastCreationError on the thread that failed, before its next creation call.
thread_local std::string t_lastError;

// Libraries loaded by the creation path, by file path; each loaded once and kept until
// CoFreeUnusedLibraries finds it unused.
struct ServerLibraries {
    // Not recursive, and held while a library loads and while DllCanUnloadNow runs, so neither a
    // server's static initialisers nor that function may call back into anything here that takes
    // it.
    std::mutex mutex;
    std::map<std::string, HMODULE> loaded;
};

ServerLibraries& Servers() {
    static auto* servers = new ServerLibraries;  // never destroyed: objects may be released late
    return *servers;
}

// Hands hr back so that a failing path can record its text and return in one statement.
HRESULT Fail(HRESULT hr, std::string detail) {
    t_lastError = std::move(detail);
    return hr;
}

std::string Narrow(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

}  // namespace

HMODULE LoadLibrary(const std::string& path, std::string* error) {
    // Clears any older error, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "cannot load " + path;
    }
    return static_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(static_cast<void*>(module), name);
}

void FreeLibrary(HMODULE module) {
    if (module) dlclose(static_cast<void*>(module));
}

// The address may be of a function or of static data. The result is empty when it lies in no
// loaded library.
std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    char* resolved = realpath(info.dli_fname, nullptr);
    // Without a resolvable path the name recorded by the loader is returned as it is, which may be
    // relative or a symlink.
    if (!resolved) return info.dli_fname;
    std::string path(resolved);
    free(resolved);
    return path;
}

// Reads the class id stored under <ProgID>\CLSID. A missing key, a missing value and a malformed
// GUID all give CO_E_CLASSSTRING, and *clsid is written only on success.
HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    if (progId.empty()) return CO_E_CLASSSTRING;
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID") != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    const std::optional<std::u16string> text = key.QueryString(u"");
    if (!text) return CO_E_CLASSSTRING;
    const std::optional<GUID> guid = GuidFromString(*text);
    if (!guid) return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
}

// The reverse lookup, through CLSID\{...}\ProgID; here an empty value counts as not registered
// too.
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::u16string* progId) {
    if (!progId) return E_POINTER;
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidToString(clsid) + u"\\ProgID") != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const std::optional<std::u16string> text = key.QueryString(u"");
    if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
    *progId = *text;
    return S_OK;
}

// The path comes back as registered, in UTF-8; whether the file exists shows only when
// CoGetClassObject loads it.
HRESULT InprocServerPathFromCLSID(REFCLSID clsid, std::string* path) {
    if (!path) return E_POINTER;
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidToString(clsid) + u"\\InProcServer32") != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const std::optional<std::u16string> text = key.QueryString(u"");
    if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
    *path = Narrow(*text);
    return S_OK;
}

namespace {
// Answers the first error, from making the key or from writing its value.
LONG SetDefault(const std::u16string& path, std::u16string_view value) {
    RegistryKey key;
    const LONG rc = key.Create(HKEY_CLASSES_ROOT, path, KEY_ALL_ACCESS);
    if (rc != ERROR_SUCCESS) return rc;
    return key.SetString(u"", value);
}
}  // namespace

HRESULT RegisterServerClasses(std::span<const ServerClass> classes, std::u16string_view libraryPath) {
    try {
        // One transaction spans all the classes, and Commit is reached only when every write for
        // every class succeeded.
        RegistryTransaction transaction;
        bool ok = transaction.Status() == ERROR_SUCCESS;
        for (const ServerClass& c : classes) {
            if (!ok) break;
            const std::u16string progId = c.progId;
            const std::u16string clsid = GuidToString(c.clsid);
            const std::u16string clsidKey = u"CLSID\\" + clsid;
            // These entries feed the lookups above: <ProgID>\CLSID serves CLSIDFromProgID,
            // CLSID\{...}\ProgID serves ProgIDFromCLSID, and InProcServer32 serves
            // InprocServerPathFromCLSID. The chain stops at the first failure.
            ok = SetDefault(progId, progId) == ERROR_SUCCESS &&
                 SetDefault(progId + u"\\CLSID", clsid) == ERROR_SUCCESS &&
                 SetDefault(clsidKey, progId) == ERROR_SUCCESS &&
                 SetDefault(clsidKey + u"\\ProgID", progId) == ERROR_SUCCESS &&
                 SetDefault(clsidKey + u"\\InProcServer32", libraryPath) == ERROR_SUCCESS;
        }
        if (!ok || transaction.Commit() != ERROR_SUCCESS) return SELFREG_E_CLASS;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterServerClasses(std::span<const ServerClass> classes) {
    try {
        for (const ServerClass& c : classes) {
            std::u16string progId;
            // Only asks whether the class is registered; the keys deleted below go by c.progId,
            // not by the name found here.
            const HRESULT hr = ProgIDFromCLSID(c.clsid, &progId);
            if (FAILED(hr)) return hr;
            // One transaction per class, unlike registration: if the third class fails, the first
            // two have already been committed as removed.
            RegistryTransaction transaction;
            const LONG a = RegDeleteTree(HKEY_CLASSES_ROOT, c.progId);
            const LONG b = RegDeleteTree(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidToString(c.clsid)).c_str());
            // The ProgID key may be gone already, but the class key must delete cleanly, since the
            // lookup above has just read from beneath it.
            const bool removed = (a == ERROR_SUCCESS || a == ERROR_FILE_NOT_FOUND) && b == ERROR_SUCCESS;
            if (!removed || transaction.Commit() != ERROR_SUCCESS) return E_FAIL;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        std::string path;
        if (FAILED(InprocServerPathFromCLSID(clsid, &path)))
            return Fail(REGDB_E_CLASSNOTREG, "class " + Narrow(GuidToString(clsid)) + " is not registered");
        HMODULE module = nullptr;
        {
            ServerLibraries& servers = Servers();
            // Covers lookup, load and insertion, so two threads asking for the same path cannot
            // both load it. It is released before DllGetClassObject is called, which leaves a
            // server free to create other objects from there.
            std::lock_guard<std::mutex> guard(servers.mutex);
            auto found = servers.loaded.find(path);
            if (found != servers.loaded.end()) {
                module = found->second;
            } else {
                std::string reason;
                // RTLD_NODELETE: giving a server up (CoFreeUnusedLibraries) never unmaps its code, since a
                // thread it stopped may still be returning through it, and objects it handed out (or static
                // state such as the process's printer link) are found again when it is loaded anew.
                dlerror();
                module = static_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
                if (!module) {
                    const char* why = dlerror();
                    reason = why ? why : "cannot load";
                }
                if (!module) return Fail(CO_E_DLLNOTFOUND, "cannot load " + path + ": " + reason);
                // Checked before the library enters the map, so every entry has this export and
                // the call below needs no null test.
                if (!GetProcAddress(module, "DllGetClassObject")) {
                    FreeLibrary(module);
                    return Fail(CO_E_ERRORINDLL, path + " does not export DllGetClassObject");
                }
                servers.loaded.emplace(path, module);
            }
        }
        auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
        const HRESULT hr = get(&clsid, &iid, out);
        if (FAILED(hr)) {
            *out = nullptr;
            return Fail(hr, path + " refused class " + Narrow(GuidToString(clsid)));
        }
        // A success wipes the text of an earlier failure on this thread.
        t_lastError.clear();
        return hr;
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
}

// A non-null outer asks for aggregation and goes to the factory unchanged. If no factory can be
// had, the text recorded by CoGetClassObject stands.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, iid, out);
    // Released before the result is tested, so that both outcomes give the factory up; a created
    // object lives on its own reference.
    factory->Release();
    if (FAILED(hr)) {
        *out = nullptr;
        return Fail(hr, "the class object of " + Narrow(GuidToString(clsid)) + " did not create the object");
    }
    return hr;
}

HRESULT CoCreateInstanceByProgID(std::u16string_view progId, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    // Recorded here because CLSIDFromProgID itself leaves the error text alone.
    if (FAILED(hr)) return Fail(hr, "ProgID \"" + Narrow(progId) + "\" is not registered");
    return CoCreateInstance(clsid, nullptr, iid, out);
}

void CoFreeUnusedLibraries() {
    ServerLibraries& servers = Servers();
    std::lock_guard<std::mutex> guard(servers.mutex);
    for (auto it = servers.loaded.begin(); it != servers.loaded.end();) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(it->second, "DllCanUnloadNow"));
        // Only S_OK means unused: S_FALSE says the server is still needed, yet it is a success
        // code too, so SUCCEEDED would not do. A server without this export stays loaded.
        if (canUnload && canUnload() == S_OK) {
            FreeLibrary(it->second);
            // erase returns the following entry, so the loop advances by itself only when the
            // entry is kept.
            it = servers.loaded.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t LoadedServerCount() {
    ServerLibraries& servers = Servers();
    std::lock_guard<std::mutex> guard(servers.mutex);
    return servers.loaded.size();
}

std::string LastCreationError() {
    return t_lastError;
}

// Codes outside the table come out in hexadecimal, so 0x8000FFFF gives "0x8000FFFF: failure".
std::string ComErrorText(HRESULT hr) {
    struct Known {
        HRESULT code;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {S_OK, "S_OK: success"},
        {S_FALSE, "S_FALSE: success, with a negative answer"},
        {E_NOTIMPL, "E_NOTIMPL: not implemented"},
        {E_NOINTERFACE, "E_NOINTERFACE: the object does not offer that interface"},
        {E_POINTER, "E_POINTER: a required pointer is missing"},
        {E_FAIL, "E_FAIL: unspecified failure"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
        {E_INVALIDARG, "E_INVALIDARG: an argument is not valid"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION: the class cannot be aggregated"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE: the library does not serve that class"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG: the class is not registered"},
        {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB: the registration could not be written"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING: the ProgID is not registered"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND: the registered library cannot be loaded"},
        {CO_E_ERRORINDLL, "CO_E_ERRORINDLL: the registered library is not an in-process server"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS: the classes could not be registered"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME: no member of that name"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND: no member with that dispatch id"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT: wrong number of arguments"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH: an argument has the wrong type"},
    };
    for (const Known& k : kKnown) {
        if (k.code == hr) return k.text;
    }
    char buffer[32];
    // Pads to eight digits; the cast supplies the unsigned int that %X takes.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
    return std::string(buffer) + ": failure";
}

}  // namespace platform
