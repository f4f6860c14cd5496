// The CashDrawer automation class: the dispatch surface of the cash drawer service object.
#pragma once

#include <string>

#include "platform/Com.h"
#include "service_object/drawer/CashDrawer.h"
#include "service_object/host/DispatchRows.h"
#include "service_object/host/Module.h"

namespace host {

/// Contains one cash drawer service object; its members are carried out by the drawer. Answers
/// QueryInterface for IUnknown, IDispatch and its dispatch interface id. The last Release first marks the
/// drawer as being released, which ends a claim or drawer wait still running.
class CCashDrawer : public platform::DispatchObject {
public:
    using Target = svc::CCashDrawer;

    static platform::IDispatch* Create();
    static const std::vector<DispatchRow<CCashDrawer>>& Rows();

    Target& GetTarget() { return m_drawer; }

    platform::HRESULT GetTypeInfoCount(platform::UINT* count) override;
    platform::HRESULT GetTypeInfo(platform::UINT index, platform::LCID lcid, platform::ITypeInfo** info) override;

    /// The two members without a result: the outcome is left in ResultCode.
    void OpenDrawer();
    void WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay);

protected:
    void OnFinalRelease() override;

private:
    CCashDrawer();

    ObjectCount m_count;  // first: dropped after the drawer is destroyed
    Target m_drawer;
};

}  // namespace host
