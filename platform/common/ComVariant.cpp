// VARIANT life cycle and the conversions among the automation types the system passes.
#include <limits>

#include "platform/Com.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Checks, copies, frees and converts VARIANT values. The main path is VariantChangeType: it
// refuses unknown type tags, turns a reference into a by-value view, lets Convert choose the
// routine for the target type, and builds the answer in a separate result. Only then is dest
// cleared and overwritten, so a failed conversion leaves dest as it was and dest may be the same
// variable as src. VariantCopy follows the same order. Both release the old content of dest
// through VariantClear, so dest must already hold a valid VARIANT, at least one set up by
// VariantInit.
bool IsKnownBase(VARTYPE base, bool byref) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
            return !byref;
        case VT_I2:
        case VT_I4:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
            return true;
        // A VARIANT nested by value is refused, so this base passes only with VT_BYREF. VT_EMPTY
        // and VT_NULL are the reverse: they carry no data a reference could point to.
        case VT_VARIANT:
            return byref;
        default:
            return false;
    }
}

// Any bit outside VT_BYREF and the type mask makes the tag unknown. For example 0x2003 fails at
// once, while 0x4003 splits into base 3 (VT_I4) with byref true and passes.
bool IsKnown(VARTYPE vt) {
    if ((vt & ~(VT_BYREF | VT_TYPEMASK)) != 0) return false;
    return IsKnownBase(static_cast<VARTYPE>(vt & VT_TYPEMASK), (vt & VT_BYREF) != 0);
}

VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

// Whole-text decimal integer: optional sign and at least one digit, blanks around allowed.
HRESULT ParseInteger(std::u16string_view text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Catches blank text and a lone sign. A null BSTR arrives as an empty view and so is a type
    // mismatch, while VT_EMPTY converts to 0 in IntegerOf.
    if (text.empty()) return DISP_E_TYPEMISMATCH;
    std::int64_t value = 0;
    bool overflow = false;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return DISP_E_TYPEMISMATCH;
        // After an overflow the loop goes on checking characters without adding them up, so a long
        // run of digits ending in a letter reports a type mismatch and not an overflow.
        if (!overflow) {
            value = value * 10 + (c - u'0');
            // Stopping just past 2^40 keeps the next multiplication by 10 far inside 64 bits, yet
            // the limit lies well above the LONG range, so no valid LONG or SHORT is cut off.
            overflow = value > (std::int64_t{1} << 40);
        }
    }
    // The sign is applied before the range check because the ranges are not symmetric: for VT_I2,
    // "-32768" is accepted while "32768" overflows.
    if (negative) value = -value;
    if (overflow || value < lo || value > hi) return DISP_E_OVERFLOW;
    out = value;
    return S_OK;
}

