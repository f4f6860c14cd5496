// Event dispatch thread: one event at a time from the queue to the event window.
#include "service_object/events/POSEventDispatchThread.h"

#include <utility>

namespace svc {

/// Shared by the owner, the producers and the body. The collection's own mutex guards the events; the
/// freeze flag is one word written by the Control Object's thread and read by the body.
struct CPOSEventDispatchThread::Queue {
    Queue() { events.CreateLock(); }
    CEventsCollection events;
    std::atomic<platform::LONG> frozen{0};
};

namespace {

using Signals = COPOSThread::Signals;

void WaitForWork(const Signals& signals) {
    // DispatchEvents may have taken the stop signal in its delivery wait and then reset the wake signal on an
    // empty queue: the flag, set before both signals, is what tells that a stop is under way.
    if (signals.StopRequested()) return;
    const platform::HANDLE waits[2] = {signals.wake, signals.stop};
    platform::WaitForMultipleObjects(2, waits, false, platform::INFINITE);
}

void DispatchEvents(const Signals& signals, CEventsCollection& events,
                    const std::atomic<platform::LONG>& frozen,
                    const CPOSEventDispatchThread::PostFunction& post) {
    events.Lock();
    while (events.GetCount() > 0) {
        if (signals.StopRequested() || frozen.load() != 0) {
            events.Unlock();
            return;
        }
        std::shared_ptr<COPOSEvent> event(static_cast<COPOSEvent*>(events.RemoveHead().release()));
        events.Unlock();

        const std::shared_ptr<CEventCompletion> completion = event->GetCompletion();
        if (post(event)) {
            // The window's table holds the event too; if the wait runs out it delivers it later on its own.
            const platform::HANDLE waits[2] = {completion->GetHandle(), signals.stop};
            const platform::DWORD result =
                platform::WaitForMultipleObjects(2, waits, false, CPOSEventDispatchThread::kDeliveryWaitMs);
            event.reset();
            if (result == platform::WAIT_OBJECT_0) {
                events.Lock();
                if (events.GetCount() > 0) {
                    platform::SetEvent(signals.wake);
                } else {
                    platform::ResetEvent(signals.wake);
                }
                events.Unlock();
            }
        } else {
            event.reset();  // could not be posted: dropped, its producer released
        }
        events.Lock();
    }
    platform::ResetEvent(signals.wake);
    events.Unlock();
}

}  // namespace

CPOSEventDispatchThread::CPOSEventDispatchThread() : m_queue(std::make_shared<Queue>()) {}

CPOSEventDispatchThread::~CPOSEventDispatchThread() {
    Stop(kStopLimitMs);
}

bool CPOSEventDispatchThread::Start(PostFunction post) {
    if (IsRunning() || !post) return false;
    return StartThread(
        [signals = GetSignals(), queue = m_queue, post = std::move(post)]() -> platform::DWORD {
            WaitForWork(*signals);
            while (!signals->StopRequested()) {
                if (queue->frozen.load() == 0) DispatchEvents(*signals, queue->events, queue->frozen, post);
                WaitForWork(*signals);
            }
            queue->events.Lock();
            queue->events.DeleteAll();
            queue->events.Unlock();
            platform::SetEvent(signals->ended);
            return 0;
        });
}

void CPOSEventDispatchThread::QueueEvent(std::unique_ptr<COPOSEvent> event) {
    if (!event) return;
    m_queue->events.Lock();
    m_queue->events.Add(std::move(event));
    m_queue->events.Unlock();
    Wake();
}

void CPOSEventDispatchThread::SetFrozen(bool frozen) {
    m_queue->frozen.store(frozen ? 1 : 0);
    if (!frozen) Wake();
}

bool CPOSEventDispatchThread::IsFrozen() const {
    return m_queue->frozen.load() != 0;
}

void CPOSEventDispatchThread::ClearEvents() {
    m_queue->events.Lock();
    m_queue->events.DeleteAll();
    m_queue->events.Unlock();
}

int CPOSEventDispatchThread::GetQueuedCount() const {
    m_queue->events.Lock();
    const int count = m_queue->events.GetCount();
    m_queue->events.Unlock();
    return count;
}

}  // namespace svc
