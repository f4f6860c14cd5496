// The event dispatch thread: takes queued events one at a time and hands each to the event window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/WinTypes.h"
#include "service_object/base/OPOSThread.h"
#include "service_object/events/EventsCollection.h"
#include "service_object/events/OPOSEvent.h"

namespace svc {

/// A COPOSThread plus the event queue (with its own unnamed mutex) and the freeze flag. The queue and the
/// flag live in shared state that the body holds, so a body that outlives Stop's limit stays valid.
class CPOSEventDispatchThread : public COPOSThread {
public:
    /// Hands one event to the event window (posts it); false when it could not be posted, in which case
    /// the event is dropped. Runs on the dispatch thread without any lock held.
    using PostFunction = std::function<bool(const std::shared_ptr<COPOSEvent>&)>;

    /// How long the dispatcher waits for one posted event before it goes on with the next.
    static constexpr platform::DWORD kDeliveryWaitMs = 500;

    CPOSEventDispatchThread();
    ~CPOSEventDispatchThread() override;

    /// Starts the body; false when it already runs or cannot start.
    bool Start(PostFunction post);
    /// Appends under the queue lock and wakes the body.
    void QueueEvent(std::unique_ptr<COPOSEvent> event);
    /// Freeze flag := frozen; releasing wakes the body.
    void SetFrozen(bool frozen);
    bool IsFrozen() const;
    /// Deletes every queued event under the queue lock (their producers are released).
    void ClearEvents();
    /// Number of queued events (not counting one being delivered).
    int GetQueuedCount() const;

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

}  // namespace svc
