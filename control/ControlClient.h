// Calling a Control Object from C++: creation by class id through the creation path, members by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "control/ControlIds.h"
#include "platform/Com.h"

namespace control {

/// One Control Object of this system (POSPrinter or CashDrawer), created through the creation path (the
/// class id's registration in HKEY_CLASSES_ROOT). Members are called by name; a member that does not exist
/// or a call the object refuses gives the HRESULT (and -1 / empty as the value).
class CControlClient {
public:
    /// Creates the Control Object of the class id; check IsValid / CreationError.
    explicit CControlClient(const platform::CLSID& clsid);
    static CControlClient POSPrinter() { return CControlClient(kPOSPrinterControlClsid); }
    static CControlClient CashDrawer() { return CControlClient(kCashDrawerControlClsid); }

    bool IsValid() const { return static_cast<bool>(m_object); }
    platform::HRESULT CreationResult() const { return m_created; }
    /// A one-line reason when the object could not be created.
    std::string CreationError() const;
    platform::IDispatch* Get() const { return m_object.Get(); }

    /// A method with a long result (the OPOS result code); the arguments in declared order.
    long Call(const char16_t* name, std::vector<platform::VARIANT> args = {}, platform::HRESULT* hr = nullptr);
    long GetNumber(const char16_t* name, platform::HRESULT* hr = nullptr);
    bool GetBool(const char16_t* name, platform::HRESULT* hr = nullptr);
    std::u16string GetString(const char16_t* name, platform::HRESULT* hr = nullptr);
    platform::HRESULT SetNumber(const char16_t* name, long value);
    platform::HRESULT SetBool(const char16_t* name, bool value);
    /// Where the object's events go ("StatusUpdateEvent", "ErrorEvent", "OutputCompleteEvent",
    /// "DirectIOEvent" are called by name on it).
    platform::HRESULT SetEventSink(platform::IDispatch* sink);

private:
    platform::HRESULT Invoke(const char16_t* name, platform::DispatchKind kind, std::vector<platform::VARIANT> args,
                             platform::VARIANT* result);

    platform::HRESULT m_created = platform::E_FAIL;
    std::string m_creationDetail;
    platform::ComPtr<platform::IDispatch> m_object;
};

/// One event as a Control Object delivered it.
struct ControlEvent {
    std::u16string name;        ///< "StatusUpdateEvent", "ErrorEvent", "OutputCompleteEvent", "DirectIOEvent"
    std::vector<long> numbers;  ///< the long arguments in declared order (by-reference ones as read)
};

/// An event sink that records the events (SetEventSink). Events arrive on the thread that opened the
/// device while it pumps its messages (PumpUntil does). SOError's response is left as the service object
/// proposed it unless SetErrorResponse gave one.
class CEventRecorder : public platform::DispatchObject {
public:
    static platform::ComPtr<CEventRecorder> Create();
    std::vector<ControlEvent> Events() const;
    std::size_t Count() const;
    void SetErrorResponse(std::optional<long> response) { m_errorResponse = response; }
    /// Pumps the calling thread's messages until count events were recorded or milliseconds passed.
    bool PumpUntil(std::size_t count, platform::DWORD milliseconds);

private:
    CEventRecorder();
    std::vector<ControlEvent> m_events;  // the opening thread only
    std::optional<long> m_errorResponse;
};

}  // namespace control
