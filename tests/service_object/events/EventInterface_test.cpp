// Event delivery: order on the window's thread, freeze, clear, ErrorEvent answers, stop and late messages.
#include "service_object/events/EventInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "control/ControlObject.h"
#include "platform/MessageLoop.h"
#include "platform/Thread.h"
#include "service_object/base/Opos.h"
#include "service_object/events/DirectIOEvent.h"

namespace svc {
namespace {

using control::CallbackCall;
using control::CControlObject;
using platform::ComPtr;

/// A service object as the event window sees it: the Control Object's callbacks looked up by name.
class CTestOwner : public IEventOwner {
public:
    // The control is held as a plain pointer and no reference is taken here, so the fixture's
    // ComPtr must outlive this owner and the event interface that calls it.
    CTestOwner(CControlObject* control, int mode) : m_control(control), m_mode(mode) {}

    platform::IDispatch* GetControlDispatch() override { return m_control; }
    // Which callbacks exist depends on the mode. With mode 0 all four kinds have a name; with
    // another mode Error and OutputComplete have none and answer DISPID_UNKNOWN, which the drawer
    // test relies on to see those events swallowed.
    platform::DISPID GetCallbackId(int kind) override {
        const char16_t* name = nullptr;
        switch (kind) {
            case kEventKindDirectIO:
                name = u"SODirectIO";
                break;
            case kEventKindError:
                name = m_mode == 0 ? u"SOError" : nullptr;
                break;
            case kEventKindOutputComplete:
                name = m_mode == 0 ? u"SOOutputComplete" : nullptr;
                break;
            case kEventKindStatusUpdate:
                name = u"SOStatusUpdate";
                break;
            default:
                break;
        }
        // The id starts as DISPID_UNKNOWN and the lookup's result is not examined, so a kind
        // without a name answers "no such callback" without asking the control.
        platform::DISPID id = platform::DISPID_UNKNOWN;
        if (name != nullptr) platform::GetDispId(m_control, name, &id);
        return id;
    }
    // Stands in for the service object's State property: the tests read the value inside the
    // SOError handler, to see that the change comes before the callback, and after a drawer run,
    // to see that it did not happen.
    void OnErrorEventDelivering() override { state = OPOS_S_ERROR; }

    std::atomic<long> state{OPOS_S_IDLE};

private:
    CControlObject* m_control;
    int m_mode;
};

class EventInterfaceTest : public ::testing::Test {
protected:
    // The window belongs to the thread that calls this, so the same thread must pump messages for
    // callbacks to run. The owner is built first because the interface is given its raw pointer.
    void Open(int mode = CEventInterface::kWindowModePrinter) {
        owner = std::make_unique<CTestOwner>(control.Get(), mode);
        events = std::make_unique<CEventInterface>();
        ASSERT_TRUE(events->CreateEventWindow(owner.get(), mode));
        ASSERT_TRUE(events->StartDelivery());
    }
    // The interface goes first, while the owner and control it points to still exist. The pump
    // afterwards drains what is left in this thread's queue, so that a leftover message does not
    // reach the next test.
    void TearDown() override {
        events.reset();
        platform::PumpMessages(0);
    }
    /// Waits until a message for the event window is queued on this thread (the dispatcher posted one).
    void WaitPosted() {
        platform::MSG msg;
        // Up to 400 rounds of 5 ms, about two seconds. PM_NOREMOVE leaves the message in the
        // queue, so the event stays posted but undelivered, which is the state the callers want to
        // test.
        for (int i = 0; i < 400; ++i) {
            if (platform::PeekMessage(&msg, events->GetWindow(), 0, 0, platform::PM_NOREMOVE)) return;
            platform::Sleep(5);
        }
        FAIL() << "nothing was posted";
    }
    // Filters the recorded calls down to the status values in call order; calls of other kinds are
    // skipped, so a test can mix kinds and still compare one plain list.
    std::vector<long> StatusValues() {
        std::vector<long> values;
        for (const CallbackCall& call : control->GetCalls()) {
            if (call.method == u"SOStatusUpdate") values.push_back(call.numbers.at(0));
        }
        return values;
    }

