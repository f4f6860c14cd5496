// Worker thread base: start, wake, stop, a body that misses its limit, an escaping exception.
#include "service_object/base/OPOSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/Thread.h"

namespace svc {
namespace {

using platform::DWORD;
using platform::HANDLE;

/// Exposes the protected start to the tests.
class CTestThread : public COPOSThread {
public:
    using COPOSThread::StartThread;
};

/// A body like the library's: wait for wake or stop, count wakes, leave when the stop flag is set.
std::function<DWORD()> CountingBody(const std::shared_ptr<COPOSThread::Signals>& signals,
                                    const std::shared_ptr<std::atomic<int>>& wakes) {
    return [signals, wakes]() -> DWORD {
        const HANDLE waits[2] = {signals->wake, signals->stop};
        for (;;) {
            platform::WaitForMultipleObjects(2, waits, false, platform::INFINITE);
            if (signals->StopRequested()) break;
            ++*wakes;
        }
        platform::SetEvent(signals->ended);
        return 7;
    };
}

TEST(OPOSThread, StopOfNeverStartedThreadAnswersAtOnce) {
    CTestThread thread;
    const auto start = platform::GetTickCount64();
    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_LT(platform::GetTickCount64() - start, 1000u);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested());
}

TEST(OPOSThread, WakeRunsTheBodyAndStopEndsIt) {
    CTestThread thread;
    auto wakes = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(thread.StartThread(CountingBody(thread.GetSignals(), wakes)));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.StartThread([] { return DWORD{0}; })) << "one thread at a time";

    thread.Wake();
    for (int i = 0; i < 200 && wakes->load() == 0; ++i) platform::Sleep(5);
    EXPECT_EQ(wakes->load(), 1);

    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadHandle(), nullptr);
    EXPECT_FALSE(thread.StopRequested());

    // A stopped thread can be started again. Stop sets the wake event too; a body that woke on the stop
    // event leaves it set, and the next body would count it as one more wake (harmless to the library's
    // bodies, which look at their queues on every wake).
    platform::ResetEvent(thread.GetWakeEvent());
    ASSERT_TRUE(thread.StartThread(CountingBody(thread.GetSignals(), wakes)));
    thread.Wake();
    for (int i = 0; i < 200 && wakes->load() < 2; ++i) platform::Sleep(5);
    EXPECT_EQ(wakes->load(), 2);
    EXPECT_TRUE(thread.Stop(5000));
}

TEST(OPOSThread, BodyThatEndedByItselfDoesNotCostTheLimit) {
    CTestThread thread;
    ASSERT_TRUE(thread.StartThread([] { return DWORD{0}; }));
    platform::WaitForSingleObject(thread.GetThreadHandle(), 5000);
    platform::ResetEvent(thread.GetEndedEvent());
    const auto start = platform::GetTickCount64();
    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_LT(platform::GetTickCount64() - start, 1000u);
}

TEST(OPOSThread, BodyThatStopsItsOwnThreadDoesNotWaitForItself) {
    CTestThread thread;
    auto result = std::make_shared<std::atomic<int>>(-1);
    auto signals = thread.GetSignals();
    ASSERT_TRUE(thread.StartThread([&thread, signals, result]() -> DWORD {
        platform::WaitForSingleObject(signals->wake, platform::INFINITE);
        const auto start = platform::GetTickCount64();
        thread.Stop(5000);
        const bool quick = platform::GetTickCount64() - start < 1000;
        *result = quick && signals->StopRequested() ? 1 : 0;
        return 0;
    }));
    thread.Wake();
    for (int i = 0; i < 400 && result->load() < 0; ++i) platform::Sleep(5);
    EXPECT_EQ(result->load(), 1) << "Stop returned at once and the body still sees its stop request";
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested());
}

TEST(OPOSThread, EscapingExceptionEndsTheThreadWithMinusOne) {
    CTestThread thread;
    ASSERT_TRUE(thread.StartThread([]() -> DWORD { throw 42; }));
    const HANDLE handle = thread.GetThreadHandle();
    ASSERT_EQ(platform::WaitForSingleObject(handle, 5000), platform::WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(platform::GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, static_cast<DWORD>(-1));
    EXPECT_TRUE(thread.Stop(5000));
}

TEST(OPOSThread, BodyThatMissesTheLimitIsLeftBehindSafely) {
    // The body blocks on a gate the test holds, misses the stop limit, and ends only after its owner is gone.
    const HANDLE gate = platform::CreateEvent(true, false);
    auto sawStop = std::make_shared<std::atomic<int>>(-1);
    {
        auto thread = std::make_unique<CTestThread>();
        auto signals = thread->GetSignals();
        ASSERT_TRUE(thread->StartThread([signals, gate, sawStop]() -> DWORD {
            platform::WaitForSingleObject(gate, platform::INFINITE);
            *sawStop = signals->StopRequested() ? 1 : 0;
            platform::SetEvent(signals->ended);
            return 0;
        }));
        signals.reset();
        EXPECT_TRUE(thread->Stop(20));
        EXPECT_FALSE(thread->IsRunning());
        EXPECT_EQ(thread->GetThreadHandle(), nullptr);
        EXPECT_FALSE(thread->StopRequested()) << "the owner's stop flag is 0 again";
        // The owner can start a fresh thread at once and stop it normally.
        auto wakes = std::make_shared<std::atomic<int>>(0);
        ASSERT_TRUE(thread->StartThread(CountingBody(thread->GetSignals(), wakes)));
        EXPECT_TRUE(thread->Stop(5000));
    }  // owner destroyed while the late body still runs
    platform::SetEvent(gate);
    for (int i = 0; i < 400 && sawStop->load() < 0; ++i) platform::Sleep(5);
    EXPECT_EQ(sawStop->load(), 1) << "the late body still sees its stop request and ends";
    platform::CloseHandle(gate);  // the body is past its last use of the gate
}

}  // namespace
}  // namespace svc
