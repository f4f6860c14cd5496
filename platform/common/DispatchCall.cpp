// Calls into other objects' dispatch surfaces.
#include "platform/DispatchCall.h"

#include <new>
#include <string>
#include <vector>

namespace platform {

namespace {

// Calls members of other objects through IDispatch, by id or by name. A name is first resolved by
// GetDispId, then CallDispatch reverses the arguments into COM order and CallDispatchParams adds
// the flags and named argument before Invoke. The argument copies are shallow and are never
// cleared here, so the caller keeps ownership throughout.
WORD FlagsOf(DispatchKind kind) {
    switch (kind) {
        case DispatchKind::PropertyGet:
            return DISPATCH_PROPERTYGET;
        case DispatchKind::PropertyPut:
            return DISPATCH_PROPERTYPUT;
        case DispatchKind::Method:
            break;
    }
    return DISPATCH_METHOD;
}

}  // namespace

HRESULT GetDispId(IDispatch* target, std::u16string_view name, DISPID* id, LCID lcid) {
    if (!target || !id) return E_POINTER;
    *id = DISPID_UNKNOWN;
    try {
        std::u16string buffer(name);  // zero-terminated and writable, as LPOLESTR wants
        LPOLESTR names[1] = {buffer.data()};
        return target->GetIDsOfNames(IID_NULL, names, 1, lcid, id);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CallDispatchParams(IDispatch* target, DISPID id, DispatchKind kind, const DISPPARAMS& args,
                           VARIANT* result) {
    if (!target) return E_POINTER;
    DISPPARAMS params = args;  // by-reference arguments keep pointing at the caller's variables
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = kind == DispatchKind::PropertyPut;
    // A property put must name its new value with DISPID_PROPERTYPUT. The one named id belongs to
    // rgvarg[0], which is the last declared argument. Any named arguments in args are replaced.
    params.rgdispidNamedArgs = put ? &named : nullptr;
    params.cNamedArgs = put ? 1u : 0u;
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr =
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, FlagsOf(kind), &params, result, &excep, &argErr);
    // The callee hands over these strings when it reports an exception, so they must be freed
    // here. Null ones are ignored, and the caller learns only the HRESULT.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return hr;
}

HRESULT CallDispatch(IDispatch* target, DISPID id, DispatchKind kind, std::span<const VARIANT> args,
                     VARIANT* result) {
    if (!target) return E_POINTER;
    try {
        // Shallow copies in COM order: strings stay the caller's and references keep pointing at its
        // variables.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // Arguments (a, b, c) arrive as c, b, a. The vector must live until Invoke returns, since
        // params only points into it.
        const DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                                static_cast<UINT>(reversed.size()), 0};
        return CallDispatchParams(target, id, kind, params, result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CallDispatch(IDispatch* target, std::u16string_view name, DispatchKind kind,
                     std::span<const VARIANT> args, VARIANT* result) {
    DISPID id = DISPID_UNKNOWN;
    // On failure nothing is invoked and result is left unwritten.
    const HRESULT hr = GetDispId(target, name, &id);
    if (FAILED(hr)) return hr;
    return CallDispatch(target, id, kind, args, result);
}

HRESULT InvokeMethod(IDispatch* target, DISPID id, std::span<const VARIANT> args, VARIANT* result) {
    return CallDispatch(target, id, DispatchKind::Method, args, result);
}

}  // namespace platform
