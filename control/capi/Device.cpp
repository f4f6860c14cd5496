// The device handles of the application interface: each owns a thread that creates its OPOS Control Object,
// runs every call on it and delivers its events while it waits for work.
#include "control/capi/Device.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "control/ControlIds.h"
#include "platform/ComServer.h"
#include "platform/DispatchCall.h"
#include "platform/MessageLoop.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace trwpos_impl {
namespace {

using platform::VARIANT;

/// The thread message that carries a CJob to the device thread (wParam: the job).
constexpr platform::UINT kRunJob = platform::WM_USER + 1;

/// One call handed to the device thread; the caller waits until `done`.
struct CJob {
    // Runs on the device thread. It stays empty in the start-up job of trwpos_new, which uses the
    // job just to wait for `done`.
    std::function<void()> body;
    // Guards `done`. The job lives on the waiting caller's stack and travels as a bare pointer, so
    // the caller must not return before `done` is true.
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;  // guarded by mutex
};


}  // namespace


// Copies the text as UTF-8 into a malloc block that the application gives back through
// trwpos_free. The size counts bytes after conversion plus the terminator: u"é" is one UTF-16 unit
// but two UTF-8 bytes, so three bytes are allocated. Returns null when the allocation fails.
char* CopyOut(std::u16string_view text) {
    const std::string utf8 = platform::Utf16ToUtf8(text);
    char* out = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (out) std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return out;
}

// A null pointer becomes an empty string, so callers need no null check of their own.
std::u16string In(const char* text) {
    return text ? platform::Utf8ToUtf16(text) : std::u16string();
}

/// The Control Object's events ("StatusUpdateEvent", "ErrorEvent", "OutputCompleteEvent", "DirectIOEvent"),
/// handed to the application's handler on the device thread.
class CEventSink : public platform::DispatchObject {
public:
    // Builds the dispatch table the Control Object calls by name. Each entry's type list is in
    // declared order, and the indexes given to ArgLong, ArgLongRef and ArgBstrRef count in that
    // same order. The handlers capture `this`, so they reach the device through m_device and see
    // it become null after Detach.
    explicit CEventSink(trwpos_device* device) : m_device(device) {
        constexpr platform::VARTYPE kLong = platform::VT_I4;
        constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
        constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
        std::vector<platform::DispatchEntry> entries;
        entries.push_back({u"StatusUpdateEvent",
                           1,
                           platform::DispatchKind::Method,
                           {kLong},
                           [this](const platform::DISPPARAMS& args, VARIANT&) {
                               // Value initialisation zeroes the fields this event does not use,
                               // so the handler reads 0 or null there instead of garbage.
                               trwpos_event e{};
                               e.type = TRWPOS_EVENT_STATUS_UPDATE;
                               e.data = platform::ArgLong(args, 0);
                               Deliver(e);
                               return platform::S_OK;
                           }});
        entries.push_back({u"ErrorEvent",
                           2,
                           platform::DispatchKind::Method,
                           {kLong, kLong, kLong, kLongRef},
                           [this](const platform::DISPPARAMS& args, VARIANT&) {
                               trwpos_event e{};
                               e.type = TRWPOS_EVENT_ERROR;
                               e.result_code = platform::ArgLong(args, 0);
                               e.result_code_extended = platform::ArgLong(args, 1);
                               e.error_locus = platform::ArgLong(args, 2);
                               platform::LONG* response = platform::ArgLongRef(args, 3);
                               // The proposal of the Control Object goes in as the default answer.
                               // Without a response reference the proposal is OPOS_ER_CLEAR.
                               e.error_response = response ? *response : OPOS_ER_CLEAR;
                               // Deliver returns the handler's answer, or the proposal when no
                               // handler is set, so writing it back then leaves the response
                               // unchanged.
                               const long answer = Deliver(e);
                               if (response) *response = static_cast<platform::LONG>(answer);
                               return platform::S_OK;
                           }});
        entries.push_back({u"OutputCompleteEvent",
                           3,
                           platform::DispatchKind::Method,
                           {kLong},
                           [this](const platform::DISPPARAMS& args, VARIANT&) {
                               trwpos_event e{};
                               e.type = TRWPOS_EVENT_OUTPUT_COMPLETE;
                               e.data = platform::ArgLong(args, 0);
                               Deliver(e);
                               return platform::S_OK;
                           }});
        entries.push_back({u"DirectIOEvent",
                           4,
                           platform::DispatchKind::Method,
                           {kLong, kLongRef, kBstrRef},
                           [this](const platform::DISPPARAMS& args, VARIANT&) {
                               trwpos_event e{};
                               e.type = TRWPOS_EVENT_DIRECT_IO;
                               e.data = platform::ArgLong(args, 0);
                               platform::LONG* number = platform::ArgLongRef(args, 1);
                               platform::BSTR* text = platform::ArgBstrRef(args, 2);
                               e.number = number ? *number : 0;
                               // This UTF-8 copy must outlive Deliver, because e.string points
                               // into it and the pointer comparison below needs its address.
                               const std::string given =
                                   text ? platform::Utf16ToUtf8(platform::BstrView(*text)) : "";
                               e.string = given.c_str();
                               Deliver(e);
                               if (number) *number = static_cast<platform::LONG>(e.number);
                               // Compares pointers, not contents: the handler replaces the text by
                               // pointing e.string at another string, which must still be valid
                               // after the handler returns. Setting it to null yields an empty
                               // BSTR. The old BSTR is freed first because the reference owns a
                               // single string.
                               if (text && e.string != given.c_str()) {
                                   platform::SysFreeString(*text);
                                   *text = platform::SysAllocString(In(e.string));
                               }
                               return platform::S_OK;
                           }});
        SetDispatchTable(std::move(entries));
    }
    // Cuts the link to the device. The Control Object may still hold a reference to this sink, and
    // an event arriving later then ends in Deliver without touching the device.
    void Detach() { m_device = nullptr; }

private:
    /// The handler's answer (the Error event's response; the proposal without a handler).
    long Deliver(trwpos_event& e) {
        // The other three events ignore this return value; it matters just for ErrorEvent.
        if (!m_device || !m_device->handler) return e.error_response;
        return m_device->handler(m_device, &e, m_device->context);
    }

