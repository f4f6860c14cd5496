// COM and OLE Automation: result codes, GUIDs, BSTRs, VARIANTs, the base interfaces and dispatch helpers.
//
// Binary layout follows the COM binary standard: an interface pointer points at an object whose first word is
// a table of function pointers in the documented order (IUnknown's three, then the interface's own). The
// interface structs below have pure virtual functions only and no virtual destructor, so g++'s vtables have
// exactly that shape. Calling convention: on x86-64 Linux there is a single C calling convention (System V),
// which is what COM bridges of other languages on this platform expect; no __stdcall is needed or used.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// Result codes

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LCID = DWORD;
using DISPID = LONG;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// ---------------------------------------------------------------------------------------------------------
// GUIDs

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

namespace detail {
constexpr int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
constexpr bool HexRun(std::u16string_view text, std::size_t pos, std::size_t count, std::uint64_t& out) {
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int d = HexDigit(text[pos + i]);
        if (d < 0) return false;
        out = (out << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}
}  // namespace detail

/// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case; the braces may both be left
/// out). Anything else, including surrounding blanks, gives nullopt. Usable in constant expressions.
constexpr std::optional<GUID> GuidFromString(std::u16string_view text) {
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    if (text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-') return std::nullopt;
    GUID g{};
    std::uint64_t v = 0;
    if (!detail::HexRun(text, 0, 8, v)) return std::nullopt;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!detail::HexRun(text, 9, 4, v)) return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!detail::HexRun(text, 14, 4, v)) return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!detail::HexRun(text, kBytePos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry keeps class ids.
std::u16string GuidToString(REFGUID guid);

inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---------------------------------------------------------------------------------------------------------
// BSTR: a UTF-16 string whose pointer is preceded by its length in bytes (32 bits), zero-terminated after
// that length. A null BSTR is a valid empty string.

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

/// Copy of a zero-terminated string; null for a null argument or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
/// `length` characters from `text` (uninitialised, zeroed here, when text is null); embedded zeros are kept.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
/// `bytes` bytes from `data` (zeroed when data is null); an odd byte count is kept as the length prefix.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
/// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
/// Length in characters (the prefix divided by two); 0 for null.
UINT SysStringLen(BSTR text);
/// Length in bytes (the prefix); 0 for null.
UINT SysStringByteLen(BSTR text);
/// Replaces *target by a copy of text; returns TRUE_ on success, FALSE_ (target untouched) otherwise.
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
/// Replaces *target by `length` characters of text; returns TRUE_ on success, FALSE_ otherwise.
BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);

/// A new BSTR holding `text`; null when memory runs out (an empty text gives an empty, non-null BSTR).
BSTR SysAllocString(std::u16string_view text);

// ---------------------------------------------------------------------------------------------------------
// Interfaces

struct ITypeInfo;  // not offered by this system: GetTypeInfo answers E_NOTIMPL
struct IDispatch;
struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects go away through Release only
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------------------------------------
// VARIANT

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = SHORT;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

/// Flags of VariantChangeType (accepted and ignored apart from documenting intent).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        std::int64_t llVal;
        LONG lVal;
        SHORT iVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        double dblVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        LONG* plVal;
        SHORT* piVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal;
    };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 24, "VARIANT keeps the COM layout");

/// vt := VT_EMPTY.
void VariantInit(VARIANT* v);
/// Frees what v owns (BSTR, interface reference; nothing for BYREF) and sets VT_EMPTY.
/// DISP_E_BADVARTYPE for an unknown type (v is left alone), E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* v);
/// Clears dest, then makes it a deep copy of src (BSTR copied, interface AddRef'd, BYREF pointer copied).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
/// Converts src (BYREF dereferenced) to type vt into dest; dest may be src. Conversions among VT_EMPTY,
/// VT_I2, VT_I4, VT_BOOL, VT_BSTR, VT_ERROR (same type only), VT_DISPATCH and VT_UNKNOWN. Text must be
/// a whole decimal integer (blanks around allowed) or "True"/"False"; otherwise DISP_E_TYPEMISMATCH.
/// Out of range: DISP_E_OVERFLOW. VT_EMPTY becomes a null interface; VT_UNKNOWN to VT_DISPATCH asks
/// QueryInterface. A BYREF target needs the same BYREF source. On failure dest is unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

