// What the event window needs from the service object whose Control Object it calls back.
#pragma once

#include "platform/Com.h"

namespace svc {

/// Implemented by the printer and the cash drawer service objects. Called only on the thread that created
/// the event window (the application's thread), one event at a time.
class IEventOwner {
public:
    virtual ~IEventOwner() = default;

    /// The Control Object's dispatch (not add-refed for the caller); nullptr when there is none.
    virtual platform::IDispatch* GetControlDispatch() = 0;
    /// Dispatch id of the callback for an event kind (kEventKindDirectIO "SODirectIO", kEventKindError
    /// "SOError", kEventKindOutputComplete "SOOutputComplete", kEventKindStatusUpdate "SOStatusUpdate").
    /// A drawer answers only kinds 2 and 5; DISPID_UNKNOWN for a kind without a callback.
    virtual platform::DISPID GetCallbackId(int eventKind) = 0;
    /// Called just before an ErrorEvent's callback (the printer sets State := OPOS_S_ERROR).
    virtual void OnErrorEventDelivering() = 0;
};

}  // namespace svc