    // Declaration order matters: members are destroyed in reverse, so the interface goes before
    // its owner and the owner before the control.
    ComPtr<CControlObject> control = CControlObject::Create();
    std::unique_ptr<CTestOwner> owner;
    std::unique_ptr<CEventInterface> events;
};

TEST_F(EventInterfaceTest, WindowTakesNameModeAndControlId) {
    Open(CEventInterface::kWindowModeDrawer);
    EXPECT_EQ(events->GetWindowMode(), 1);
    EXPECT_EQ(platform::GetWindowControlId(events->GetWindow()), 1463);
    // A second call only changes the owner.
    EXPECT_TRUE(events->CreateEventWindow(owner.get(), 0));
    // The second call asked for mode 0, yet the mode stays 1: an existing window keeps the mode it
    // was created with, and delivery goes on running.
    EXPECT_EQ(events->GetWindowMode(), 1);
    EXPECT_TRUE(events->IsDelivering());
    EXPECT_FALSE(events->StartDelivery()) << "already running";
}

TEST_F(EventInterfaceTest, EventsArriveInOrderOnThePumpingThreadOnly) {
    Open();
    std::atomic<long> stateSeenInError{0};
    control->SetHandler([&](const CallbackCall& call, platform::LONG*, platform::BSTR*) {
        if (call.method == u"SOError") stateSeenInError = owner->state.load();
        return platform::S_OK;
    });
    // Raised from another thread, as the output worker and the status thread do.
    std::thread producer([&] {
        // The last argument false means the raise does not wait for delivery. That is why the
        // producer can be joined below although nobody has pumped yet.
        events->RaiseStatusUpdate(PTR_SUE_COVER_OPEN, false);
        events->RaiseOutputComplete(7, false);
        long response = OPOS_EPTR_REC_EMPTY;
        events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, false);
        events->RaiseStatusUpdate(PTR_SUE_COVER_OK, false);
    });
    producer.join();
    WaitPosted();
    // One message is known to be posted by now; the short sleep gives a callback made on the wrong
    // thread time to show up before the count is checked.
    platform::Sleep(20);
    EXPECT_EQ(control->GetCallCount(), 0u) << "nothing is called until the window's thread pumps";

    // The first argument is the total number of recorded calls to reach, not a number of further
    // calls; the second limits the wait.
    ASSERT_TRUE(control->PumpUntil(4, 10000));
    const auto calls = control->GetCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, u"SOStatusUpdate");
    EXPECT_EQ(calls[0].numbers, (std::vector<long>{PTR_SUE_COVER_OPEN}));
    EXPECT_EQ(calls[1].method, u"SOOutputComplete");
    EXPECT_EQ(calls[1].numbers, (std::vector<long>{7}));
    EXPECT_EQ(calls[2].method, u"SOError");
    // The order is result code, extended code, locus and response. The second number is
    // RaiseError's first argument and the fourth is the value the producer put in its response
    // beforehand, so both are OPOS_EPTR_REC_EMPTY here.
    EXPECT_EQ(calls[2].numbers,
              (std::vector<long>{OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY, OPOS_EL_OUTPUT, OPOS_EPTR_REC_EMPTY}));
    EXPECT_EQ(calls[3].numbers, (std::vector<long>{PTR_SUE_COVER_OK}));
    // This thread created the window and pumps it, so its id must appear in the calls although the
    // events were raised by the producer thread.
    for (const CallbackCall& call : calls) EXPECT_EQ(call.threadId, platform::GetCurrentThreadId());
    EXPECT_EQ(stateSeenInError.load(), OPOS_S_ERROR) << "State reads error while the handler runs";
}