/// Non-owning VARIANT builders for arguments (the caller keeps ownership of strings and referents).
VARIANT MakeVariantLong(LONG value);
VARIANT MakeVariantBool(bool value);
VARIANT MakeVariantBstr(BSTR value);
VARIANT MakeVariantDispatch(IDispatch* value);
VARIANT MakeVariantLongRef(LONG* value);
VARIANT MakeVariantBstrRef(BSTR* value);

// ---------------------------------------------------------------------------------------------------------
// Dispatch

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

/// Arguments of one call, in reverse order: rgvarg[cArgs-1] is the first declared argument.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// ---------------------------------------------------------------------------------------------------------
// Owners

/// Holds one reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    /// Takes a new reference (AddRef).
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    /// From a pointer to a derived class or interface (CControlObject to IDispatch, IDispatch to IUnknown).
    template <class U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& other)
        : ComPtr(static_cast<T*>(other.Get())) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> ComPtr(ComPtr<U>&& other)
    noexcept : m_p(other.Detach()) {}
    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ~ComPtr() { Reset(); }

    /// Adopts a reference the caller already owns (no AddRef).
    static ComPtr Attach(T* p) {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    /// Gives up the reference without Release.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    /// Releases the current reference and returns the slot for an out parameter.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &m_p;
    }
    /// QueryInterface into another ComPtr.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        if (!out) return E_POINTER;
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

private:
    T* m_p = nullptr;
};

/// Owns one BSTR (frees it with SysFreeString).
class BStr {
public:
    BStr() = default;
    explicit BStr(std::u16string_view text) : m_s(SysAllocString(text)) {}
    BStr(const BStr& other)
        : m_s(other.m_s ? SysAllocStringLen(other.m_s, SysStringLen(other.m_s)) : nullptr) {}
    BStr(BStr&& other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}
    BStr& operator=(BStr other) noexcept {
        std::swap(m_s, other.m_s);
        return *this;
    }
    ~BStr() { SysFreeString(m_s); }

    /// Adopts a BSTR the caller owns.
    static BStr Attach(BSTR s) {
        BStr r;
        r.m_s = s;
        return r;
    }
    BSTR Detach() { return std::exchange(m_s, nullptr); }
    BSTR Get() const { return m_s; }
    /// Frees the current string and returns the slot for an out parameter.
    BSTR* Receive() {
        SysFreeString(std::exchange(m_s, nullptr));
        return &m_s;
    }
    UINT Length() const { return SysStringLen(m_s); }
    std::u16string_view View() const {
        return m_s ? std::u16string_view(m_s, Length()) : std::u16string_view();
    }
    std::u16string ToString() const { return std::u16string(View()); }

private:
    BSTR m_s = nullptr;
};

/// The text of a BSTR (empty for null), embedded zeros kept.
inline std::u16string_view BstrView(BSTR s) {
    return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view();
}

// ---------------------------------------------------------------------------------------------------------
// Implementing objects

/// IUnknown for an object that implements interface I (IDispatch, IClassFactory, ...): an atomic reference
/// count starting at 1 for the creator, and QueryInterface answering IID_IUnknown and the given IIDs.
/// The object deletes itself when the count reaches zero; create it with new and hand out the first
/// reference.
template <class I>
class ComObjectBase : public I {
public:
    explicit ComObjectBase(std::vector<IID> iids) : m_iids(std::move(iids)) {}
    ComObjectBase(const ComObjectBase&) = delete;
    ComObjectBase& operator=(const ComObjectBase&) = delete;
    virtual ~ComObjectBase() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        bool known = IsEqualGUID(riid, IID_IUnknown);
        for (const IID& iid : m_iids) known = known || IsEqualGUID(riid, iid);
        if (!known) return E_NOINTERFACE;
        *object = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            OnFinalRelease();
            delete this;
        }
        return left;
    }

protected:
    /// Called once just before the object is deleted.
    virtual void OnFinalRelease() {}

private:
    std::atomic<ULONG> m_refs{1};
    std::vector<IID> m_iids;
};

/// Kind of a dispatch member; a property may have a PropertyGet and a PropertyPut entry with the same id.
enum class DispatchKind { Method, PropertyGet, PropertyPut };

