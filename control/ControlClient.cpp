// Calling a Control Object from C++.
#include "control/ControlClient.h"

#include <algorithm>

#include "platform/ComServer.h"
#include "platform/DispatchCall.h"
#include "platform/MessageLoop.h"
#include "platform/Thread.h"

namespace control {

// Lets C++ code use an automation object by member name and collect the events it sends back. A
// CControlClient creates its object once, here; the typed calls wrap their values in VARIANTs, go
// through Invoke and unpack the result, with the HRESULT reported beside it. CEventRecorder works
// in the other direction: handed to SetEventSink, it is called by event name and stores what
// arrives. Its list has no lock, so PumpUntil and the readers belong on the thread that receives
// the events.
CControlClient::CControlClient(const platform::CLSID& clsid) {
    m_created = platform::CoCreateInstance(clsid, nullptr, platform::IID_IDispatch,
                                           reinterpret_cast<void**>(m_object.ReleaseAndGetAddressOf()));
    // Kept now so that CreationError can build its text at any later time without asking for the
    // last error again.
    if (platform::FAILED(m_created)) m_creationDetail = platform::LastCreationError();
}

std::string CControlClient::CreationError() const {
    if (platform::SUCCEEDED(m_created)) return {};
    std::string text = platform::ComErrorText(m_created);
    if (!m_creationDetail.empty()) text += " (" + m_creationDetail + ")";
    return text;
}

platform::HRESULT CControlClient::Invoke(const char16_t* name, platform::DispatchKind kind,
                                         std::vector<platform::VARIANT> args, platform::VARIANT* result) {
    // A client whose creation failed can still be called: each member then gives E_POINTER and its
    // fallback value.
    if (!m_object) return platform::E_POINTER;
    return platform::CallDispatch(m_object.Get(), name, kind, args, result);
}

long CControlClient::Call(const char16_t* name, std::vector<platform::VARIANT> args, platform::HRESULT* hr) {
    platform::VARIANT result;
    platform::VariantInit(&result);
    const platform::HRESULT rc = Invoke(name, platform::DispatchKind::Method, std::move(args), &result);
    if (hr) *hr = rc;
    // -1 stands for a refused call as well as for a result that does not convert to a long. hr
    // reports the call alone, so pass it where -1 could be a real answer.
    long value = -1;
    if (platform::SUCCEEDED(rc) && platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
        value = result.lVal;
    platform::VariantClear(&result);
    return value;
}

long CControlClient::GetNumber(const char16_t* name, platform::HRESULT* hr) {
    platform::VARIANT result;
    platform::VariantInit(&result);
    const platform::HRESULT rc = Invoke(name, platform::DispatchKind::PropertyGet, {}, &result);
    if (hr) *hr = rc;
    long value = -1;
    if (platform::SUCCEEDED(rc) && platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
        value = result.lVal;
    // Runs on the failure paths too; VariantInit above makes this valid even when the call never
    // wrote a result.
    platform::VariantClear(&result);
    return value;
}

bool CControlClient::GetBool(const char16_t* name, platform::HRESULT* hr) {
    platform::HRESULT rc = platform::S_OK;
    const long value = GetNumber(name, &rc);
    if (hr) *hr = rc;
    // GetNumber gives -1 for a failed call, which is nonzero, so without the status test a failed
    // read would come back as true.
    return platform::SUCCEEDED(rc) && value != 0;
}

std::u16string CControlClient::GetString(const char16_t* name, platform::HRESULT* hr) {
    platform::VARIANT result;
    platform::VariantInit(&result);
    const platform::HRESULT rc = Invoke(name, platform::DispatchKind::PropertyGet, {}, &result);
    if (hr) *hr = rc;
    std::u16string text;
    // Nothing is converted here: a result that is not a string gives empty text. The characters
    // are copied before VariantClear frees the BSTR.
    if (platform::SUCCEEDED(rc) && result.vt == platform::VT_BSTR) text = std::u16string(platform::BstrView(result.bstrVal));
    platform::VariantClear(&result);
    return text;
}

platform::HRESULT CControlClient::SetNumber(const char16_t* name, long value) {
    return Invoke(name, platform::DispatchKind::PropertyPut, {platform::MakeVariantLong(static_cast<platform::LONG>(value))},
                  nullptr);
}

platform::HRESULT CControlClient::SetBool(const char16_t* name, bool value) {
    return Invoke(name, platform::DispatchKind::PropertyPut, {platform::MakeVariantBool(value)}, nullptr);
}

platform::HRESULT CControlClient::SetEventSink(platform::IDispatch* sink) {
    platform::VARIANT result;
    platform::VariantInit(&result);
    const platform::HRESULT hr = Invoke(u"SetEventSink", platform::DispatchKind::Method, {platform::MakeVariantDispatch(sink)}, &result);
    platform::VariantClear(&result);
    return hr;
}

platform::ComPtr<CEventRecorder> CEventRecorder::Create() {
    return platform::ComPtr<CEventRecorder>::Attach(new CEventRecorder());
}

CEventRecorder::CEventRecorder() {
    constexpr platform::VARTYPE kLong = platform::VT_I4;
    constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
    constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
    const struct {
        const char16_t* name;
        std::vector<platform::VARTYPE> params;
    } kEvents[] = {
        {u"StatusUpdateEvent", {kLong}},
        {u"ErrorEvent", {kLong, kLong, kLong, kLongRef}},
        {u"OutputCompleteEvent", {kLong}},
        {u"DirectIOEvent", {kLong, kLongRef, kBstrRef}},
    };
    std::vector<platform::DispatchEntry> entries;
    // Ids follow the table order, from 1 for StatusUpdateEvent to 4 for DirectIOEvent.
    platform::DISPID id = 1;
    for (const auto& e : kEvents) {
        // The handler captures copies of the name and types because kEvents is gone once the
        // constructor returns, long before an event arrives.
        const std::u16string name = e.name;
        const std::vector<platform::VARTYPE> params = e.params;
        entries.push_back(platform::DispatchEntry{
            e.name, id++, platform::DispatchKind::Method, e.params,
            [this, name, params](const platform::DISPPARAMS& args, platform::VARIANT&) {
                ControlEvent event{name, {}};
                for (platform::UINT i = 0; i < params.size(); ++i) {
                    if (params[i] == kLong) event.numbers.push_back(platform::ArgLong(args, i));
                    if (params[i] == kLongRef) {
                        platform::LONG* ref = platform::ArgLongRef(args, i);
                        event.numbers.push_back(ref ? *ref : 0);
                        // The value is recorded before it is replaced. If the proposed response is
                        // 12 and the configured one 11, the event keeps 12 and the caller's
                        // variable becomes 11.
                        if (ref && name == u"ErrorEvent" && m_errorResponse)
                            *ref = static_cast<platform::LONG>(*m_errorResponse);
                    }
                }
                m_events.push_back(std::move(event));
                return platform::S_OK;
            }});
    }
    SetDispatchTable(std::move(entries));
}

std::vector<ControlEvent> CEventRecorder::Events() const {
    return m_events;
}

std::size_t CEventRecorder::Count() const {
    return m_events.size();
}

// The count is tested before the clock, so events already recorded succeed even with 0
// milliseconds. Each round asks for at most 10 ms of pumping: with 25 ms left it passes 10, not
// 25.
bool CEventRecorder::PumpUntil(std::size_t count, platform::DWORD milliseconds) {
    const std::uint64_t deadline = platform::GetTickCount64() + milliseconds;
    for (;;) {
        if (m_events.size() >= count) return true;
        const std::uint64_t now = platform::GetTickCount64();
        if (now >= deadline) return false;
        platform::PumpMessages(static_cast<platform::DWORD>(std::min<std::uint64_t>(deadline - now, 10)));
    }
}

}  // namespace control