    trwpos_device* m_device;  // the device thread only; cleared before the device goes
};

// Tells whether the caller is already inside a job or an event handler, where waiting for the
// device thread would mean waiting for itself.
bool OnDeviceThread(const trwpos_device* device) {
    return platform::GetCurrentThreadId() == device->threadId;
}

/// Runs body on the device thread and waits for it; at once when called there (from an event handler).
bool Run(trwpos_device* device, std::function<void()> body) {
    // A handler runs inside the device thread's message loop. Posting a job from there and waiting
    // would deadlock, since the loop cannot fetch the message until the handler returns.
    if (OnDeviceThread(device)) {
        body();
        return true;
    }
    CJob job;
    job.body = std::move(body);
    // The message carries the address of a job on this stack. When posting fails the body has not
    // run and will not run, and the caller gets false.
    if (!platform::PostThreadMessage(device->threadId, kRunJob, reinterpret_cast<platform::WPARAM>(&job), 0))
        return false;
    std::unique_lock<std::mutex> lock(job.mutex);
    // The predicate covers both a spurious wake-up and a job that finished before this wait began.
    job.doneChanged.wait(lock, [&] { return job.done; });
    return true;
}

/// The device thread: creates the Control Object, then runs jobs and dispatches the event window's messages
/// until a job posts the quit message.
platform::DWORD DeviceThread(trwpos_device* device, CJob* started, platform::HRESULT* created) {
    platform::MSG msg;
    platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_NOREMOVE);  // the thread's queue exists from here
    const platform::CLSID& clsid = device->deviceClass == TRWPOS_POSPRINTER
                                       ? control::kPOSPrinterControlClsid
                                       : control::kCashDrawerControlClsid;
    platform::HRESULT hr =
        platform::CoCreateInstance(clsid, nullptr, platform::IID_IDispatch,
                                   reinterpret_cast<void**>(device->control.ReleaseAndGetAddressOf()));
    if (platform::SUCCEEDED(hr)) {
        // The sink is connected before the thread reports success, so no call from the application
        // can run before events have somewhere to go. A failed allocation leaves the sink null and
        // is reported as E_OUTOFMEMORY.
        device->sink = platform::ComPtr<CEventSink>::Attach(new (std::nothrow) CEventSink(device));
        hr = device->sink ? platform::CallDispatch(device->control.Get(), u"SetEventSink",
                                                   platform::DispatchKind::Method,
                                                   {platform::MakeVariantDispatch(device->sink.Get())})
                          : platform::E_OUTOFMEMORY;
    }
    *created = hr;
    {
        // The result is stored before `done` is set under the mutex, so the thread waiting in
        // trwpos_new sees the final value of `created`.
        std::lock_guard<std::mutex> lock(started->mutex);
        started->done = true;
    }
    started->doneChanged.notify_all();  // from here `started` and `created` are gone
    // Start-up failed: the references are released on the thread that made them, and the loop is
    // not entered. trwpos_new waits for this thread to end before it deletes the device.
    if (platform::FAILED(hr)) {
        device->control.Reset();
        device->sink.Reset();
        return 1;
    }
    // GetMessage returns 0 for the quit message and -1 on an error; the comparison with 0 ends the
    // loop for both.
    while (platform::GetMessage(&msg, nullptr, 0, 0) > 0) {
        // Message numbers from WM_USER up are private to each window, so a window may use the same
        // number for something else. A null hwnd marks the message as posted to the thread, and
        // wParam is read as a job pointer just then.
        if (!msg.hwnd && msg.message == kRunJob) {
            CJob* job = reinterpret_cast<CJob*>(msg.wParam);
            // Runs without the job's mutex; the lock is needed just for the change of `done`.
            job->body();
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->done = true;
            }
            job->doneChanged.notify_all();
            continue;
        }
        platform::DispatchMessage(&msg);
    }
    return 0;
}

