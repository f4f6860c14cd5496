// The OPOS Control Objects: open a device by name, create its service object by ProgID, call it by name.
#include "control/OposControl.h"

#include <new>

#include "common/config/ConfigKeys.h"
#include "platform/ComServer.h"
#include "platform/DispatchCall.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/base/PropertyIndex.h"

namespace control {

using platform::DISPPARAMS;
using platform::HRESULT;
using platform::VARIANT;

/// The callbacks the service object calls ("SODirectIO", "SOError", "SOOutputComplete", "SOStatusUpdate"),
/// passed on to the Control Object's event sink under the event names.
class CCallbackSink : public platform::DispatchObject {
public:
    // Translates calls made by name on a Control Object into calls on a service object that is
    // found through the registry. Each row of a Members table becomes a dispatch entry that hands
    // the row to COposControl::Run, which picks the service call by the row's kind. Open has to
    // succeed first; until then Run answers with closed-device values. Events travel the other
    // way, from the service object through this sink and FireEvent to the application's own sink.
    // Close, also run by the destructor, cuts that path before it lets the service go.
    explicit CCallbackSink(COposControl* owner) : m_owner(owner) {
        using platform::DispatchEntry;
        using platform::DispatchKind;
        constexpr platform::VARTYPE kLong = platform::VT_I4;
        constexpr platform::VARTYPE kLongRef = platform::VT_BYREF | platform::VT_I4;
        constexpr platform::VARTYPE kBstrRef = platform::VT_BYREF | platform::VT_BSTR;
        struct Callback {
            const char16_t* name;
            const char16_t* event;
            std::vector<platform::VARTYPE> params;
        };
        // Each pair has the same parameter list on both sides, which is why FireEvent can pass the
        // argument block on without rebuilding it.
        static const Callback kCallbacks[] = {
            {u"SODirectIO", u"DirectIOEvent", {kLong, kLongRef, kBstrRef}},
            {u"SOError", u"ErrorEvent", {kLong, kLong, kLong, kLongRef}},
            {u"SOOutputComplete", u"OutputCompleteEvent", {kLong}},
            {u"SOStatusUpdate", u"StatusUpdateEvent", {kLong}},
        };
        std::vector<DispatchEntry> entries;
        platform::DISPID id = 1;
        for (const Callback& c : kCallbacks) {
            const char16_t* event = c.event;
            entries.push_back(DispatchEntry{c.name, id++, DispatchKind::Method, c.params,
                                            [this, event](const DISPPARAMS& args, VARIANT&) {
                                                // Held for the whole event, so a Detach on another
                                                // thread waits until the owner is no longer in use.
                                                std::lock_guard<std::recursive_mutex> guard(m_mutex);
                                                // After Detach the event is dropped, yet the service
                                                // object still gets S_OK.
                                                if (m_owner) m_owner->FireEvent(event, args);
                                                return platform::S_OK;
                                            }});
        }
        SetDispatchTable(std::move(entries));
    }
    // Needed because the sink is reference counted and the service object may keep it longer than
    // the Control Object lives. Once this returns, no new event reaches the owner.
    void Detach() {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_owner = nullptr;
    }

private:
    std::recursive_mutex m_mutex;  // a handler may close the Control Object from inside an event
    // Not a counted reference, so the sink does not keep its owner alive; null after Detach.
    COposControl* m_owner;
};

// Builds the dispatch table from the member rows; the derived constructors supply the table that
// fits their device class.
COposControl::COposControl(common::DeviceClass deviceClass, const std::vector<ControlMember>& members)
    : m_class(deviceClass) {
    // Counted here in the base class so that both kinds of Control Object hold the library in
    // memory; the destructor takes the count back.
    CountControlObject(true);
    std::vector<platform::DispatchEntry> entries;
    entries.reserve(members.size());
    for (const ControlMember& member : members) {
        // A readable and writable property has two rows with one id, and this kind tells them
        // apart: DeviceEnabled, id 17, is a PropertyGet through its BoolGet row and a PropertyPut
        // through its NumberPut row. Open, Close, EventSink and Forward rows are methods.
        const platform::DispatchKind kind =
            (member.kind == ControlMember::Kind::NumberPut || member.kind == ControlMember::Kind::FreezeEvents)
                ? platform::DispatchKind::PropertyPut
            : (member.kind == ControlMember::Kind::NumberGet || member.kind == ControlMember::Kind::BoolGet ||
               member.kind == ControlMember::Kind::StringGet || member.kind == ControlMember::Kind::ResultCode)
                ? platform::DispatchKind::PropertyGet
                : platform::DispatchKind::Method;
        // The handler keeps a pointer into the table, so the vector must outlive the object and
        // never change. The static const tables behind Members meet that.
        const ControlMember* row = &member;
        entries.push_back(platform::DispatchEntry{member.name, member.id, kind, member.params,
                                                  [this, row](const DISPPARAMS& args, VARIANT& result) {
                                                      return Run(*row, args, result);
                                                  }});
    }
    SetDispatchTable(std::move(entries));
}

// Close comes first because the sink still points to this object. The count drops last, so the
// library stays in use while Close runs.
COposControl::~COposControl() {
    Close();
    CountControlObject(false);
}

// Stores the code that ResultCode reports while no service is open, and returns it so that Open
// and Close can record and answer in one step.
long COposControl::SetOwnResult(long code) {
    m_resultCode = code;
    return code;
}

// Looks a member name up once per service object and remembers the id. A failed lookup is not
// stored, so the next call asks again. The ids belong to the current service alone, which is why
// Open and Close empty the map.
HRESULT COposControl::ServiceId(const char16_t* name, platform::DISPID* id) {
    if (!m_service) return platform::E_UNEXPECTED;
    auto found = m_serviceIds.find(name);
    if (found != m_serviceIds.end()) {
        *id = found->second;
        return platform::S_OK;
    }
    const HRESULT hr = platform::GetDispId(m_service.Get(), name, id);
    if (platform::SUCCEEDED(hr)) m_serviceIds.emplace(name, *id);
    return hr;
}

// Used for calls whose outcome goes straight to the application: a failed lookup or call comes
// back as its HRESULT. Here args is a ready DISPPARAMS, last argument first, and result may be
// null for property puts.
HRESULT COposControl::CallService(const char16_t* name, const DISPPARAMS& args, VARIANT* result) {
    platform::DISPID id = platform::DISPID_UNKNOWN;
    const HRESULT hr = ServiceId(name, &id);
    if (platform::FAILED(hr)) return hr;
    // The caller's arguments as they are: by-reference ones reach its variables.
    return platform::CallDispatchParams(m_service.Get(), id, platform::DispatchKind::Method, args, result);
}

// Used for calls the Control Object makes on its own account. It takes arguments in declared order
// and folds dispatch failures into OPOS_E_FAILURE, so the caller has a single code to test.
long COposControl::ServiceLong(const char16_t* name, std::vector<VARIANT> args) {
    platform::DISPID id = platform::DISPID_UNKNOWN;
    if (platform::FAILED(ServiceId(name, &id))) return svc::OPOS_E_FAILURE;
    VARIANT result;
    platform::VariantInit(&result);
    if (platform::FAILED(platform::CallDispatch(m_service.Get(), id, platform::DispatchKind::Method, args, &result)))
        return svc::OPOS_E_FAILURE;
    // A result of another type, or none, reads as 0; VariantClear then frees whatever it held.
    const long value = result.vt == platform::VT_I4 ? result.lVal : 0;
    platform::VariantClear(&result);
    return value;
}

// Resolves the name to a registry entry, creates the service object the entry names and calls its
// OpenService. Each failure leaves the object closed, with an OPOS code as the result and a
// readable reason in m_openError.
long COposControl::Open(std::u16string_view deviceName) {
    // A second Open is refused before anything is touched, so the device already open keeps
    // working.
    if (m_service) return SetOwnResult(svc::OPOS_E_ILLEGAL);
    m_openError.clear();
    const std::u16string classKey = common::ClassKey(m_class);
    std::u16string ldn(deviceName);
    platform::RegistryKey entry;
    // The name is tried as an entry first and as an alias second. If "Front" has no key of its own
    // but the class key holds a value "Front" with data "Printer1", the entry Printer1 is opened.
    // The target is not looked up as an alias again, and an empty name skips both steps and ends
    // in OPOS_E_NOEXIST.
    if (ldn.empty() || entry.Open(platform::HKEY_LOCAL_MACHINE, classKey + u"\\" + ldn) != platform::ERROR_SUCCESS) {
        // An alias: a value of the class key whose data is the entry's name.
        platform::RegistryKey classes;
        std::optional<std::u16string> target;
        if (!ldn.empty() && classes.Open(platform::HKEY_LOCAL_MACHINE, classKey) == platform::ERROR_SUCCESS)
            target = classes.QueryString(ldn);
        if (!target || target->empty() ||
            entry.Open(platform::HKEY_LOCAL_MACHINE, classKey + u"\\" + *target) != platform::ERROR_SUCCESS) {
            m_openError = "no device entry \"" + platform::Utf16ToUtf8(deviceName) + "\"";
            return SetOwnResult(svc::OPOS_E_NOEXIST);
        }
        // From here on the entry's real name is used, so OpenService never sees the alias.
        ldn = *target;
    }
    const std::optional<std::u16string> progId = entry.QueryString(u"");
    // The entry exists but names nothing to create, so the code is OPOS_E_NOSERVICE and not
    // OPOS_E_NOEXIST.
    if (!progId || progId->empty()) {
        m_openError = "the device entry names no service object";
        return SetOwnResult(svc::OPOS_E_NOSERVICE);
    }
    // Held in a local until creation succeeds; m_service is what marks the object as open, and a
    // failure must leave it null.
    platform::ComPtr<platform::IDispatch> service;
    const HRESULT hr = platform::CoCreateInstanceByProgID(*progId, platform::IID_IDispatch,
                                                          reinterpret_cast<void**>(service.ReleaseAndGetAddressOf()));
    if (platform::FAILED(hr)) {
        m_openError = platform::ComErrorText(hr) + " (" + platform::LastCreationError() + ")";
        return SetOwnResult(svc::OPOS_E_NOSERVICE);
    }
    // Set before OpenService is called, because ServiceLong and ServiceId work on m_service.
    m_service = service;
    // Ids remembered from an earlier service object need not fit the new one.
    m_serviceIds.clear();
    m_sink = platform::ComPtr<CCallbackSink>::Attach(new CCallbackSink(this));
    platform::BStr deviceClass(m_class == common::DeviceClass::kPOSPrinter ? u"POSPrinter" : u"CashDrawer");
    platform::BStr name(ldn);
    // The service object receives the device class, the resolved entry name and the sink for its
    // callbacks.
    const long code = ServiceLong(u"OpenService", {platform::MakeVariantBstr(deviceClass.Get()),
                                                   platform::MakeVariantBstr(name.Get()),
                                                   platform::MakeVariantDispatch(m_sink.Get())});
    // Undoes the open without calling the service's Close, since it never opened. The sink is
    // detached before the references go, as the service object may still hold it, and the
    // service's own code is what the caller gets.
    if (code != svc::OPOS_SUCCESS) {
        m_openError = "the service object's OpenService answered " + std::to_string(code);
        m_sink->Detach();
        m_service.Reset();
        m_sink.Reset();
        platform::CoFreeUnusedLibraries();
        return SetOwnResult(code);
    }
    return SetOwnResult(code);
}

// Answers OPOS_E_CLOSED when nothing is open. Otherwise everything is let go whatever the service
// object answers, so a failed close still leaves this object closed and ready for another Open.
long COposControl::Close() {
    if (!m_service) return SetOwnResult(svc::OPOS_E_CLOSED);
    // The sink is still attached here, so events that the service object sends while closing reach
    // the application.
    const long code = ServiceLong(u"Close", {});
    m_sink->Detach();
    m_service.Reset();
    m_sink.Reset();
    m_serviceIds.clear();
    // Comes after the references are released, so that the service object's library can be
    // unloaded if nothing else uses it.
    platform::CoFreeUnusedLibraries();
    return SetOwnResult(code);
}

// An event is dropped silently when no sink is set or the sink does not know the name. The id is
// looked up each time because SetEventSink can change the sink between events. The arguments go on
// unchanged, so a response written by the application lands in the service object's variable.
void COposControl::FireEvent(const char16_t* name, const DISPPARAMS& args) {
    if (!m_events) return;
    platform::DISPID id = platform::DISPID_UNKNOWN;
    if (platform::FAILED(platform::GetDispId(m_events.Get(), name, &id))) return;
    platform::CallDispatchParams(m_events.Get(), id, platform::DispatchKind::Method, args, nullptr);
}

// Works in two stages: the kinds in the first switch run whether or not a device is open, and the
// others need a service object. The HRESULT tells whether the dispatch call itself worked; OPOS
// codes travel in result.
HRESULT COposControl::Run(const ControlMember& member, const DISPPARAMS& args, VARIANT& result) {
    using Kind = ControlMember::Kind;
    auto setLong = [&](long value) {
        result.vt = platform::VT_I4;
        result.lVal = static_cast<platform::LONG>(value);
    };
    switch (member.kind) {
        case Kind::Open:
            setLong(Open(platform::ArgText(args, 0)));
            return platform::S_OK;
        case Kind::Close:
            setLong(Close());
            return platform::S_OK;
        // Allowed before Open, so the sink can be in place for events sent during OpenService.
        // Close leaves it set, and it serves the next Open too.
        case Kind::EventSink:
            m_events = platform::ComPtr<platform::IDispatch>(platform::ArgDispatch(args, 0));
            return platform::S_OK;
        case Kind::ResultCode:
            // An open service object keeps its own result code. Without one, the last code stored
            // here counts, for example OPOS_E_NOEXIST after an Open with an unknown name.
            setLong(m_service ? ServiceLong(u"GetPropertyNumber", {platform::MakeVariantLong(svc::PIDX_ResultCode)})
                              : m_resultCode);
            return platform::S_OK;
        default:
            break;
    }
    if (!m_service) {
        // Not opened: every member answers closed; gets read the closed device's values.
        SetOwnResult(svc::OPOS_E_CLOSED);
        if (member.kind == Kind::Forward) setLong(svc::OPOS_E_CLOSED);
        if (member.kind == Kind::NumberGet) setLong(member.index == svc::PIDX_State ? svc::OPOS_S_CLOSED : 0);
        if (member.kind == Kind::BoolGet) {
            result.vt = platform::VT_BOOL;
            result.boolVal = platform::VARIANT_FALSE;
        }
        if (member.kind == Kind::StringGet) {
            result.vt = platform::VT_BSTR;
            result.bstrVal = platform::SysAllocString(u"");
            if (!result.bstrVal) return platform::E_OUTOFMEMORY;
        }
        // Being closed is an OPOS condition and no dispatch failure. A property put therefore also
        // succeeds here, and ResultCode alone shows that it had no effect.
        return platform::S_OK;
    }
    const VARIANT index = platform::MakeVariantLong(static_cast<platform::LONG>(member.index));
    switch (member.kind) {
        // The service's method can have another name than the member: ClaimDevice calls Claim and
        // ReleaseDevice calls Release. The arguments pass through untouched.
        case Kind::Forward:
            return CallService(member.target, args, &result);
        case Kind::NumberGet:
        case Kind::StringGet: {
            VARIANT reversed[1] = {index};
            const DISPPARAMS params{reversed, nullptr, 1, 0};
            return CallService(member.kind == Kind::NumberGet ? u"GetPropertyNumber" : u"GetPropertyString",
                               params, &result);
        }
        // The service object hands out booleans as numbers, so the value is turned into a VT_BOOL:
        // 1 becomes VARIANT_TRUE and 0 becomes VARIANT_FALSE.
        case Kind::BoolGet: {
            const long value = ServiceLong(u"GetPropertyNumber", {index});
            result.vt = platform::VT_BOOL;
            result.boolVal = value ? platform::VARIANT_TRUE : platform::VARIANT_FALSE;
            return platform::S_OK;
        }
        // The row's single parameter type decides how the argument is read, so a NumberPut row
        // must always list one. DeviceEnabled set to true sends 1; CharacterSet set to 437 sends
        // 437.
        case Kind::NumberPut: {
            // A boolean property is stored as 1 or 0.
            const long number = member.params[0] == platform::VT_BOOL ? (platform::ArgBool(args, 0) ? 1 : 0)
                                                                       : platform::ArgLong(args, 0);
            VARIANT value = platform::MakeVariantLong(static_cast<platform::LONG>(number));
            // DISPPARAMS holds the last argument first, so the value stands before the index
            // although SetPropertyNumber takes the index first.
            VARIANT reversed[2] = {value, index};
            const DISPPARAMS params{reversed, nullptr, 2, 0};
            return CallService(u"SetPropertyNumber", params, nullptr);
        }
        // Freezing goes through a method of its own and not through a property index; reading
        // FreezeEvents uses the ordinary BoolGet row. The service's answer is not passed on.
        case Kind::FreezeEvents:
            ServiceLong(u"COFreezeEvents", {platform::MakeVariantBool(platform::ArgBool(args, 0))});
            return platform::S_OK;
        // Reached only by a kind that has no case in either switch.
        default:
            return platform::E_UNEXPECTED;
    }
}

// ---- The two surfaces

namespace {
using K = ControlMember::Kind;
constexpr long kPidxDrawerOpened = 1001;  // the CashDrawer's DrawerOpened property index
constexpr platform::VARTYPE kL = platform::VT_I4;
constexpr platform::VARTYPE kB = platform::VT_BOOL;
constexpr platform::VARTYPE kS = platform::VT_BSTR;
constexpr platform::VARTYPE kD = platform::VT_DISPATCH;
// By-reference types let the service object write back into the caller's variables, as DirectIO
// does with its number and its string.
constexpr platform::VARTYPE kLR = platform::VT_BYREF | platform::VT_I4;
constexpr platform::VARTYPE kSR = platform::VT_BYREF | platform::VT_BSTR;

// Members of both Control Objects (ids 17, 22, 32, 35, 37 and 38 are the fixed ones).
std::vector<ControlMember> CommonMembers() {
    // A row gives name, dispatch id, kind and parameter types. Forward rows add the service method
    // to call; property rows have no method and add the property index instead. A writable
    // property needs a second row with the same name and id.
    return {
        {u"Open", 37, K::Open, {kS}},
        {u"Close", 35, K::Close, {}},
        {u"ClaimDevice", 32, K::Forward, {kL}, u"Claim"},
        {u"ReleaseDevice", 38, K::Forward, {}, u"Release"},
        {u"CheckHealth", 40, K::Forward, {kL}, u"CheckHealth"},
        {u"DirectIO", 41, K::Forward, {kL, kLR, kSR}, u"DirectIO"},
        {u"RetrieveStatistics", 42, K::Forward, {kSR}, u"RetrieveStatistics"},
        {u"SetEventSink", 900, K::EventSink, {kD}},
        {u"DeviceEnabled", 17, K::BoolGet, {}, nullptr, svc::PIDX_DeviceEnabled},
        {u"DeviceEnabled", 17, K::NumberPut, {kB}, nullptr, svc::PIDX_DeviceEnabled},
        {u"ResultCode", 22, K::ResultCode, {}},
        {u"ResultCodeExtended", 23, K::NumberGet, {}, nullptr, svc::PIDX_ResultCodeExtended},
        {u"State", 24, K::NumberGet, {}, nullptr, svc::PIDX_State},
        {u"Claimed", 1, K::BoolGet, {}, nullptr, svc::PIDX_Claimed},
        {u"FreezeEvents", 4, K::BoolGet, {}, nullptr, svc::PIDX_FreezeEvents},
        {u"FreezeEvents", 4, K::FreezeEvents, {kB}},
        {u"PowerNotify", 13, K::NumberGet, {}, nullptr, svc::PIDX_PowerNotify},
        {u"PowerNotify", 13, K::NumberPut, {kL}, nullptr, svc::PIDX_PowerNotify},
        {u"PowerState", 14, K::NumberGet, {}, nullptr, svc::PIDX_PowerState},
        {u"CheckHealthText", 25, K::StringGet, {}, nullptr, svc::PIDX_CheckHealthText},
        {u"DeviceDescription", 26, K::StringGet, {}, nullptr, svc::PIDX_DeviceDescription},
        {u"DeviceName", 27, K::StringGet, {}, nullptr, svc::PIDX_DeviceName},
        {u"ServiceObjectDescription", 28, K::StringGet, {}, nullptr, svc::PIDX_ServiceObjectDescription},
        {u"ServiceObjectVersion", 29, K::NumberGet, {}, nullptr, svc::PIDX_ServiceObjectVersion},
    };
}

}  // namespace

const std::vector<ControlMember>& CPOSPrinterControl::Members() {
    // Built on the first call and then kept for the life of the program, which the row pointers
    // held by the dispatch handlers rely on.
    static const std::vector<ControlMember> members = [] {
        std::vector<ControlMember> m = CommonMembers();
        // Ids must not clash with the common rows that share the table. The printer's own rows
        // take 100 to 109, 168 to 181 and 300 to 337.
        const std::vector<ControlMember> own = {
            {u"PrintNormal", 168, K::Forward, {kL, kS}, u"PrintNormal"},
            {u"PrintImmediate", 169, K::Forward, {kL, kS}, u"PrintImmediate"},
            {u"PrintTwoNormal", 170, K::Forward, {kL, kS, kS}, u"PrintTwoNormal"},
            {u"PrintBarCode", 171, K::Forward, {kL, kS, kL, kL, kL, kL, kL}, u"PrintBarCode"},
            {u"PrintBitmap", 172, K::Forward, {kL, kS, kL, kL}, u"PrintBitmap"},
            {u"SetBitmap", 173, K::Forward, {kL, kL, kS, kL, kL}, u"SetBitmap"},
            {u"SetLogo", 174, K::Forward, {kL, kS}, u"SetLogo"},
            {u"CutPaper", 175, K::Forward, {kL}, u"CutPaper"},
            {u"MarkFeed", 176, K::Forward, {kL}, u"MarkFeed"},
            {u"TransactionPrint", 177, K::Forward, {kL, kL}, u"TransactionPrint"},
            {u"RotatePrint", 178, K::Forward, {kL, kL}, u"RotatePrint"},
            {u"ValidateData", 179, K::Forward, {kL, kS}, u"ValidateData"},
            {u"ClearOutput", 180, K::Forward, {}, u"ClearOutput"},
            {u"PrintMemoryBitmap", 181, K::Forward, {kL, kS, kL, kL, kL}, u"PrintMemoryBitmap"},
            {u"CharacterSet", 100, K::NumberGet, {}, nullptr, svc::PIDXPtr_CharacterSet},
            {u"CharacterSet", 100, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_CharacterSet},
            {u"AsyncMode", 101, K::BoolGet, {}, nullptr, svc::PIDXPtr_AsyncMode},
            {u"AsyncMode", 101, K::NumberPut, {kB}, nullptr, svc::PIDXPtr_AsyncMode},
            {u"CoverOpen", 102, K::BoolGet, {}, nullptr, svc::PIDXPtr_CoverOpen},
            {u"RecEmpty", 103, K::BoolGet, {}, nullptr, svc::PIDXPtr_RecEmpty},
            {u"RecNearEnd", 104, K::BoolGet, {}, nullptr, svc::PIDXPtr_RecNearEnd},
            {u"RecLineChars", 105, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecLineChars},
            {u"RecLineChars", 105, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_RecLineChars},
            {u"OutputID", 106, K::NumberGet, {}, nullptr, svc::PIDX_OutputID},
            {u"CapRecBarCode", 107, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecBarCode},
            {u"CapRecBitmap", 108, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecBitmap},
            {u"CapRecPapercut", 109, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecPapercut},
            // The rest of the receipt station's properties, for applications that read or set them by name.
            {u"MapMode", 300, K::NumberGet, {}, nullptr, svc::PIDXPtr_MapMode},
            {u"MapMode", 300, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_MapMode},
            {u"RecLineSpacing", 301, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecLineSpacing},
            {u"RecLineSpacing", 301, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_RecLineSpacing},
            {u"RecLineHeight", 302, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecLineHeight},
            {u"RecLineHeight", 302, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_RecLineHeight},
            {u"RecLetterQuality", 303, K::BoolGet, {}, nullptr, svc::PIDXPtr_RecLetterQuality},
            {u"RecLetterQuality", 303, K::NumberPut, {kB}, nullptr, svc::PIDXPtr_RecLetterQuality},
            {u"FlagWhenIdle", 304, K::BoolGet, {}, nullptr, svc::PIDXPtr_FlagWhenIdle},
            {u"FlagWhenIdle", 304, K::NumberPut, {kB}, nullptr, svc::PIDXPtr_FlagWhenIdle},
            {u"RotateSpecial", 305, K::NumberGet, {}, nullptr, svc::PIDXPtr_RotateSpecial},
            {u"RotateSpecial", 305, K::NumberPut, {kL}, nullptr, svc::PIDXPtr_RotateSpecial},
            {u"MapCharacterSet", 306, K::BoolGet, {}, nullptr, svc::PIDXPtr_MapCharacterSet},
            {u"MapCharacterSet", 306, K::NumberPut, {kB}, nullptr, svc::PIDXPtr_MapCharacterSet},
            {u"RecLineWidth", 307, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecLineWidth},
            {u"RecLinesToPaperCut", 308, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecLinesToPaperCut},
            {u"RecSidewaysMaxChars", 309, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecSidewaysMaxChars},
            {u"RecSidewaysMaxLines", 310, K::NumberGet, {}, nullptr, svc::PIDXPtr_RecSidewaysMaxLines},
            {u"ErrorLevel", 311, K::NumberGet, {}, nullptr, svc::PIDXPtr_ErrorLevel},
            {u"ErrorStation", 312, K::NumberGet, {}, nullptr, svc::PIDXPtr_ErrorStation},
            {u"CapCharacterSet", 313, K::NumberGet, {}, nullptr, svc::PIDXPtr_CapCharacterSet},
            {u"CapPowerReporting", 314, K::NumberGet, {}, nullptr, svc::PIDX_CapPowerReporting},
            {u"CapRecBold", 315, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecBold},
            {u"CapRecDhigh", 316, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecDhigh},
            {u"CapRecDwide", 317, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecDwide},
            {u"CapRecDwideDhigh", 318, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecDwideDhigh},
            {u"CapRecItalic", 319, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecItalic},
            {u"CapRecUnderline", 320, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecUnderline},
            {u"CapRecLeft90", 321, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecLeft90},
            {u"CapRecRight90", 322, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecRight90},
            {u"CapRecRotate180", 323, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecRotate180},
            {u"CapRecEmptySensor", 324, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecEmptySensor},
            {u"CapRecNearEndSensor", 325, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecNearEndSensor},
            {u"CapRecPresent", 326, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapRecPresent},
            {u"CapRecMarkFeed", 327, K::NumberGet, {}, nullptr, svc::PIDXPtr_CapRecMarkFeed},
            {u"CapTransaction", 328, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapTransaction},
            {u"CapCoverSensor", 329, K::BoolGet, {}, nullptr, svc::PIDXPtr_CapCoverSensor},
            {u"CapStatisticsReporting", 330, K::BoolGet, {}, nullptr, svc::PIDX_CapStatisticsReporting},
            {u"CapUpdateStatistics", 331, K::BoolGet, {}, nullptr, svc::PIDX_CapUpdateStatistics},
            {u"CharacterSetList", 332, K::StringGet, {}, nullptr, svc::PIDXPtr_CharacterSetList},
            {u"RecLineCharsList", 333, K::StringGet, {}, nullptr, svc::PIDXPtr_RecLineCharsList},
            {u"ErrorString", 334, K::StringGet, {}, nullptr, svc::PIDXPtr_ErrorString},
            {u"FontTypefaceList", 335, K::StringGet, {}, nullptr, svc::PIDXPtr_FontTypefaceList},
            {u"RecBarCodeRotationList", 336, K::StringGet, {}, nullptr, svc::PIDXPtr_RecBarCodeRotationList},
            {u"RecBitmapRotationList", 337, K::StringGet, {}, nullptr, svc::PIDXPtr_RecBitmapRotationList},
        };
        m.insert(m.end(), own.begin(), own.end());
        return m;
    }();
    return members;
}

const std::vector<ControlMember>& CCashDrawerControl::Members() {
    static const std::vector<ControlMember> members = [] {
        std::vector<ControlMember> m = CommonMembers();
        // The drawer adds ids 60 to 62 to the common rows. DrawerOpened has no put row, so it is
        // read only.
        const std::vector<ControlMember> own = {
            {u"OpenDrawer", 60, K::Forward, {}, u"OpenDrawer"},
            {u"WaitForDrawerClose", 61, K::Forward, {kL, kL, kL, kL}, u"WaitForDrawerClose"},
            {u"DrawerOpened", 62, K::BoolGet, {}, nullptr, kPidxDrawerOpened},
        };
        m.insert(m.end(), own.begin(), own.end());
        return m;
    }();
    return members;
}

// Members runs before the base class is constructed, so it must not depend on the object; it only
// returns the shared table.
CPOSPrinterControl::CPOSPrinterControl() : COposControl(common::DeviceClass::kPOSPrinter, Members()) {}
CCashDrawerControl::CCashDrawerControl() : COposControl(common::DeviceClass::kCashDrawer, Members()) {}

// Called by the class factory through kClasses. Lack of memory becomes a null pointer instead of
// an exception, and the caller takes over the new object.
platform::IDispatch* CPOSPrinterControl::Create() {
    try {
        return new CPOSPrinterControl();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

platform::IDispatch* CCashDrawerControl::Create() {
    try {
        return new CCashDrawerControl();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace control
