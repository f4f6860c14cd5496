// Dispatch surfaces served from a table of members.
#include <new>
#include <string>

#include "platform/Com.h"
#include "platform/Text.h"

namespace platform {

namespace {

// A put flag decides alone, whatever other flags are set. Without one, a caller may combine
// DISPATCH_METHOD and DISPATCH_PROPERTYGET and match either a method or a getter.
bool KindMatches(DispatchKind kind, WORD flags) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return kind == DispatchKind::PropertyPut;
    if (kind == DispatchKind::Method) return (flags & DISPATCH_METHOD) != 0;
    if (kind == DispatchKind::PropertyGet) return (flags & DISPATCH_PROPERTYGET) != 0;
    return false;
}

// Converts one argument to the declared type into `out` (owned by the call).
HRESULT ConvertArgument(const VARIANT& in, VARTYPE want, VARIANT& out) {
    // By-reference parameters are not converted: the handler writes through the pointer, so the
    // storage behind it must already have the declared type.
    if (want & VT_BYREF) {
        if (in.vt == want) {
            if (!in.byref) return E_INVALIDARG;
            out = in;  // the caller's pointer, not a copy of its value
            return S_OK;
        }
        // A reference to a variant that holds the declared type: point straight at its value.
        if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal && in.pvarVal->vt == (want & VT_TYPEMASK)) {
            out.vt = want;
            // The members of the VARIANT union share one address, so this pointer serves whichever
            // type want names. For VT_BYREF | VT_I4, a handler writing through plVal changes the
            // lVal of the caller's variant.
            out.byref = &in.pvarVal->llVal;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (want == VT_VARIANT) return VariantCopy(&out, &in);
    return VariantChangeType(&out, &in, 0, want);
}

// Takes i in declared order although rgvarg is reversed: with 3 arguments, i = 0 reads rgvarg[2].
// Null for an index out of range lets the Arg readers below fall back to their defaults.
const VARIANT* ArgAt(const DISPPARAMS& args, UINT i) {
    if (!args.rgvarg || i >= args.cArgs) return nullptr;
    return &args.rgvarg[args.cArgs - 1 - i];
}

// Overwrites the old contents without freeing them. The new description string passes to the
// caller.
void FillException(EXCEPINFO* info, HRESULT code, std::u16string_view text) {
    if (!info) return;
    *info = EXCEPINFO{};
    info->bstrDescription = SysAllocString(text);
    info->scode = code;
}

}  // namespace

DispatchTable::DispatchTable(std::vector<DispatchEntry> entries) : m_entries(std::move(entries)) {}

// The first entry with the name wins, ignoring case. A getter and a setter can share an id,
// because Invoke also compares the kind.
DISPID DispatchTable::FindId(std::u16string_view name) const {
    for (const DispatchEntry& e : m_entries) {
        if (EqualsNoCase(e.name, name)) return e.id;
    }
    return DISPID_UNKNOWN;
}

HRESULT DispatchTable::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                     DISPID* ids) const {
    if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // Only the member name is known; parameter names (i > 0) are not offered.
        ids[i] = (i == 0 && names[i]) ? FindId(std::u16string_view(names[i])) : DISPID_UNKNOWN;
        // The loop goes on after an unknown name, so the remaining ids are still filled in.
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Finds the member by id and kind, converts the arguments into temporaries, runs the handler and
// then clears the temporaries. The early returns above the conversion leave result untouched.
HRESULT DispatchTable::Invoke(DISPID id, REFIID riid, LCID /*lcid*/, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) const {
    if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DispatchEntry* entry = nullptr;
    for (const DispatchEntry& e : m_entries) {
        if (e.id == id && KindMatches(e.kind, flags)) {
            entry = &e;
            break;
        }
    }
    if (!entry) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    if (params->cNamedArgs > 0) {
        // The one named argument accepted is the value of a property put. A put that passes its
        // value unnamed gets through as well.
        const bool putValue = entry->kind == DispatchKind::PropertyPut && params->cNamedArgs == 1 &&
                              params->rgdispidNamedArgs && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!putValue) return DISP_E_NONAMEDARGS;
    }
    // The count must match exactly; there are no optional or default arguments.
    if (params->cArgs != entry->params.size()) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;

    const UINT count = params->cArgs;
    std::vector<VARIANT> converted;
    VARIANT scratch;
    VariantInit(&scratch);
    // The handler gets a variant to write to even when the caller wants no result.
    VARIANT& out = result ? *result : scratch;
    VariantInit(&out);
    HRESULT hr = S_OK;
    try {
        converted.resize(count);
        // All elements are initialised before the first conversion, so the cleanup loop can clear
        // them even if a conversion stops halfway.
        for (VARIANT& v : converted) VariantInit(&v);
        for (UINT p = 0; p < count && SUCCEEDED(hr); ++p) {  // declared order; rgvarg is reversed
            // Storing at k keeps the reversed order ArgAt expects: with 3 arguments, p = 0
            // converts rgvarg[2] into converted[2].
            const UINT k = count - 1 - p;
            hr = ConvertArgument(params->rgvarg[k], entry->params[p], converted[k]);
            // Reports the position in rgvarg, not the declared position.
            if (FAILED(hr) && argErr) *argErr = k;
        }
        if (SUCCEEDED(hr)) {
            // The name of a put value is dropped here; the handler reads it by position as the
            // last declared parameter.
            const DISPPARAMS args{converted.data(), nullptr, count, 0};
            hr = entry->handler ? entry->handler(args, out) : E_NOTIMPL;
        }
    } catch (const std::bad_alloc&) {
        // Exceptions end here as result codes, so none from a conversion or handler crosses the
        // COM call.
        hr = E_OUTOFMEMORY;
    } catch (...) {
        FillException(excepInfo, E_FAIL, u"Unexpected failure in " + entry->name);
        hr = DISP_E_EXCEPTION;
    }
    for (VARIANT& v : converted) VariantClear(&v);
    // A failed call hands back an empty result, even if the handler had already written one.
    if (FAILED(hr) || !result) VariantClear(&out);
    return hr;
}

