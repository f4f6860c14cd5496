// The minimal OPOS Control Object: receives the service object's event callbacks and records them.
#include "control/ControlObject.h"

#include <algorithm>
#include <utility>

#include "platform/MessageLoop.h"
#include "platform/Thread.h"

namespace control {

using platform::DISPPARAMS;
using platform::HRESULT;
using platform::VARIANT;

namespace {
// Turns four kinds of service object callback into CallbackCall records that other threads can
// read. Each dispatch entry unpacks its arguments in declared order and ends in Record, which
// notes the thread, stores the call under the mutex and then runs the optional handler.
// By-reference values are copied on entry, so a record shows what the service object sent and not
// what the response or the handler made of it. PumpUntil only watches the number of records while
// it lets the calling thread's messages run.
constexpr platform::VARTYPE kLong = platform::VT_I4;
constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
}  // namespace

platform::ComPtr<CControlObject> CControlObject::Create() {
    // Attach takes over the reference the new object starts with, so the returned pointer is its
    // sole owner.
    return platform::ComPtr<CControlObject>::Attach(new CControlObject());
}

CControlObject::CControlObject() {
    using platform::DispatchEntry;
    using platform::DispatchKind;
    std::vector<DispatchEntry> entries;
    entries.push_back(DispatchEntry{
        u"SODirectIO",
        kDispIdSODirectIO,
        DispatchKind::Method,
        {kLong, kLongRef, kBstrRef},
        [this](const DISPPARAMS& args, VARIANT&) {
            platform::LONG* data = platform::ArgLongRef(args, 1);
            platform::BSTR* text = platform::ArgBstrRef(args, 2);
            CallbackCall call{u"SODirectIO", 2, {platform::ArgLong(args, 0), data ? *data : 0}, {}, 0};
            // Copied into the record, which outlives the caller's string; a null reference leaves
            // the text empty.
            if (text != nullptr) call.text = std::u16string(platform::BstrView(*text));
            return Record(std::move(call), data, text);
        }});
    entries.push_back(DispatchEntry{u"SOError",
                                    kDispIdSOError,
                                    DispatchKind::Method,
                                    {kLong, kLong, kLong, kLongRef},
                                    [this](const DISPPARAMS& args, VARIANT&) {
                                        platform::LONG* response = platform::ArgLongRef(args, 3);
                                        CallbackCall call{
                                            u"SOError",
                                            3,
                                            {platform::ArgLong(args, 0), platform::ArgLong(args, 1),
                                             platform::ArgLong(args, 2), response ? *response : 0},
                                            {},
                                            0};
                                        {
                                            // This scope must close before Record, which locks the
                                            // same non-recursive mutex and would otherwise
                                            // deadlock.
                                            std::lock_guard<std::mutex> guard(m_mutex);
                                            // Written after the proposed value went into the
                                            // record and before the handler runs, so a handler
                                            // sees the configured response and can still replace
                                            // it.
                                            if (m_errorResponse && response != nullptr)
                                                *response = static_cast<platform::LONG>(*m_errorResponse);
                                        }
                                        return Record(std::move(call), response, nullptr);
                                    }});
    entries.push_back(DispatchEntry{
        u"SOOutputComplete",
        kDispIdSOOutputComplete,
        DispatchKind::Method,
        {kLong},
        [this](const DISPPARAMS& args, VARIANT&) {
            return Record(CallbackCall{u"SOOutputComplete", 4, {platform::ArgLong(args, 0)}, {}, 0}, nullptr,
                          nullptr);
        }});
    entries.push_back(DispatchEntry{
        u"SOStatusUpdate",
        kDispIdSOStatusUpdate,
        DispatchKind::Method,
        {kLong},
        [this](const DISPPARAMS& args, VARIANT&) {
            return Record(CallbackCall{u"SOStatusUpdate", 5, {platform::ArgLong(args, 0)}, {}, 0}, nullptr,
                          nullptr);
        }});
    SetDispatchTable(std::move(entries));
}

// Shared end of all four callbacks. The handler's HRESULT becomes the result of the dispatch call;
// with no handler the answer is S_OK.
HRESULT CControlObject::Record(CallbackCall call, platform::LONG* longRef, platform::BSTR* textRef) {
    call.threadId = platform::GetCurrentThreadId();
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Stores a copy; the local one goes to the handler, so it stays valid if the handler
        // clears the list or more calls make it grow.
        m_calls.push_back(call);
        // Copied so that SetHandler on another thread cannot replace the function while it runs.
        handler = m_handler;
    }
    // The handler runs without the lock: it may call back into the service object or read the calls.
    return handler ? handler(call, longRef, textRef) : platform::S_OK;
}

void CControlObject::SetErrorResponse(std::optional<long> response) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_errorResponse = response;
}

void CControlObject::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handler = std::move(handler);
}

// Returns a snapshot: callbacks that arrive later do not change it.
std::vector<CallbackCall> CControlObject::GetCalls() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
}

std::size_t CControlObject::GetCallCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls.size();
}

// Drops the records but keeps the response and the handler. PumpUntil counts from zero again
// afterwards.
void CControlObject::ClearCalls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
}

// Reads the count through GetCallCount and never holds the mutex while pumping, because the
// callbacks delivered by the pump need it.
bool CControlObject::PumpUntil(std::size_t count, platform::DWORD milliseconds) {
    const std::uint64_t deadline = platform::GetTickCount64() + milliseconds;
    for (;;) {
        if (GetCallCount() >= count) return true;
        const std::uint64_t now = platform::GetTickCount64();
        if (now >= deadline) return false;
        // The minimum is taken in 64 bits, so the cast to DWORD sees at most 10.
        const platform::DWORD slice =
            static_cast<platform::DWORD>(std::min<std::uint64_t>(deadline - now, 10));
        platform::PumpMessages(slice);
    }
}

}  // namespace control
