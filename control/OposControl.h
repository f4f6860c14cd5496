// The OPOS Control Objects of this system: a POSPrinter and a CashDrawer Control Object, each an automation
// object that opens a logical device by name, creates the service object that the device entry names (by
// ProgID, through the creation path) and calls it by member name.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/config/ConfigKeys.h"
#include "platform/Com.h"

namespace control {

class CCallbackSink;

/// Counts the library's live Control Objects (DllCanUnloadNow).
void CountControlObject(bool created);

/// One member of a Control Object's surface.
struct ControlMember {
    enum class Kind {
        Forward,      ///< a method forwarded to the service object member `target` with the same arguments
        NumberGet,    ///< property get through GetPropertyNumber(index); long result
        BoolGet,      ///< the same, as a boolean
        NumberPut,    ///< property put through SetPropertyNumber(index, value)
        StringGet,    ///< property get through GetPropertyString(index)
        Open,         ///< Open(DeviceName)
        Close,        ///< Close()
        ResultCode,   ///< property get: the service object's ResultCode, or the Control Object's own
        FreezeEvents, ///< property put: the service object's COFreezeEvents
        EventSink,    ///< SetEventSink(IDispatch): where the events go
    };
    const char16_t* name;
    platform::DISPID id;
    Kind kind;
    std::vector<platform::VARTYPE> params;
    const char16_t* target = nullptr;  ///< Forward: the service object's member
    long index = 0;                    ///< property index
};

/// The shared behaviour of both Control Objects. Before Open and after Close every member answers
/// OPOS_E_CLOSED (ResultCode reads 101); a device that cannot be found or whose service object cannot be
/// created answers OPOS_E_NOEXIST / OPOS_E_NOSERVICE. Events of the service object are passed to the
/// event sink (SetEventSink) as "StatusUpdateEvent"(Data), "ErrorEvent"(ResultCode, ResultCodeExtended,
/// ErrorLocus, pErrorResponse&), "OutputCompleteEvent"(OutputID) and "DirectIOEvent"(EventNumber, pData&,
/// pString&), on the thread that called Open, while it pumps its messages.
class COposControl : public platform::DispatchObject {
public:
    ~COposControl() override;

    /// The detail of the last Open that failed (empty otherwise).
    const std::string& LastOpenError() const { return m_openError; }

protected:
    COposControl(common::DeviceClass deviceClass, const std::vector<ControlMember>& members);

private:
    friend class CCallbackSink;
    platform::HRESULT Run(const ControlMember& member, const platform::DISPPARAMS& args, platform::VARIANT& result);
    long Open(std::u16string_view deviceName);
    long Close();
    /// The dispatch id of a service object member, looked up once per opened service object.
    platform::HRESULT ServiceId(const char16_t* name, platform::DISPID* id);
    /// Calls a service object member by name with the arguments (COM order) as they are.
    platform::HRESULT CallService(const char16_t* name, const platform::DISPPARAMS& args, platform::VARIANT* result);
    long ServiceLong(const char16_t* name, std::vector<platform::VARIANT> args);
    long SetOwnResult(long code);
    void FireEvent(const char16_t* name, const platform::DISPPARAMS& args);

    common::DeviceClass m_class;
    platform::ComPtr<platform::IDispatch> m_service;
    platform::ComPtr<CCallbackSink> m_sink;
    platform::ComPtr<platform::IDispatch> m_events;
    std::map<std::u16string, platform::DISPID> m_serviceIds;
    long m_resultCode = 101;
    std::string m_openError;
};

class CPOSPrinterControl : public COposControl {
public:
    static platform::IDispatch* Create();
    static const std::vector<ControlMember>& Members();

private:
    CPOSPrinterControl();
};

class CCashDrawerControl : public COposControl {
public:
    static platform::IDispatch* Create();
    static const std::vector<ControlMember>& Members();

private:
    CCashDrawerControl();
};

}  // namespace control