/// Body of a dispatch member. `args` holds the converted arguments in COM order (read them with ArgLong and
/// friends, by declared position); `result` starts VT_EMPTY and is what the caller gets (a long result is
/// VT_I4, a string VT_BSTR owned by the caller). Return S_OK or a failure HRESULT.
using DispatchHandler = std::function<HRESULT(const DISPPARAMS& args, VARIANT& result)>;

/// One member of a dispatch surface. Parameter types in declared order: VT_I4, VT_BOOL, VT_BSTR,
/// VT_DISPATCH, VT_UNKNOWN, VT_VARIANT (taken as it is), VT_BYREF|VT_I4, VT_BYREF|VT_BSTR.
/// A PropertyPut member declares the assigned value as its last parameter.
struct DispatchEntry {
    std::u16string name;
    DISPID id;
    DispatchKind kind;
    std::vector<VARTYPE> params;
    DispatchHandler handler;
};

/// The members of one dispatch surface, with GetIDsOfNames and Invoke as IDispatch defines them.
/// Immutable after construction; safe to use from any thread.
class DispatchTable {
public:
    DispatchTable() = default;
    explicit DispatchTable(std::vector<DispatchEntry> entries);

    /// names[0] is the member (letter case ignored); every further name (a parameter name) is unknown.
    /// Every slot of ids is filled; unknown names get DISPID_UNKNOWN and the answer is DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) const;
    /// Checks id, flags and argument count, converts the arguments, and runs the handler. Errors:
    /// DISP_E_MEMBERNOTFOUND (unknown id or kind not matching flags), DISP_E_BADPARAMCOUNT,
    /// DISP_E_NONAMEDARGS, DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with *argErr = index into rgvarg,
    /// DISP_E_EXCEPTION (an exception in the handler; excepInfo filled). No exception leaves Invoke.
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) const;

    /// The dispatch id of a member name (letter case ignored), or DISPID_UNKNOWN.
    DISPID FindId(std::u16string_view name) const;

private:
    std::vector<DispatchEntry> m_entries;
};

/// An IDispatch object served by a DispatchTable; derived classes fill the table in their constructor.
/// GetTypeInfoCount answers 0 and GetTypeInfo E_NOTIMPL unless overridden.
class DispatchObject : public ComObjectBase<IDispatch> {
public:
    /// `extraIids`: further interface ids answered with this IDispatch (the class's own dispatch interface).
    explicit DispatchObject(std::initializer_list<IID> extraIids = {});

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    void SetDispatchTable(std::vector<DispatchEntry> entries) { m_table = DispatchTable(std::move(entries)); }

private:
    DispatchTable m_table;
};

// Argument accessors for handlers; i is the position in declared order. They assume the types the entry
// declared (DispatchTable has converted them); a wrong type or position gives 0 / null.
LONG ArgLong(const DISPPARAMS& args, UINT i);
bool ArgBool(const DISPPARAMS& args, UINT i);
/// The string (owned by the call, valid during the handler); may be null for an empty string.
BSTR ArgBstr(const DISPPARAMS& args, UINT i);
std::u16string_view ArgText(const DISPPARAMS& args, UINT i);
IDispatch* ArgDispatch(const DISPPARAMS& args, UINT i);
/// Pointer to the caller's variable of a by-reference argument; writes land there.
LONG* ArgLongRef(const DISPPARAMS& args, UINT i);
/// Pointer to the caller's BSTR of a by-reference argument; free the old string before storing a new one.
BSTR* ArgBstrRef(const DISPPARAMS& args, UINT i);

// ---------------------------------------------------------------------------------------------------------
// Calling other objects

/// The dispatch id of `name` on target (GetIDsOfNames, IID_NULL, the given locale).
HRESULT GetDispId(IDispatch* target, std::u16string_view name, DISPID* id, LCID lcid = LOCALE_SYSTEM_DEFAULT);

/// Calls a method by dispatch id with the arguments in declared order: CallDispatch (platform/DispatchCall.h)
/// as DispatchKind::Method. The arguments stay the caller's; `result` (optional) receives the return value.
HRESULT InvokeMethod(IDispatch* target, DISPID id, std::span<const VARIANT> args, VARIANT* result = nullptr);
inline HRESULT InvokeMethod(IDispatch* target, DISPID id, std::initializer_list<VARIANT> args,
                            VARIANT* result = nullptr) {
    return InvokeMethod(target, id, std::span<const VARIANT>(args.begin(), args.size()), result);
}

}  // namespace platform