TEST_F(EventInterfaceTest, DrawerWindowRoutesOnlyStatusAndDirectIO) {
    Open(CEventInterface::kWindowModeDrawer);
    long response = 0;
    // The two events without a drawer callback are raised first on purpose: they must be consumed
    // without blocking the status and DirectIO events queued behind them.
    events->RaiseOutputComplete(1, false);
    events->RaiseError(OPOS_EPTR_COVER_OPEN, &response, false);
    events->RaiseStatusUpdate(CASH_SUE_DRAWEROPEN, false);
    events->QueueEvent(std::make_unique<CDirectIOEvent>(9, 3, u"abc"), false);
    ASSERT_TRUE(control->PumpUntil(2, 10000));
    // Four events were raised and two calls are expected. Pumping a little longer would reveal a
    // third call that the wait for two had not yet seen.
    platform::PumpMessages(50);
    const auto calls = control->GetCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, u"SOStatusUpdate");
    EXPECT_EQ(calls[1].method, u"SODirectIO");
    EXPECT_EQ(calls[1].numbers, (std::vector<long>{9, 3}));
    EXPECT_EQ(calls[1].text, u"abc");
    // An error event without a callback must not move the state to error, because no handler would
    // run to answer it.
    EXPECT_EQ(owner->state.load(), OPOS_S_IDLE);
}

TEST_F(EventInterfaceTest, FrozenEventsWaitInOrderUntilThawed) {
    Open();
    events->SetFrozen(true);
    EXPECT_TRUE(events->IsFrozen());
    events->RaiseStatusUpdate(PTR_SUE_REC_NEAREMPTY, false);
    events->RaiseStatusUpdate(PTR_SUE_REC_EMPTY, false);
    // The thread does pump here, so the missing calls below are due to the freeze and not to an
    // idle message loop.
    platform::PumpMessages(50);
    EXPECT_EQ(control->GetCallCount(), 0u);
    EXPECT_EQ(events->GetQueuedCount(), 2);

    events->SetFrozen(false);
    ASSERT_TRUE(control->PumpUntil(2, 10000));
    EXPECT_EQ(StatusValues(), (std::vector<long>{PTR_SUE_REC_NEAREMPTY, PTR_SUE_REC_EMPTY}));
}

TEST_F(EventInterfaceTest, FreezingFromAHandlerStopsBeforeTheNextEvent) {
    Open();
    control->SetHandler([&](const CallbackCall& call, platform::LONG*, platform::BSTR*) {
        // The handler runs on the pumping thread in the middle of a delivery. SetFrozen must
        // therefore return without waiting for that delivery to end, and must hold back event 2,
        // which is already queued.
        if (call.numbers.at(0) == 1) events->SetFrozen(true);
        return platform::S_OK;
    });
    events->SetFrozen(true);  // queue all three before delivery starts
    for (long value = 1; value <= 3; ++value) events->RaiseStatusUpdate(value, false);
    events->SetFrozen(false);
    ASSERT_TRUE(control->PumpUntil(1, 10000));
    platform::PumpMessages(100);
    EXPECT_EQ(StatusValues(), (std::vector<long>{1}));
    events->RaiseStatusUpdate(4, false);  // producers still queue while frozen
    // Event 1 was delivered and 2 and 3 were held back; with the new 4 that makes three.
    EXPECT_EQ(events->GetQueuedCount(), 3);

    events->SetFrozen(false);
    // Event 1 still counts in the total, so reaching 4 means that 2, 3 and 4 have arrived.
    ASSERT_TRUE(control->PumpUntil(4, 10000));
    EXPECT_EQ(StatusValues(), (std::vector<long>{1, 2, 3, 4}));
}

TEST_F(EventInterfaceTest, ClearEventsDropsQueuedAndPostedEventsOfEveryKind) {
    Open();
    // One event posted but not yet handled (the window's thread is not pumping) ...
    events->RaiseOutputComplete(1, false);
    // Waiting here makes sure the first event has left the queue before the freeze. Without it the
    // count of 3 below could also include that event.
    WaitPosted();
    // ... and three queued behind a freeze.
    events->SetFrozen(true);
    long response = 0;
    events->RaiseStatusUpdate(PTR_SUE_COVER_OPEN, false);
    events->RaiseOutputComplete(2, false);
    events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, false);
    EXPECT_EQ(events->GetQueuedCount(), 3);

    // Has to reach both places an event can be: the three in the queue and the one already posted
    // to the window. The count covers just the queue, so the posted one is checked by pumping
    // after the thaw.
    events->ClearEvents();
    EXPECT_EQ(events->GetQueuedCount(), 0);
    events->SetFrozen(false);
    platform::PumpMessages(100);
    EXPECT_EQ(control->GetCallCount(), 0u) << "the posted message finds its event gone and does nothing";

    // A fresh event shows that clearing did not leave the dispatcher waiting for the delivery of
    // the event it dropped.
    events->RaiseStatusUpdate(PTR_SUE_COVER_OK, false);
    ASSERT_TRUE(control->PumpUntil(1, 10000));
    EXPECT_EQ(StatusValues(), (std::vector<long>{PTR_SUE_COVER_OK}));
}

