// The C interface for applications (trwpos.h): each device handle owns a thread that creates its OPOS Control
// Object, runs every call on it and delivers its events while it waits for work.
#include "trwpos/trwpos.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "control/ControlIds.h"
#include "platform/Com.h"
#include "platform/ComServer.h"
#include "platform/DispatchCall.h"
#include "platform/MessageLoop.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace {

using platform::VARIANT;

/// The thread message that carries a CJob to the device thread (wParam: the job).
constexpr platform::UINT kRunJob = platform::WM_USER + 1;

/// One call handed to the device thread; the caller waits until `done`.
struct CJob {
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;  // guarded by mutex
};

class CEventSink;

}  // namespace

struct trwpos_device {
    trwpos_device_class deviceClass = TRWPOS_POSPRINTER;
    platform::HANDLE thread = nullptr;
    platform::DWORD threadId = 0;
    // The rest is the device thread's alone.
    platform::ComPtr<platform::IDispatch> control;
    platform::ComPtr<CEventSink> sink;
    std::map<std::u16string, platform::DISPID, std::less<>> ids;
    std::optional<long> ownResult;  ///< a call that never reached the Control Object (unknown member, ...)
    trwpos_event_handler handler = nullptr;
    void* context = nullptr;
};

namespace {

char* CopyOut(std::u16string_view text) {
    const std::string utf8 = platform::Utf16ToUtf8(text);
    char* out = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (out) std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return out;
}

std::u16string In(const char* text) {
    return text ? platform::Utf8ToUtf16(text) : std::u16string();
}

/// The Control Object's events ("StatusUpdateEvent", "ErrorEvent", "OutputCompleteEvent", "DirectIOEvent"),
/// handed to the application's handler on the device thread.
class CEventSink : public platform::DispatchObject {
public:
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
                               e.error_response = response ? *response : OPOS_ER_CLEAR;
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
                               const std::string given =
                                   text ? platform::Utf16ToUtf8(platform::BstrView(*text)) : "";
                               e.string = given.c_str();
                               Deliver(e);
                               if (number) *number = static_cast<platform::LONG>(e.number);
                               if (text && e.string != given.c_str()) {
                                   platform::SysFreeString(*text);
                                   *text = platform::SysAllocString(In(e.string));
                               }
                               return platform::S_OK;
                           }});
        SetDispatchTable(std::move(entries));
    }
    void Detach() { m_device = nullptr; }

private:
    /// The handler's answer (the Error event's response; the proposal without a handler).
    long Deliver(trwpos_event& e) {
        if (!m_device || !m_device->handler) return e.error_response;
        return m_device->handler(m_device, &e, m_device->context);
    }

    trwpos_device* m_device;  // the device thread only; cleared before the device goes
};

bool OnDeviceThread(const trwpos_device* device) {
    return platform::GetCurrentThreadId() == device->threadId;
}

/// Runs body on the device thread and waits for it; at once when called there (from an event handler).
bool Run(trwpos_device* device, std::function<void()> body) {
    if (OnDeviceThread(device)) {
        body();
        return true;
    }
    CJob job;
    job.body = std::move(body);
    if (!platform::PostThreadMessage(device->threadId, kRunJob, reinterpret_cast<platform::WPARAM>(&job), 0))
        return false;
    std::unique_lock<std::mutex> lock(job.mutex);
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
        device->sink = platform::ComPtr<CEventSink>::Attach(new (std::nothrow) CEventSink(device));
        hr = device->sink ? platform::CallDispatch(device->control.Get(), u"SetEventSink",
                                                   platform::DispatchKind::Method,
                                                   {platform::MakeVariantDispatch(device->sink.Get())})
                          : platform::E_OUTOFMEMORY;
    }
    *created = hr;
    {
        std::lock_guard<std::mutex> lock(started->mutex);
        started->done = true;
    }
    started->doneChanged.notify_all();  // from here `started` and `created` are gone
    if (platform::FAILED(hr)) {
        device->control.Reset();
        device->sink.Reset();
        return 1;
    }
    while (platform::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kRunJob) {
            CJob* job = reinterpret_cast<CJob*>(msg.wParam);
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
    device->ownResult.reset();
    long value = OPOS_E_FAILURE;
    if (platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
        value = result.lVal;
    platform::VariantClear(&result);
    return value;
}

long ResultCode(trwpos_device* device) {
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
    if (platform::FAILED(hr)) return Refused(device, hr);
    return OPOS_SUCCESS;
}

/// A property put: the ResultCode it left, or the refusal.
long Put(trwpos_device* device, std::u16string_view property, VARIANT value) {
    const platform::HRESULT hr =
        Dispatch(device, property, platform::DispatchKind::PropertyPut, {value}, nullptr);
    if (platform::FAILED(hr)) return Refused(device, hr);
    device->ownResult.reset();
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
        if (!Run(device, [&] {
                try {
                    code = body();
                } catch (...) {  // nothing may leave the device thread's loop
                    code = OPOS_E_FAILURE;
                }
            }))
            return OPOS_E_FAILURE;
    } catch (const std::bad_alloc&) {
        return OPOS_E_FAILURE;
    }
    return code;
}