// ---- Calls on the device thread

long Refused(trwpos_device* device, platform::HRESULT hr) {
    // Keeps the refusal, because the Control Object did not carry out the call and its own
    // ResultCode says nothing about it. Example: a member name that is not found gives
    // OPOS_E_ILLEGAL here, and ResultCode returns that until a later method or property put gets
    // through.
    device->ownResult = hr == platform::E_OUTOFMEMORY ? OPOS_E_FAILURE : OPOS_E_ILLEGAL;
    return *device->ownResult;
}

/// Calls a member of the Control Object by name (its dispatch id looked up once); args in declared order.
platform::HRESULT Dispatch(trwpos_device* device, std::u16string_view name, platform::DispatchKind kind,
                           std::vector<VARIANT> args, VARIANT* result) {
    auto found = device->ids.find(name);
    platform::DISPID id = platform::DISPID_UNKNOWN;
    if (found != device->ids.end()) {
        id = found->second;
    } else {
        // A failed lookup is not stored, so the next call with that name asks again.
        const platform::HRESULT hr = platform::GetDispId(device->control.Get(), name, &id);
        if (platform::FAILED(hr)) return hr;
        device->ids.emplace(std::u16string(name), id);
    }
    return platform::CallDispatch(device->control.Get(), id, kind, args, result);
}

