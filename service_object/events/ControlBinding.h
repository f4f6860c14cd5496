// The binding of a service object to its Control Object: the dispatch, the callbacks looked up by name, and
// the start, freeze and stop of the event delivery that calls them.
#pragma once

#include <span>

#include "platform/Com.h"
#include "platform/WinTypes.h"
#include "service_object/events/EventInterface.h"
#include "service_object/events/EventOwner.h"

namespace svc {

/// One per service object (the printer's and each cash drawer's). Bind at OpenService keeps the Control
/// Object's dispatch until Reset or destruction and looks its callbacks up by name; StartEvents creates the
/// event window on the calling thread (the application's) and starts delivery. Used on the Control Object's
/// thread; CallbackId and Dispatch are also read by the event window on that thread.
class CControlBinding {
public:
    /// A callback the service object needs: the event kind it serves and its name on the Control Object.
    struct Callback {
        int eventKind;
        const char16_t* name;
    };

    CControlBinding() = default;
    ~CControlBinding() { Reset(); }
    CControlBinding(const CControlBinding&) = delete;
    CControlBinding& operator=(const CControlBinding&) = delete;

    /// Keeps dispatch and looks every callback up; false (and nothing kept) when dispatch is null or one of
    /// the names is unknown to it.
    bool Bind(platform::IDispatch* dispatch, std::span<const Callback> callbacks);
    /// Forgets the dispatch and the callbacks.
    void Reset();
    /// The Control Object's dispatch (not add-refed for the caller); nullptr when unbound.
    platform::IDispatch* Dispatch() const { return m_control.Get(); }
    /// The dispatch id of the callback for an event kind; DISPID_UNKNOWN for a kind that was not bound.
    platform::DISPID CallbackId(int eventKind) const;

    /// Creates the event window for owner on the calling thread and starts delivery; on failure delivery is
    /// stopped again (limit in milliseconds) and the answer is false.
    static bool StartEvents(CEventInterface& events, IEventOwner* owner, int windowMode,
                            platform::DWORD stopMs);
    /// Holds events back (true) or lets them go on in order (false).
    static void Freeze(CEventInterface& events, bool frozen) { events.SetFrozen(frozen); }

private:
    static constexpr int kKinds = 8;
    platform::ComPtr<platform::IDispatch> m_control;
    platform::DISPID m_ids[kKinds] = {platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN,
                                      platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN,
                                      platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN};
};

}  // namespace svc