/// A method whose arguments are longs and strings, in declared order.
struct Arg {
    bool isText;
    long number;
    std::u16string text;
    Arg(long n) : isText(false), number(n) {}                               // NOLINT: implicit on purpose
    Arg(const char* s) : isText(true), number(0), text(In(s)) {}            // NOLINT
    Arg(std::u16string s) : isText(true), number(0), text(std::move(s)) {}  // NOLINT
};

long CallMethod(trwpos_device* device, const char16_t* name, std::vector<Arg> args) {
    return Call(device, [&] {
        std::vector<platform::BStr> strings;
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

}  // namespace

extern "C" {

long trwpos_new(trwpos_device_class deviceClass, trwpos_device** out) {
    if (!out) return OPOS_E_ILLEGAL;
    *out = nullptr;
    if (deviceClass != TRWPOS_POSPRINTER && deviceClass != TRWPOS_CASHDRAWER) return OPOS_E_ILLEGAL;
    trwpos_device* device = new (std::nothrow) trwpos_device();
    if (!device) return OPOS_E_FAILURE;
    device->deviceClass = deviceClass;
    CJob started;
    platform::HRESULT created = platform::E_FAIL;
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
    if (OnDeviceThread(device)) return OPOS_E_ILLEGAL;
    Run(device, [device] {
        VARIANT state;
        platform::VariantInit(&state);
        if (platform::SUCCEEDED(
                Dispatch(device, u"State", platform::DispatchKind::PropertyGet, {}, &state)) &&
            state.vt == platform::VT_I4 && state.lVal != OPOS_S_CLOSED) {
            Put(device, u"DeviceEnabled", platform::MakeVariantBool(false));
            Method(device, u"ReleaseDevice", {});
            Method(device, u"Close", {});
        }
        platform::VariantClear(&state);
        if (device->sink) device->sink->Detach();
        device->control.Reset();
        device->sink.Reset();
        platform::CoFreeUnusedLibraries();
        platform::PostQuitMessage(0);
    });
    platform::WaitForSingleObject(device->thread, platform::INFINITE);
    platform::CloseHandle(device->thread);
    delete device;
    return OPOS_SUCCESS;
}

void trwpos_free(char* text) {
    std::free(text);
}

long trwpos_open(trwpos_device* device, const char* name) {
    return CallMethod(device, u"Open", {name});
}

long trwpos_claim(trwpos_device* device, long timeout) {
    return CallMethod(device, u"ClaimDevice", {timeout});
}

long trwpos_enable(trwpos_device* device) {
    return Call(device, [&] { return Put(device, u"DeviceEnabled", platform::MakeVariantBool(true)); });
}

long trwpos_disable(trwpos_device* device) {
    return Call(device, [&] { return Put(device, u"DeviceEnabled", platform::MakeVariantBool(false)); });
}

long trwpos_release(trwpos_device* device) {
    return CallMethod(device, u"ReleaseDevice", {});
}

long trwpos_close(trwpos_device* device) {
    return CallMethod(device, u"Close", {});
}

long trwpos_result_code(trwpos_device* device) {
    return Call(device, [&] { return ResultCode(device); });
}

long trwpos_result_code_extended(trwpos_device* device) {
    return Call(device, [&] {
        if (device->ownResult) return 0L;
        VARIANT result;
        platform::VariantInit(&result);
        long value = 0;
        if (platform::SUCCEEDED(
                Dispatch(device, u"ResultCodeExtended", platform::DispatchKind::PropertyGet, {}, &result)) &&
            platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
            value = result.lVal;
        platform::VariantClear(&result);
        return value;
    });
}

long trwpos_print_normal(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"PrintNormal", {station, data});
}

long trwpos_print_immediate(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"PrintImmediate", {station, data});
}

long trwpos_print_two_normal(trwpos_device* device, long stations, const char* data1, const char* data2) {
    return CallMethod(device, u"PrintTwoNormal", {stations, data1, data2});
}

long trwpos_print_barcode(trwpos_device* device, long station, const char* data, long symbology, long height,
                          long width, long alignment, long textPosition) {
    return CallMethod(device, u"PrintBarCode",
                      {station, data, symbology, height, width, alignment, textPosition});
}

long trwpos_print_bitmap(trwpos_device* device, long station, const char* fileName, long width,
                         long alignment) {
    return CallMethod(device, u"PrintBitmap", {station, fileName, width, alignment});
}

long trwpos_print_memory_bitmap(trwpos_device* device, long station, const void* data, size_t size, long type,
                                long width, long alignment) {
    if (!data && size) return OPOS_E_ILLEGAL;
    // One byte a character, as OPOS passes binary data in a string.
    std::u16string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return OPOS_E_FAILURE;
    }
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<const unsigned char*>(data)[i];
    return CallMethod(device, u"PrintMemoryBitmap", {station, std::move(bytes), type, width, alignment});
}

long trwpos_set_bitmap(trwpos_device* device, long bitmapNumber, long station, const char* fileName,
                       long width, long alignment) {
    return CallMethod(device, u"SetBitmap", {bitmapNumber, station, fileName, width, alignment});
}

long trwpos_set_logo(trwpos_device* device, long location, const char* data) {
    return CallMethod(device, u"SetLogo", {location, data});
}

long trwpos_cut_paper(trwpos_device* device, long percentage) {
    return CallMethod(device, u"CutPaper", {percentage});
}

long trwpos_mark_feed(trwpos_device* device, long type) {
    return CallMethod(device, u"MarkFeed", {type});
}

long trwpos_transaction_print(trwpos_device* device, long station, long control) {
    return CallMethod(device, u"TransactionPrint", {station, control});
}

long trwpos_rotate_print(trwpos_device* device, long station, long rotation) {
    return CallMethod(device, u"RotatePrint", {station, rotation});
}

long trwpos_validate_data(trwpos_device* device, long station, const char* data) {
    return CallMethod(device, u"ValidateData", {station, data});
}

long trwpos_clear_output(trwpos_device* device) {
    return CallMethod(device, u"ClearOutput", {});
}

long trwpos_check_health(trwpos_device* device, long level) {
    return CallMethod(device, u"CheckHealth", {level});
}

long trwpos_retrieve_statistics(trwpos_device* device, const char* names, char** result) {
    if (result) *result = nullptr;
    return Call(device, [&] {
        platform::BSTR text = platform::SysAllocString(In(names));
        const long code = Method(device, u"RetrieveStatistics", {platform::MakeVariantBstrRef(&text)});
        if (result) *result = CopyOut(platform::BstrView(text));
        platform::SysFreeString(text);
        return code;
    });
}

long trwpos_direct_io(trwpos_device* device, long command, long* data, const char* stringIn,
                      char** stringOut) {
    if (stringOut) *stringOut = nullptr;
    return Call(device, [&] {
        platform::LONG number = data ? static_cast<platform::LONG>(*data) : 0;
        platform::BSTR text = platform::SysAllocString(In(stringIn));
        const long code = Method(
            device, u"DirectIO",
            {Long(command), platform::MakeVariantLongRef(&number), platform::MakeVariantBstrRef(&text)});
        if (data) *data = number;
        if (stringOut) *stringOut = CopyOut(platform::BstrView(text));
        platform::SysFreeString(text);
        return code;
    });
}

long trwpos_open_drawer(trwpos_device* device) {
    return CallMethod(device, u"OpenDrawer", {});
}

long trwpos_wait_for_drawer_close(trwpos_device* device, long beepTimeout, long beepFrequency,
                                  long beepDuration, long beepDelay) {
    return CallMethod(device, u"WaitForDrawerClose", {beepTimeout, beepFrequency, beepDuration, beepDelay});
}

long trwpos_get_number(trwpos_device* device, const char* property, long* value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            if (result.vt == platform::VT_BOOL) {
                *value = result.boolVal != platform::VARIANT_FALSE ? 1 : 0;
            } else if (platform::SUCCEEDED(
                           platform::VariantChangeType(&result, &result, 0, platform::VT_I4))) {
                *value = result.lVal;
            } else {
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

long trwpos_set_number(trwpos_device* device, const char* property, long value) {
    if (!property) return OPOS_E_ILLEGAL;
    return Call(device, [&] { return Put(device, In(property), Long(value)); });
}

long trwpos_get_string(trwpos_device* device, const char* property, char** value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    *value = nullptr;
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            if (result.vt == platform::VT_BSTR) {
                *value = CopyOut(platform::BstrView(result.bstrVal));
                if (!*value) code = OPOS_E_FAILURE;
            } else {
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

long trwpos_set_string(trwpos_device* device, const char* property, const char* value) {
    if (!property) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        platform::BStr text(In(value));
        return Put(device, In(property), platform::MakeVariantBstr(text.Get()));
    });
}

long trwpos_invoke(trwpos_device* device, const char* method, trwpos_arg* args, size_t count) {
    if (!method || (!args && count)) return OPOS_E_ILLEGAL;
    return Call(device, [&] {
        std::vector<platform::LONG> numbers(count);
        std::vector<platform::BSTR> strings(count, nullptr);
        std::vector<VARIANT> values;
        for (size_t i = 0; i < count; ++i) {
            const trwpos_arg& a = args[i];
            switch (a.type) {
                case TRWPOS_ARG_LONG:
                    values.push_back(Long(a.number));
                    break;
                case TRWPOS_ARG_BOOL:
                    values.push_back(platform::MakeVariantBool(a.number != 0));
                    break;
                case TRWPOS_ARG_STRING:
                    strings[i] = platform::SysAllocString(In(a.string));
                    values.push_back(platform::MakeVariantBstr(strings[i]));
                    break;
                case TRWPOS_ARG_LONG_REF:
                    numbers[i] = static_cast<platform::LONG>(a.number);
                    values.push_back(platform::MakeVariantLongRef(&numbers[i]));
                    break;
                case TRWPOS_ARG_STRING_REF:
                    strings[i] = platform::SysAllocString(In(a.string));
                    values.push_back(platform::MakeVariantBstrRef(&strings[i]));
                    break;
                default:
                    for (platform::BSTR s : strings) platform::SysFreeString(s);
                    return Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        const long code = Method(device, In(method), std::move(values));
        for (size_t i = 0; i < count; ++i) {
            if (args[i].type == TRWPOS_ARG_LONG_REF) args[i].number = numbers[i];
            if (args[i].type == TRWPOS_ARG_STRING_REF)
                args[i].string = CopyOut(platform::BstrView(strings[i]));
            platform::SysFreeString(strings[i]);
        }
        return code;
    });
}

long trwpos_get_property(trwpos_device* device, const char* property, trwpos_arg* value) {
    if (!property || !value) return OPOS_E_ILLEGAL;
    *value = trwpos_arg{TRWPOS_ARG_LONG, 0, nullptr};
    return Call(device, [&] {
        VARIANT result;
        platform::VariantInit(&result);
        long code = Get(device, property, result);
        if (code == OPOS_SUCCESS) {
            if (result.vt == platform::VT_BSTR) {
                value->type = TRWPOS_ARG_STRING;
                value->string = CopyOut(platform::BstrView(result.bstrVal));
                if (!value->string) code = OPOS_E_FAILURE;
            } else if (result.vt == platform::VT_BOOL) {
                value->type = TRWPOS_ARG_BOOL;
                value->number = result.boolVal != platform::VARIANT_FALSE ? 1 : 0;
            } else if (platform::SUCCEEDED(
                           platform::VariantChangeType(&result, &result, 0, platform::VT_I4))) {
                value->number = result.lVal;
            } else {
                code = Refused(device, platform::DISP_E_TYPEMISMATCH);
            }
        }
        platform::VariantClear(&result);
        return code;
    });
}

long trwpos_set_event_handler(trwpos_device* device, trwpos_event_handler handler, void* context) {
    return Call(device, [&] {
        device->handler = handler;
        device->context = context;
        return static_cast<long>(OPOS_SUCCESS);
    });
}

}  // extern "C"
