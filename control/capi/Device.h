// The device handle of the application interface and the calls its functions are made of; every call runs on
// the device's own thread (Call, CallMethod), which owns the Control Object and delivers its events.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Com.h"
#include "platform/Thread.h"
#include "trwpos/trwpos.h"

namespace trwpos_impl {
class CEventSink;
}  // namespace trwpos_impl

struct trwpos_device {
    trwpos_device_class deviceClass = TRWPOS_POSPRINTER;
    platform::HANDLE thread = nullptr;
    platform::DWORD threadId = 0;
    // The rest is the device thread's alone.
    platform::ComPtr<platform::IDispatch> control;
    platform::ComPtr<trwpos_impl::CEventSink> sink;
    std::map<std::u16string, platform::DISPID, std::less<>> ids;
    std::optional<long> ownResult;  ///< a call that never reached the Control Object (unknown member, ...)
    trwpos_event_handler handler = nullptr;
    void* context = nullptr;
};

namespace trwpos_impl {

using platform::VARIANT;

/// A new UTF-8 copy for the application (freed with trwpos_free), or null when out of memory.
char* CopyOut(std::u16string_view text);
/// UTF-8 from the application; null is the empty text.
std::u16string In(const char* text);
/// Records a call that never reached the Control Object (unknown member, wrong arguments, no memory).
long Refused(trwpos_device* device, platform::HRESULT hr);
/// Calls a member of the Control Object by name (its dispatch id looked up once); args in declared order.
platform::HRESULT Dispatch(trwpos_device* device, std::u16string_view name, platform::DispatchKind kind,
                           std::vector<VARIANT> args, VARIANT* result);
/// A method call: its long result, or the refusal.
long Method(trwpos_device* device, std::u16string_view name, std::vector<VARIANT> args);
/// The ResultCode the last call left.
long ResultCode(trwpos_device* device);
/// A property get: OPOS_SUCCESS with the value, or the refusal.
long Get(trwpos_device* device, const char* property, VARIANT& result);
/// A property put: the ResultCode it left, or the refusal.
long Put(trwpos_device* device, std::u16string_view property, VARIANT value);
VARIANT Long(long value);
/// The device and the call on its thread; OPOS_E_ILLEGAL without a device, OPOS_E_FAILURE when the thread is
/// gone.
long Call(trwpos_device* device, const std::function<long()>& body);

/// A method whose arguments are longs and strings, in declared order.
struct Arg {
    bool isText;
    long number;
    std::u16string text;
    Arg(long n) : isText(false), number(n) {}                               // NOLINT: implicit on purpose
    Arg(const char* s) : isText(true), number(0), text(In(s)) {}            // NOLINT
    Arg(std::u16string s) : isText(true), number(0), text(std::move(s)) {}  // NOLINT
};

long CallMethod(trwpos_device* device, const char16_t* name, std::vector<Arg> args);

}  // namespace trwpos_impl