TEST_F(EventInterfaceTest, ErrorResponseReachesTheWaitingProducer) {
    struct Case {
        const char* name;
        std::optional<long> answer;
        long expected;
    };
    // With no answer set, the control leaves the response alone, so the producer gets back the
    // value it passed in. The start value differs from the two answers, so the cases can be told
    // apart.
    const Case cases[] = {{"clear", OPOS_ER_CLEAR, OPOS_ER_CLEAR},
                          {"retry", OPOS_ER_RETRY, OPOS_ER_RETRY},
                          {"unchanged", std::nullopt, OPOS_EPTR_REC_EMPTY}};
    Open();
    for (const Case& c : cases) {
        // Resets the recorded total, otherwise the wait for one call below would be satisfied at
        // once by the previous case.
        control->ClearCalls();
        control->SetErrorResponse(c.answer);
        // A waiting raise blocks its thread until the event is handled, so it needs a thread of
        // its own while this one pumps.
        auto produced = std::async(std::launch::async, [&] {
            long response = OPOS_EPTR_REC_EMPTY;
            events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, true);
            return response;
        });
        ASSERT_TRUE(control->PumpUntil(1, 10000)) << c.name;
        // The bounded wait comes before get(), which has no limit: a producer that was not
        // released is reported by name.
        ASSERT_EQ(produced.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
        EXPECT_EQ(produced.get(), c.expected) << c.name;
    }
}

