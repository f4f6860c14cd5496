// The POSPrinter automation class: the dispatch surface of the printer service object.
#pragma once

#include <string>

#include "platform/Com.h"
#include "service_object/host/DispatchRows.h"
#include "service_object/host/Module.h"
#include "service_object/model/CorvellePOSPrinter.h"

namespace host {

/// Contains one printer service object by value and forwards every dispatch member to the operation of the
/// same name; holds no state of its own. Answers QueryInterface for IUnknown, IDispatch and its dispatch
/// interface id. All calls arrive on the thread that created it.
class CPOSPrinter : public platform::DispatchObject {
public:
    using Target = svc::CCorvellePOSPrinter;

    /// A new object with one reference; nullptr when memory runs out.
    static platform::IDispatch* Create();
    /// The dispatch surface: one row per member, dispatch id = position + 1.
    static const std::vector<DispatchRow<CPOSPrinter>>& Rows();

    Target& GetTarget() { return m_printer; }

    platform::HRESULT GetTypeInfoCount(platform::UINT* count) override;
    platform::HRESULT GetTypeInfo(platform::UINT index, platform::LCID lcid, platform::ITypeInfo** info) override;

    // Members the printer does not support: ResultCode OPOS_E_ILLEGAL, extended 0, in any state; no
    // by-reference argument is written.
    long ChangePrintSide(long side);
    long ResetStatistics(const std::u16string& statisticsBuffer);
    long UpdateStatistics(const std::u16string& statisticsBuffer);
    long UpdateFirmware(const std::u16string& firmwareFileName);
    long CompareFirmwareVersion(const std::u16string& firmwareFileName, long* result);

private:
    CPOSPrinter();
    long Illegal();

    ObjectCount m_count;  // first: dropped after the printer is destroyed
    Target m_printer;
};

}  // namespace host
