// Event delivery of one service object: queue, dispatch thread and the hidden window on the application's
// thread.
#pragma once

#include <memory>

#include "platform/MessageLoop.h"
#include "platform/WinTypes.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/POSEventDispatchThread.h"
#include "service_object/events/StatusEventSink.h"

namespace svc {

/// Delivers the OPOS events of one service object (printer or cash drawer) to its Control Object.
///
/// Producers on any thread queue events; the dispatch thread takes them one by one and posts each to the
/// hidden window "EventInterfaceWindow", created on the thread that opened the service object. That thread
/// runs the window's handler when it pumps its messages; the handler makes the dispatch call into the
/// Control Object and finishes the event. Nothing of this class is locked while a callback runs.
///
/// Ownership of events (no event is freed twice or used after it was freed):
/// - Queued, an event is owned by the queue. When the dispatcher takes it out it becomes a shared_ptr, held
///   by the dispatcher while it waits and by the interface's table of posted events. The window message
///   carries a token into that table, never the event's address: the handler looks the token up and takes
///   the event out of the table, so a message that arrives after the event was dropped (ClearEvents, stopped
///   delivery, destroyed interface) finds nothing and does nothing. Whichever holder lets go last frees it.
/// - The done signal is a CEventCompletion shared by the event, the dispatcher and a waiting producer. It is
///   set once, when the handler delivered the event or when the event is freed undelivered, and stays set,
///   so it releases the dispatcher and the producer alike. A producer holds only the completion (never the
///   event) and also wakes when delivery stops; the ErrorEvent's response comes back through the completion,
///   so the Control Object never writes into a producer's variable that may have gone.
/// - The window's handler reaches the interface through a weak reference to its shared state: after the
///   interface was destroyed a late message touches nothing.
class CEventInterface : public IStatusEventSink {
public:
    static constexpr int kWindowModePrinter = 0;
    static constexpr int kWindowModeDrawer = 1;
    /// Control id of the window: kBaseControlId + window mode.
    static constexpr int kBaseControlId = 1462;
    /// WM_COMMAND id of an event message.
    static constexpr platform::WPARAM kEventCommandId = 1124;
    static constexpr const char16_t* kWindowName = u"EventInterfaceWindow";

    CEventInterface();
    /// StopDelivery(5000), then destroys the window.
    ~CEventInterface() override;
    CEventInterface(const CEventInterface&) = delete;
    CEventInterface& operator=(const CEventInterface&) = delete;

    /// owner := owner (not owned). Creates the window on the calling thread if it does not exist yet and
    /// then takes the window mode. False when the window cannot be created.
    bool CreateEventWindow(IEventOwner* owner, int windowMode);
    /// Starts the dispatch thread. False when it already runs or cannot start.
    bool StartDelivery();
    /// Stops the dispatch thread with that limit; queued events and events posted but not yet delivered are
    /// dropped, and waiting producers are released. Does nothing when delivery does not run.
    void StopDelivery(platform::DWORD milliseconds);

    void SetFrozen(bool frozen) override;
    /// Drops every event waiting for delivery: the queued ones and those posted but not yet handled.
    void ClearEvents() override;
    void RaiseStatusUpdate(long status, bool wait) override;
    void RaiseError(long resultCodeExtended, long* response, bool wait) override;
    void RaiseOutputComplete(long outputId, bool wait) override;

    /// Queues any event (kinds 2 to 5); with wait, returns once it was delivered or dropped, or delivery
    /// is not running. Answers the event's completion.
    std::shared_ptr<CEventCompletion> QueueEvent(std::unique_ptr<COPOSEvent> event, bool wait);

    platform::HWND GetWindow() const;
    int GetWindowMode() const;
    bool IsFrozen() const { return m_thread.IsFrozen(); }
    bool IsDelivering() const { return m_thread.IsRunning(); }
    /// Events queued and not yet posted.
    int GetQueuedCount() const { return m_thread.GetQueuedCount(); }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    CPOSEventDispatchThread m_thread;
};

}  // namespace svc