TEST_F(EventInterfaceTest, WaitingProducerIsReleasedWhenItsEventIsCleared) {
    Open();
    events->SetFrozen(true);
    auto produced = std::async(std::launch::async, [&] {
        long response = OPOS_EPTR_COVER_OPEN;
        events->RaiseError(OPOS_EPTR_COVER_OPEN, &response, true);
        return response;
    });
    // The producer thread starts in its own time, so the queue is polled until its event is there.
    // Clearing earlier would miss it.
    for (int i = 0; i < 400 && events->GetQueuedCount() == 0; ++i) platform::Sleep(5);
    ASSERT_EQ(events->GetQueuedCount(), 1);
    // A timeout is the wanted outcome: it proves that the producer is still blocked, so its later
    // release must come from ClearEvents.
    EXPECT_EQ(produced.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    events->ClearEvents();
    ASSERT_EQ(produced.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // No handler ran, so the response is still the value the producer set.
    EXPECT_EQ(produced.get(), OPOS_EPTR_COVER_OPEN);
}

TEST_F(EventInterfaceTest, StopWithoutPumpingEndsInTimeAndReleasesTheProducer) {
    Open();
    events->RaiseStatusUpdate(1, false);
    auto produced = std::async(std::launch::async, [&] {
        long response = OPOS_EPTR_REC_EMPTY;
        events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, true);
        return response;
    });
    events->RaiseStatusUpdate(2, false);
    // The application's thread does not pump: the dispatcher posts and waits on each event in turn.
    const auto start = platform::GetTickCount64();
    events->StopDelivery(5000);
    // 5000 is the limit given to the stop, so a stop that had to use it up would measure at least
    // that much.
    EXPECT_LT(platform::GetTickCount64() - start, 5000u);
    EXPECT_FALSE(events->IsDelivering());
    ASSERT_EQ(produced.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(produced.get(), OPOS_EPTR_REC_EMPTY);

    // Messages posted before the stop are still in this thread's queue; pumping now lets them
    // arrive and shows that they no longer lead to a callback.
    platform::PumpMessages(50);
    EXPECT_EQ(control->GetCallCount(), 0u) << "nothing is delivered after delivery stopped";
    // A waiting raise while delivery is stopped does not hang.
    long response = 5;
    events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, true);
    // The marker value 5 comes back untouched: the raise returned without an answer instead of
    // blocking on delivery that is not running.
    EXPECT_EQ(response, 5);

    // Started again, delivery picks up what was raised meanwhile.
    ASSERT_TRUE(events->StartDelivery());
    events->RaiseStatusUpdate(3, false);
    // Two calls are expected although one event was raised after the restart: the error raised
    // while delivery was stopped stayed in the queue and goes first, then status 3.
    ASSERT_TRUE(control->PumpUntil(2, 10000));
    EXPECT_EQ(StatusValues().back(), 3);
}

TEST_F(EventInterfaceTest, StopWhileTheLastEventAwaitsDeliveryDoesNotUseTheLimit) {
    Open();
    events->RaiseStatusUpdate(1, false);
    WaitPosted();  // the queue is empty and the dispatcher waits for this event's delivery
    const auto start = platform::GetTickCount64();
    events->StopDelivery(5000);
    // The bound lies a second below the limit, so a dispatcher that slept through the stop request
    // and woke at the timeout fails clearly, while a slow machine still has room.
    EXPECT_LT(platform::GetTickCount64() - start, 4000u) << "the dispatch thread missed the stop";
    EXPECT_FALSE(events->IsDelivering());
}

TEST_F(EventInterfaceTest, MessageArrivingAfterTheInterfaceWentDoesNothing) {
    Open();
    // Two events are needed: the dispatcher posts one and waits for its delivery, so the other is
    // still queued at destruction.
    events->RaiseStatusUpdate(1, false);
    events->RaiseStatusUpdate(2, false);
    WaitPosted();
    events.reset();  // destroyed while a message is posted to its window and an event still queued
    platform::PumpMessages(50);
    EXPECT_EQ(control->GetCallCount(), 0u);
}

TEST_F(EventInterfaceTest, FailingCallbackDoesNotStallDelivery) {
    Open();
    control->SetHandler([](const CallbackCall& call, platform::LONG* ref, platform::BSTR*) {
        if (call.method != u"SOError") return platform::S_OK;
        *ref = OPOS_ER_CLEAR;  // written, but the call fails: the answer does not count
        return platform::E_FAIL;
    });
    auto produced = std::async(std::launch::async, [&] {
        long response = OPOS_EPTR_REC_EMPTY;
        events->RaiseError(OPOS_EPTR_REC_EMPTY, &response, true);
        return response;
    });
    ASSERT_TRUE(control->PumpUntil(1, 10000));
    ASSERT_EQ(produced.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The handler wrote OPOS_ER_CLEAR but returned a failure, so the producer must see its own
    // start value.
    EXPECT_EQ(produced.get(), OPOS_EPTR_REC_EMPTY);
    events->RaiseStatusUpdate(PTR_SUE_IDLE, false);
    // The failed SOError call was recorded as the first, so a total of 2 means that the status
    // event got through after it.
    ASSERT_TRUE(control->PumpUntil(2, 10000));
    EXPECT_EQ(StatusValues(), (std::vector<long>{PTR_SUE_IDLE}));
}

TEST_F(EventInterfaceTest, CallbackThatClosesTheServiceObject) {
    Open();
    // The interface is destroyed inside a callback it is making itself. After the handler returns,
    // the delivery code must not touch the object again, and the destructor must not wait for the
    // delivery it is called from.
    control->SetHandler([&](const CallbackCall&, platform::LONG*, platform::BSTR*) {
        events.reset();  // the application closes and releases the service object from its event handler
        return platform::S_OK;
    });
    events->RaiseStatusUpdate(1, false);
    events->RaiseStatusUpdate(2, false);
    ASSERT_TRUE(control->PumpUntil(1, 10000));
    platform::PumpMessages(50);
    // The second event was still pending when the interface went and is dropped with it.
    EXPECT_EQ(control->GetCallCount(), 1u);
}

}  // namespace
}  // namespace svc
