// Calling the members of another object's dispatch surface: by dispatch id or by name, as a method, a
// property get or a property put. The one caller every client of a dispatch surface uses.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/Com.h"

namespace platform {

/// Calls member `id` of target as `kind`, with the arguments in declared order (reversed here into COM
/// order). A property put passes its last argument as the assigned value (the named DISPID_PROPERTYPUT
/// argument). The arguments stay the caller's: strings are not copied and by-reference arguments let the
/// callee write the caller's variables. `result` (optional) receives the value; the callee's exception
/// information is dropped. Answers the callee's HRESULT, E_POINTER for a null target, E_OUTOFMEMORY.
HRESULT CallDispatch(IDispatch* target, DISPID id, DispatchKind kind, std::span<const VARIANT> args,
                     VARIANT* result = nullptr);
inline HRESULT CallDispatch(IDispatch* target, DISPID id, DispatchKind kind,
                            std::initializer_list<VARIANT> args, VARIANT* result = nullptr) {
    return CallDispatch(target, id, kind, std::span<const VARIANT>(args.begin(), args.size()), result);
}

/// The same by member name: the id comes from GetDispId (LOCALE_SYSTEM_DEFAULT) and its failure is the
/// answer.
HRESULT CallDispatch(IDispatch* target, std::u16string_view name, DispatchKind kind,
                     std::span<const VARIANT> args, VARIANT* result = nullptr);
inline HRESULT CallDispatch(IDispatch* target, std::u16string_view name, DispatchKind kind,
                            std::initializer_list<VARIANT> args, VARIANT* result = nullptr) {
    return CallDispatch(target, name, kind, std::span<const VARIANT>(args.begin(), args.size()), result);
}

/// Passes on arguments already in COM order (a DISPPARAMS another caller handed over) as they are; any
/// named arguments in `args` are ignored (a property put names its value itself).
HRESULT CallDispatchParams(IDispatch* target, DISPID id, DispatchKind kind, const DISPPARAMS& args,
                           VARIANT* result = nullptr);

}  // namespace platform