// Integer value of a by-value source, for the integer and boolean targets.
HRESULT IntegerOf(const VARIANT& s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    switch (s.vt) {
        case VT_EMPTY:
            out = 0;
            return S_OK;
        case VT_I2:
            out = s.iVal;
            break;
        case VT_I4:
            out = s.lVal;
            break;
        case VT_BOOL:
            // VARIANT_TRUE is -1, so a true boolean becomes -1 in an integer target, not 1.
            out = s.boolVal;
            break;
        case VT_BSTR:
            return ParseInteger(BstrView(s.bstrVal), lo, hi, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
    return (out < lo || out > hi) ? DISP_E_OVERFLOW : S_OK;
}

HRESULT ToBool(const VARIANT& s, VARIANT& r) {
    // The two words are tried first, since IntegerOf would refuse them as non-digits. Other text
    // falls through to the number rule, so "0" gives false and "-5" gives true.
    if (s.vt == VT_BSTR) {
        const std::u16string_view text = Trim(BstrView(s.bstrVal));
        if (EqualsNoCase(text, u"True") || EqualsNoCase(text, u"False")) {
            r.vt = VT_BOOL;
            r.boolVal = EqualsNoCase(text, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    std::int64_t value = 0;
    // The bounds are wide enough for every SHORT, LONG and boolean source. Text beyond the 2^40
    // limit of ParseInteger still gives DISP_E_OVERFLOW.
    const HRESULT hr = IntegerOf(s, std::numeric_limits<std::int64_t>::min() / 2,
                                 std::numeric_limits<std::int64_t>::max() / 2, value);
    if (FAILED(hr)) return hr;
    r.vt = VT_BOOL;
    r.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ToBstr(const VARIANT& s, VARIANT& r) {
    std::u16string text;
    switch (s.vt) {
        case VT_EMPTY:
            break;
        case VT_I2:
            text = LongToText(s.iVal);
            break;
        case VT_I4:
            text = LongToText(s.lVal);
            break;
        case VT_BOOL:
            text = s.boolVal ? u"True" : u"False";
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    // The view overload takes the length from the text and returns a non-null BSTR even for the
    // empty text of VT_EMPTY, so null here can only mean that memory ran out.
    BSTR b = SysAllocString(std::u16string_view(text));
    if (!b) return E_OUTOFMEMORY;
    r.vt = VT_BSTR;
    r.bstrVal = b;
    return S_OK;
}

HRESULT ToInterface(const VARIANT& s, VARTYPE vt, VARIANT& r) {
    if (s.vt == VT_EMPTY) {
        r.vt = vt;
        r.punkVal = nullptr;
        return S_OK;
    }
    if (s.vt != VT_DISPATCH && s.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    IUnknown* source = s.vt == VT_DISPATCH ? s.pdispVal : s.punkVal;
    r.vt = vt;
    r.punkVal = nullptr;
    if (!source) return S_OK;
    // Every interface here derives from IUnknown, so the same pointer serves and only needs a
    // reference of its own, which the later VariantClear of the result releases.
    if (vt == VT_UNKNOWN) {
        source->AddRef();
        r.punkVal = source;
        return S_OK;
    }
    void* dispatch = nullptr;
    const HRESULT hr = source->QueryInterface(IID_IDispatch, &dispatch);
    if (FAILED(hr)) {
        // Puts the tag back so that a refused query leaves r empty, as Convert received it. On
        // success the reference given by QueryInterface passes to r, hence no AddRef below.
        r.vt = VT_EMPTY;
        return hr;
    }
    r.pdispVal = static_cast<IDispatch*>(dispatch);
    return S_OK;
}

// Converts a by-value source into r (r starts empty and is owned on success).
HRESULT Convert(const VARIANT& s, VARTYPE vt, VARIANT& r) {
    // This test must come before the switch: it is the only way VT_NULL and VT_ERROR convert, as
    // the switch refuses both for a source of another type.
    if (s.vt == vt) return VariantCopy(&r, &s);
    switch (vt) {
        case VT_EMPTY:
            return S_OK;
        case VT_I2:
        case VT_I4: {
            const bool wide = vt == VT_I4;
            std::int64_t value = 0;
            const HRESULT hr =
                IntegerOf(s, wide ? std::numeric_limits<LONG>::min() : std::numeric_limits<SHORT>::min(),
                          wide ? std::numeric_limits<LONG>::max() : std::numeric_limits<SHORT>::max(), value);
            if (FAILED(hr)) return hr;
            r.vt = vt;
            if (wide) {
                r.lVal = static_cast<LONG>(value);
            } else {
                r.iVal = static_cast<SHORT>(value);
            }
            return S_OK;
        }
        case VT_BOOL:
            return ToBool(s, r);
        case VT_BSTR:
            return ToBstr(s, r);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return ToInterface(s, vt, r);
        case VT_NULL:
        case VT_ERROR:
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_BADVARTYPE;
    }
}

// A non-owning by-value view of the variable a BYREF variant points to.
HRESULT Dereference(const VARIANT& src, VARIANT& view) {
    // The view borrows the string or interface pointer of the referenced variable. It must not be
    // passed to VariantClear, which would free something the variable still owns.
    view = Empty();
    if (!src.byref) return E_INVALIDARG;
    const VARTYPE base = src.vt & VT_TYPEMASK;
    view.vt = base;
    switch (base) {
        case VT_I2:
            view.iVal = *src.piVal;
            break;
        case VT_I4:
            view.lVal = *src.plVal;
            break;
        case VT_BOOL:
            view.boolVal = *src.pboolVal;
            break;
        case VT_ERROR:
            view.scode = *src.pscode;
            break;
        case VT_BSTR:
            view.bstrVal = *src.pbstrVal;
            break;
        case VT_DISPATCH:
            view.pdispVal = *src.ppdispVal;
            break;
        case VT_UNKNOWN:
            view.punkVal = *src.ppunkVal;
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->brecVal.pvRecord = nullptr;
    v->brecVal.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!IsKnown(v->vt)) return DISP_E_BADVARTYPE;
    // The switch looks at the whole tag, VT_BYREF included, so a reference to a BSTR or interface
    // matches no owning case and its target is left untouched.
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (v->punkVal) v->punkVal->Release();
            break;
        default:
            break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!IsKnown(src->vt)) return DISP_E_BADVARTYPE;
    // The new string or reference is obtained before dest is cleared. A failed allocation
    // therefore leaves dest intact, and an object that both variants hold cannot reach a zero
    // count in between.
    VARIANT copy = *src;
    if (copy.vt == VT_BSTR && copy.bstrVal) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsKnown(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT result = Empty();
    HRESULT hr = S_OK;
    if (vt & VT_BYREF) {
        // A reference converts only to the same reference.
        if (!IsKnown(vt)) return DISP_E_BADVARTYPE;
        if (src->vt != vt) return DISP_E_TYPEMISMATCH;
        result = *src;
    } else if (src->vt == (VT_BYREF | VT_VARIANT)) {
        // One level of indirection; a chain of variant references is refused (it could loop).
        const VARIANT* inner = src->pvarVal;
        if (!inner) return E_INVALIDARG;
        if (inner->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
        // This goes one level deeper at most, because a second variant reference was refused
        // above. The inner variant may still be a plain reference such as VT_BYREF | VT_I4, which
        // the nested call dereferences.
        hr = VariantChangeType(&result, inner, 0, vt);
        if (FAILED(hr)) return hr;
    } else {
        VARIANT view = *src;
        if (src->vt & VT_BYREF) {
            hr = Dereference(*src, view);
            if (FAILED(hr)) return hr;
        }
        hr = Convert(view, vt, result);
        if (FAILED(hr)) return hr;
    }
    // When dest is src, this frees the source, so src must not be read from here on. If dest has
    // an unknown type it is kept, and the finished result is freed instead.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

VARIANT MakeVariantLong(LONG value) {
    VARIANT v = Empty();
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT MakeVariantBool(bool value) {
    VARIANT v = Empty();
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Stores the pointer without copying the string. Clearing the returned variant would free the
// caller's BSTR, so it should be dropped without VariantClear.
VARIANT MakeVariantBstr(BSTR value) {
    VARIANT v = Empty();
    v.vt = VT_BSTR;
    v.bstrVal = value;
    return v;
}

// No AddRef is made, so the caller must keep the object alive while the variant is in use and must
// not clear it.
VARIANT MakeVariantDispatch(IDispatch* value) {
    VARIANT v = Empty();
    v.vt = VT_DISPATCH;
    v.pdispVal = value;
    return v;
}

VARIANT MakeVariantLongRef(LONG* value) {
    VARIANT v = Empty();
    v.vt = VT_BYREF | VT_I4;
    v.plVal = value;
    return v;
}

VARIANT MakeVariantBstrRef(BSTR* value) {
    VARIANT v = Empty();
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = value;
    return v;
}

}  // namespace platform
