// The CashDrawer automation class.
#include "service_object/host/CashDrawerObject.h"

#include <new>

namespace host {

namespace {
// Index 1 has to match the drawer's place in kClasses of Module.cpp; the interface id and type
// library id used below both come from that row.
const ClassInfo& Info() {
    return Classes()[1];
}
}  // namespace

// Built once, on the first call, and shared by all drawer objects; it holds no object, and
// BindRows adds that per instance.
const std::vector<DispatchRow<CCashDrawer>>& CCashDrawer::Rows() {
    using D = svc::CCashDrawer;
    using H = CCashDrawer;
    // A row's position fixes its dispatch id: CheckHealth is 1, SetPropertyString 16, OpenDrawer
    // 17. Append new rows at the end, since an insertion renumbers every later member for callers
    // that keep ids.
    static const std::vector<DispatchRow<H>> rows = {
        Row<H, &D::CheckHealth>(u"CheckHealth"),
        Row<H, &D::Claim>(u"Claim"),
        Row<H, &D::Close>(u"Close"),
        Row<H, &D::COFreezeEvents>(u"COFreezeEvents"),
        Row<H, &D::CompareFirmwareVersion>(u"CompareFirmwareVersion"),
        Row<H, &D::DirectIO>(u"DirectIO"),
        Row<H, &D::OpenService>(u"OpenService"),
        Row<H, &D::Release>(u"Release"),
        Row<H, &D::ResetStatistics>(u"ResetStatistics"),
        Row<H, &D::RetrieveStatistics>(u"RetrieveStatistics"),
        Row<H, &D::UpdateFirmware>(u"UpdateFirmware"),
        Row<H, &D::UpdateStatistics>(u"UpdateStatistics"),
        Row<H, &D::GetPropertyNumber>(u"GetPropertyNumber"),
        Row<H, &D::SetPropertyNumber>(u"SetPropertyNumber"),
        Row<H, &D::GetPropertyString>(u"GetPropertyString"),
        Row<H, &D::SetPropertyString>(u"SetPropertyString"),
        Row<H, &H::OpenDrawer>(u"OpenDrawer"),
        Row<H, &H::WaitForDrawerClose>(u"WaitForDrawerClose"),
    };
    return rows;
}

platform::IDispatch* CCashDrawer::Create() {
    try {
        return new CCashDrawer();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The bound entries keep a reference to this object, so they are usable only as long as it lives.
CCashDrawer::CCashDrawer() : platform::DispatchObject({Info().dispatchIid}) {
    SetDispatchTable(BindRows(Rows(), *this));
}

platform::HRESULT CCashDrawer::GetTypeInfoCount(platform::UINT* count) {
    if (!count) return platform::E_POINTER;
    *count = 1;
    return platform::S_OK;
}

platform::HRESULT CCashDrawer::GetTypeInfo(platform::UINT index, platform::LCID, platform::ITypeInfo** info) {
    return LoadTypeInfo(Info().typeLibId, index, info);
}

// Being void, it makes Row skip StoreResult, so the caller's result VARIANT is left untouched.
void CCashDrawer::OpenDrawer() {
    m_drawer.OpenDrawer();
}

void CCashDrawer::WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay) {
    m_drawer.WaitForDrawerClose(beepTimeout, beepFrequency, beepDuration, beepDelay);
}

void CCashDrawer::OnFinalRelease() {
    m_drawer.SetBeingReleased();
}

}  // namespace host