// The base needs the complete interface list before this constructor's body runs, so a lambda
// builds it in the initialiser, with IDispatch first.
DispatchObject::DispatchObject(std::initializer_list<IID> extraIids)
    : ComObjectBase<IDispatch>([&] {
          std::vector<IID> iids{IID_IDispatch};
          iids.insert(iids.end(), extraIids.begin(), extraIids.end());
          return iids;
      }()) {}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    return m_table.GetIDsOfNames(riid, names, count, lcid, ids);
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    return m_table.Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
}

// A missing argument or another type reads as 0, which the handler cannot tell from a real 0. A
// VT_BOOL gives its raw value, so VARIANT_TRUE reads as -1, not 1.
LONG ArgLong(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    if (!v) return 0;
    if (v->vt == VT_I4) return v->lVal;
    if (v->vt == VT_I2) return v->iVal;
    if (v->vt == VT_BOOL) return v->boolVal;
    return 0;
}

bool ArgBool(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    if (!v) return false;
    if (v->vt == VT_BOOL) return v->boolVal != VARIANT_FALSE;
    return ArgLong(args, i) != 0;
}

// The string is borrowed: Invoke clears the converted arguments after the handler returns, so a
// handler that keeps the text must copy it.
BSTR ArgBstr(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    return (v && v->vt == VT_BSTR) ? v->bstrVal : nullptr;
}

std::u16string_view ArgText(const DISPPARAMS& args, UINT i) {
    return BstrView(ArgBstr(args, i));
}

// No reference is added; a handler that stores the object must call AddRef itself.
IDispatch* ArgDispatch(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    return (v && v->vt == VT_DISPATCH) ? v->pdispVal : nullptr;
}

LONG* ArgLongRef(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    return (v && v->vt == (VT_BYREF | VT_I4)) ? v->plVal : nullptr;
}

// Points at the caller's own BSTR. Replacing it means freeing the old string, as SysReAllocString
// does.
BSTR* ArgBstrRef(const DISPPARAMS& args, UINT i) {
    const VARIANT* v = ArgAt(args, i);
    return (v && v->vt == (VT_BYREF | VT_BSTR)) ? v->pbstrVal : nullptr;
}

}  // namespace platform
