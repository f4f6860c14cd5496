// Dispatch surfaces described by one table per class: a row names a member once and points at the C++
// operation that carries it out; parameter and result types come from that operation's signature.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Com.h"

namespace host {

/// How one C++ parameter type travels in a dispatch call.
template <class T>
struct DispatchParam;

template <>
struct DispatchParam<long> {
    static constexpr platform::VARTYPE kType = platform::VT_I4;
    static long Read(const platform::DISPPARAMS& args, platform::UINT i) { return platform::ArgLong(args, i); }
};
template <>
struct DispatchParam<bool> {
    static constexpr platform::VARTYPE kType = platform::VT_BOOL;
    static bool Read(const platform::DISPPARAMS& args, platform::UINT i) { return platform::ArgBool(args, i); }
};
/// A string argument: a copy of the caller's BSTR (embedded zeros kept).
template <>
struct DispatchParam<const std::u16string&> {
    static constexpr platform::VARTYPE kType = platform::VT_BSTR;
    static std::u16string Read(const platform::DISPPARAMS& args, platform::UINT i) {
        return std::u16string(platform::ArgText(args, i));
    }
};
template <>
struct DispatchParam<std::u16string_view> {
    static constexpr platform::VARTYPE kType = platform::VT_BSTR;
    static std::u16string_view Read(const platform::DISPPARAMS& args, platform::UINT i) {
        return platform::ArgText(args, i);
    }
};
template <>
struct DispatchParam<platform::IDispatch*> {
    static constexpr platform::VARTYPE kType = platform::VT_DISPATCH;
    static platform::IDispatch* Read(const platform::DISPPARAMS& args, platform::UINT i) {
        return platform::ArgDispatch(args, i);
    }
};
/// A long by reference: the operation writes the caller's variable directly.
template <>
struct DispatchParam<long*> {
    static constexpr platform::VARTYPE kType = platform::VT_BYREF | platform::VT_I4;
    // The caller's variable is a 32-bit LONG; the operation's long is wider, so it works on a copy that is
    // written back after the call.
    struct Slot {
        platform::LONG* target;
        long value;
        long* Get() { return target ? &value : nullptr; }
        void WriteBack() {
            if (target && *target != value) *target = static_cast<platform::LONG>(value);
        }
    };
    static Slot Read(const platform::DISPPARAMS& args, platform::UINT i) {
        platform::LONG* target = platform::ArgLongRef(args, i);
        return Slot{target, target ? *target : 0};
    }
};
/// A string by reference: the operation gets a copy of the caller's text; what it leaves there replaces the
/// caller's BSTR after the call (the old one freed).
template <class StringRef>
struct BstrRefParam {
    static constexpr platform::VARTYPE kType = platform::VT_BYREF | platform::VT_BSTR;
    struct Slot {
        platform::BSTR* target;
        std::u16string value;
        bool WriteBack() {
            if (!target || platform::BstrView(*target) == value) return true;
            return platform::SysReAllocStringLen(target, value.data(), static_cast<platform::UINT>(value.size())) !=
                   platform::FALSE_;
        }
    };
    static Slot Read(const platform::DISPPARAMS& args, platform::UINT i) {
        platform::BSTR* target = platform::ArgBstrRef(args, i);
        return Slot{target, target ? std::u16string(platform::BstrView(*target)) : std::u16string()};
    }
};
template <>
struct DispatchParam<std::u16string*> : BstrRefParam<std::u16string*> {};
template <>
struct DispatchParam<std::u16string&> : BstrRefParam<std::u16string&> {};

namespace detail {

template <class Param, class Slot>
decltype(auto) Argument(Slot& slot) {
    if constexpr (std::is_same_v<Param, std::u16string*>) {
        return slot.target ? &slot.value : static_cast<std::u16string*>(nullptr);
    } else if constexpr (std::is_same_v<Param, std::u16string&>) {
        return (slot.value);
    } else if constexpr (std::is_same_v<Param, long*>) {
        return slot.Get();
    } else {
        return (slot);
    }
}

template <class Slot>
bool WriteBack(Slot& slot) {
    if constexpr (requires { slot.WriteBack(); }) {
        using R = decltype(slot.WriteBack());
        if constexpr (std::is_same_v<R, bool>) {
            return slot.WriteBack();
        } else {
            slot.WriteBack();
            return true;
        }
    } else {
        return true;
    }
}

template <class R>
platform::HRESULT StoreResult(R&& value, platform::VARIANT& result) {
    using T = std::decay_t<R>;
    if constexpr (std::is_same_v<T, long>) {
        result.vt = platform::VT_I4;
        result.lVal = static_cast<platform::LONG>(value);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        // A new BSTR of the same length as the text.
        platform::BSTR copy = platform::SysAllocStringLen(value.data(), static_cast<platform::UINT>(value.size()));
        if (!copy) return platform::E_OUTOFMEMORY;
        result.vt = platform::VT_BSTR;
        result.bstrVal = copy;
    } else {
        static_assert(sizeof(T) == 0, "unsupported dispatch result type");
    }
    return platform::S_OK;
}

template <class T>
struct MemberTraits;
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...)> {
    using Result = R;
    using Class = C;
    using Params = std::tuple<A...>;
};

}  // namespace detail

