// The binding of a service object to its Control Object: the dispatch, the callbacks looked up by name, and
// the start, freeze and stop of the event delivery that calls them.
#include "service_object/events/ControlBinding.h"

namespace svc {

bool CControlBinding::Bind(platform::IDispatch* dispatch, std::span<const Callback> callbacks) {
    Reset();
    platform::ComPtr<platform::IDispatch> control(dispatch);
    if (!control) return false;
    platform::DISPID ids[kKinds];
    for (platform::DISPID& id : ids) id = platform::DISPID_UNKNOWN;
    for (const Callback& callback : callbacks) {
        platform::DISPID id = platform::DISPID_UNKNOWN;
        if (callback.eventKind < 0 || callback.eventKind >= kKinds ||
            platform::FAILED(
                platform::GetDispId(control.Get(), callback.name, &id, platform::LOCALE_SYSTEM_DEFAULT)) ||
            id == platform::DISPID_UNKNOWN) {
            return false;
        }
        ids[callback.eventKind] = id;
    }
    m_control = std::move(control);
    for (int i = 0; i < kKinds; ++i) m_ids[i] = ids[i];
    return true;
}

void CControlBinding::Reset() {
    m_control.Reset();
    for (platform::DISPID& id : m_ids) id = platform::DISPID_UNKNOWN;
}

platform::DISPID CControlBinding::CallbackId(int eventKind) const {
    if (eventKind < 0 || eventKind >= kKinds) return platform::DISPID_UNKNOWN;
    return m_ids[eventKind];
}

bool CControlBinding::StartEvents(CEventInterface& events, IEventOwner* owner, int windowMode,
                                  platform::DWORD stopMs) {
    if (events.CreateEventWindow(owner, windowMode) && events.StartDelivery()) return true;
    events.StopDelivery(stopMs);
    return false;
}

}  // namespace svc