long Method(trwpos_device* device, std::u16string_view name, std::vector<VARIANT> args) {
    VARIANT result;
    platform::VariantInit(&result);
    const platform::HRESULT hr =
        Dispatch(device, name, platform::DispatchKind::Method, std::move(args), &result);
    if (platform::FAILED(hr)) return Refused(device, hr);
    // The call reached the Control Object, so its ResultCode counts again instead of an earlier
    // refusal.
    device->ownResult.reset();
    long value = OPOS_E_FAILURE;
    // Converts in place. A result that cannot become a long leaves `value` at OPOS_E_FAILURE, and
    // VariantClear then releases whatever the variant still holds.
    if (platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
        value = result.lVal;
    platform::VariantClear(&result);
    return value;
}

long ResultCode(trwpos_device* device) {
    // A remembered refusal takes precedence and the Control Object is not asked.
    if (device->ownResult) return *device->ownResult;
    VARIANT result;
    platform::VariantInit(&result);
    long value = OPOS_E_FAILURE;
    if (platform::SUCCEEDED(
            Dispatch(device, u"ResultCode", platform::DispatchKind::PropertyGet, {}, &result)) &&
        platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
        value = result.lVal;
    platform::VariantClear(&result);
    return value;
}

/// A property get: OPOS_SUCCESS with the value, or the refusal.
long Get(trwpos_device* device, const char* property, VARIANT& result) {
    const platform::HRESULT hr =
        Dispatch(device, In(property), platform::DispatchKind::PropertyGet, {}, &result);
    // A successful get leaves ownResult as it was, so an earlier refusal still shows in
    // ResultCode. The caller owns the returned variant and must clear it.
    if (platform::FAILED(hr)) return Refused(device, hr);
    return OPOS_SUCCESS;
}

/// A property put: the ResultCode it left, or the refusal.
long Put(trwpos_device* device, std::u16string_view property, VARIANT value) {
    const platform::HRESULT hr =
        Dispatch(device, property, platform::DispatchKind::PropertyPut, {value}, nullptr);
    if (platform::FAILED(hr)) return Refused(device, hr);
    device->ownResult.reset();
    // A property put returns no code of its own, so the outcome is read from ResultCode. The reset
    // above must come first, or an old refusal would be returned instead.
    return ResultCode(device);
}

VARIANT Long(long value) {
    return platform::MakeVariantLong(static_cast<platform::LONG>(value));
}

/// The device and the call on its thread; OPOS_E_ILLEGAL without a device, OPOS_E_FAILURE when the thread is
/// gone.
long Call(trwpos_device* device, const std::function<long()>& body) {
    if (!device) return OPOS_E_ILLEGAL;
    long code = OPOS_E_FAILURE;
    try {
        // The lambdas capture `code` and `body` by reference, which holds because Run returns
        // after the job is done or when it was not posted.
        if (!Run(device, [&] {
                try {
                    code = body();
                } catch (...) {  // nothing may leave the device thread's loop
                    code = OPOS_E_FAILURE;
                }
            }))
            return OPOS_E_FAILURE;
    } catch (const std::bad_alloc&) {
        // Covers an allocation that fails on the calling side, such as while the job's function
        // object is built.
        return OPOS_E_FAILURE;
    }
    return code;
}


long CallMethod(trwpos_device* device, const char16_t* name, std::vector<Arg> args) {
    return Call(device, [&] {
        std::vector<platform::BStr> strings;
        // Reserving up front keeps the BStr objects in place while `values` collects the BSTRs
        // taken from them. `strings` lives until Method has returned, so those BSTRs stay valid
        // during the call.
        strings.reserve(args.size());
        std::vector<VARIANT> values;
        for (const Arg& a : args) {
            if (a.isText) {
                strings.emplace_back(a.text);
                values.push_back(platform::MakeVariantBstr(strings.back().Get()));
            } else {
                values.push_back(Long(a.number));
            }
        }
        return Method(device, name, std::move(values));
    });
}


}  // namespace trwpos_impl

using namespace trwpos_impl;

extern "C" {


long trwpos_new(trwpos_device_class deviceClass, trwpos_device** out) {
    if (!out) return OPOS_E_ILLEGAL;
    *out = nullptr;
    // *out is already null here, so every refusal from this point leaves the application with a
    // null handle.
    if (deviceClass != TRWPOS_POSPRINTER && deviceClass != TRWPOS_CASHDRAWER) return OPOS_E_ILLEGAL;
    trwpos_device* device = new (std::nothrow) trwpos_device();
    if (!device) return OPOS_E_FAILURE;
    device->deviceClass = deviceClass;
    CJob started;
    platform::HRESULT created = platform::E_FAIL;
    // The thread writes to `started` and `created` on this stack, so the function must wait for
    // `done` before it can return.
    device->thread = platform::CreateThread(
        [device, &started, &created] { return DeviceThread(device, &started, &created); }, &device->threadId);
    if (!device->thread) {
        delete device;
        return OPOS_E_FAILURE;
    }
    {
        std::unique_lock<std::mutex> lock(started.mutex);
        started.doneChanged.wait(lock, [&] { return started.done; });
    }
    if (platform::FAILED(created)) {
        // The thread still uses the device to release its references after it signals the failure;
        // deleting the device before the thread ends would pull it away underneath.
        platform::WaitForSingleObject(device->thread, platform::INFINITE);
        platform::CloseHandle(device->thread);
        delete device;
        return OPOS_E_NOSERVICE;
    }
    *out = device;
    return OPOS_SUCCESS;
}

long trwpos_free_device(trwpos_device* device) {
    if (!device) return OPOS_SUCCESS;
    // Freeing from an event handler is refused: the wait for the thread below would be a wait for
    // the caller itself, and the device would vanish under the running handler.
    if (OnDeviceThread(device)) return OPOS_E_ILLEGAL;
    Run(device, [device] {
        VARIANT state;
        platform::VariantInit(&state);
        // The shutdown calls run just when State can be read as a long and is not OPOS_S_CLOSED. A
        // device that was not opened skips them.
        if (platform::SUCCEEDED(
                Dispatch(device, u"State", platform::DispatchKind::PropertyGet, {}, &state)) &&
            state.vt == platform::VT_I4 && state.lVal != OPOS_S_CLOSED) {
            // Undoes the usual order of use: disable, release, close. The results are ignored, so
            // a step that fails does not stop the clean-up.
            Put(device, u"DeviceEnabled", platform::MakeVariantBool(false));
            Method(device, u"ReleaseDevice", {});
            Method(device, u"Close", {});
        }
        platform::VariantClear(&state);
        // Detaching comes before the Control Object is released, so an event fired during its
        // teardown no longer reaches the application or the device.
        if (device->sink) device->sink->Detach();
        device->control.Reset();
        device->sink.Reset();
        // Comes after both references are dropped, since COM can unload a library just when it has
        // no live objects left.
        platform::CoFreeUnusedLibraries();
        // Ends the loop in DeviceThread once this job has been marked done. It has to be called on
        // the device thread, because it posts to the calling thread's queue.
        platform::PostQuitMessage(0);
    });
    // Run returns while the thread is still leaving its loop, so the device is deleted after the
    // thread has ended.
    platform::WaitForSingleObject(device->thread, platform::INFINITE);
    platform::CloseHandle(device->thread);
    delete device;
    return OPOS_SUCCESS;
}

// Releases text from CopyOut with the library's own free, matching its malloc even when the
// application uses another C runtime. Null is accepted.
void trwpos_free(char* text) {
    std::free(text);
}

}  // extern "C"