/// One member of a dispatch surface of the automation class `Host`. The dispatch id is the row's position
/// in its table plus one.
template <class Host>
struct DispatchRow {
    const char16_t* name;
    std::vector<platform::VARTYPE> params;
    platform::DispatchKind kind;
    platform::HRESULT (*call)(Host& self, const platform::DISPPARAMS& args, platform::VARIANT& result);
};

/// The row of a member carried out by `Method`, an operation of the automation class itself or of the
/// object it contains (Host::Target, reached by Host::GetTarget()).
template <class Host, auto Method>
DispatchRow<Host> Row(const char16_t* name) {
    using Traits = detail::MemberTraits<decltype(Method)>;
    return [name]<class... A>(std::tuple<A...>*) {
        return DispatchRow<Host>{
            name,
            {DispatchParam<A>::kType...},
            platform::DispatchKind::Method,
            [](Host& self, const platform::DISPPARAMS& args, platform::VARIANT& result) -> platform::HRESULT {
                auto& object = [&]() -> typename Traits::Class& {
                    if constexpr (std::is_base_of_v<typename Traits::Class, Host>) {
                        return self;
                    } else {
                        return self.GetTarget();
                    }
                }();
                auto slots = [&]<std::size_t... I>(std::index_sequence<I...>) {
                    return std::tuple<decltype(DispatchParam<A>::Read(args, 0))...>{
                        DispatchParam<A>::Read(args, static_cast<platform::UINT>(I))...};
                }(std::index_sequence_for<A...>{});
                platform::HRESULT hr = platform::S_OK;
                std::apply(
                    [&](auto&... slot) {
                        if constexpr (std::is_void_v<typename Traits::Result>) {
                            (object.*Method)(detail::Argument<A>(slot)...);
                        } else {
                            hr = detail::StoreResult((object.*Method)(detail::Argument<A>(slot)...), result);
                        }
                        const bool written = (detail::WriteBack(slot) && ...);
                        if (!written && platform::SUCCEEDED(hr)) hr = platform::E_OUTOFMEMORY;
                    },
                    slots);
                return hr;
            }};
    }(static_cast<typename Traits::Params*>(nullptr));
}

/// The platform's dispatch entries of a table for one object (ids 1, 2, 3, ... in the table's order).
template <class Host>
std::vector<platform::DispatchEntry> BindRows(const std::vector<DispatchRow<Host>>& rows, Host& self) {
    std::vector<platform::DispatchEntry> entries;
    entries.reserve(rows.size());
    platform::DISPID id = 1;
    for (const DispatchRow<Host>& row : rows) {
        auto call = row.call;
        entries.push_back(platform::DispatchEntry{
            row.name, id++, row.kind, row.params,
            [call, &self](const platform::DISPPARAMS& args, platform::VARIANT& result) {
                return call(self, args, result);
            }});
    }
    return entries;
}

}  // namespace host
