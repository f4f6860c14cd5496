// Base of the OPOS event objects: the event kind and the completion shared with a waiting producer.
#pragma once

#include <memory>
#include <mutex>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"

namespace svc {

/// Event kinds (IsKind) and the Control Object callback each one calls.
inline constexpr int kEventKindDirectIO = 2;        ///< "SODirectIO"
inline constexpr int kEventKindError = 3;           ///< "SOError"
inline constexpr int kEventKindOutputComplete = 4;  ///< "SOOutputComplete"
inline constexpr int kEventKindStatusUpdate = 5;    ///< "SOStatusUpdate"

/// The done signal of one event, shared by the event, the dispatcher and a producer that waits, so that
/// whoever outlives the others still holds a valid signal. Set once, when the event was delivered or
/// dropped (destroyed undelivered, delivery stopped); it stays set. Also carries the ErrorEvent's
/// response back to the producer.
class CEventCompletion {
public:
    CEventCompletion();
    ~CEventCompletion();
    CEventCompletion(const CEventCompletion&) = delete;
    CEventCompletion& operator=(const CEventCompletion&) = delete;

    /// Marks the event finished; delivered tells whether the Control Object was reached.
    void Finish(bool delivered);
    /// Like Finish(true) and stores the response the application left (ErrorEvent).
    void FinishWithResponse(platform::LONG response);
    bool IsFinished() const;
    bool WasDelivered() const;
    /// The response stored at delivery, or fallback when none was stored.
    platform::LONG GetResponse(platform::LONG fallback) const;
    /// Manual-reset event, signalled once finished (for waits with other handles).
    platform::HANDLE GetHandle() const { return m_done; }

private:
    platform::HANDLE m_done;
    mutable std::mutex m_mutex;  // guards the fields below; producer, dispatcher and window thread
    bool m_finished = false;
    bool m_delivered = false;
    bool m_hasResponse = false;
    platform::LONG m_response = 0;
};

/// An OPOS event. Destroying an event that was never delivered finishes its completion, which releases
/// a producer that waits for it.
class COPOSEvent : public CObject {
public:
    explicit COPOSEvent(int kind);
    ~COPOSEvent() override;
    COPOSEvent(const COPOSEvent&) = delete;
    COPOSEvent& operator=(const COPOSEvent&) = delete;

    bool IsKind(int kind) const override { return kind == m_kind; }
    int GetKind() const { return m_kind; }
    const std::shared_ptr<CEventCompletion>& GetCompletion() const { return m_completion; }

private:
    int m_kind;
    std::shared_ptr<CEventCompletion> m_completion;
};

}  // namespace svc
