// Threads: exit codes, exceptions, ids, waiting on a thread and giving up on one that does not stop.
#include <atomic>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace platform {
namespace {

// Starts threads through CreateThread and watches them from outside through their handles, with
// waits and exit codes. Where a test needs a thread to be still running, the body blocks on an
// event that the test sets later, so the outcome does not depend on timing. State that a body may
// use after the test has let go of it is captured by shared pointer.
TEST(ThreadTest, ExitCodeIsTheBodysResultOrMinusOneForAnException) {
    struct Case {
        const char* name;
        std::function<DWORD()> body;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"result", [] { return DWORD{42}; }, 42},
        {"zero", [] { return DWORD{0}; }, 0},
        {"std exception", []() -> DWORD { throw std::runtime_error("boom"); }, static_cast<DWORD>(-1)},
        {"other exception", []() -> DWORD { throw 7; }, static_cast<DWORD>(-1)},
    };
    for (const Case& c : cases) {
        HANDLE thread = CreateThread(c.body, nullptr);
        ASSERT_NE(thread, nullptr) << c.name;
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0) << c.name;
        // A zero timeout only polls, so this passes only if the first wait did not use up the
        // signal.
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << c.name << ": stays signalled";
        // No row expects 1234, so a call that left the variable unwritten would show.
        DWORD code = 1234;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, c.exitCode) << c.name;
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(ThreadTest, RunningThreadIsStillActiveAndKnowsItsId) {
    HANDLE go = CreateEvent(true, false);
    // Written by the new thread and read by this one, hence atomic; it is compared only after the
    // wait for the thread's end.
    std::atomic<DWORD> seenId{0};
    DWORD id = 0;
    HANDLE thread = CreateThread(
        [&]() -> DWORD {
            seenId = GetCurrentThreadId();
            WaitForSingleObject(go, INFINITE);
            return 5;
        },
        &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The body is still blocked on go, so the code has to be the placeholder and not the later 5.
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_FALSE(GetExitCodeThread(go, &code)) << "not a thread";
    CloseHandle(thread);
    CloseHandle(go);
}

TEST(ThreadTest, ClosingTheHandleLeavesTheThreadRunning) {
    // Without a handle the thread cannot be waited for, so the body reports through a flag that it
    // co-owns.
    auto done = std::make_shared<std::atomic<bool>>(false);
    HANDLE go = CreateEvent(true, false);
    HANDLE thread = CreateThread(
        [done, go]() -> DWORD {
            WaitForSingleObject(go, INFINITE);
            *done = true;
            return 0;
        },
        nullptr);
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(go);
    // Polls for at most 500 times 10 ms, about five seconds, and leaves early once the flag is
    // set.
    for (int i = 0; i < 500 && !*done; ++i) Sleep(10);
    EXPECT_TRUE(*done);
    CloseHandle(go);
}

TEST(ThreadTest, AbandonedThreadEndsByItselfWithItsSharedStateIntact) {
    struct Shared {
        HANDLE release = CreateEvent(true, false);
        std::atomic<int> touched{0};
    };
    auto shared = std::make_shared<Shared>();
    // Observes the shared state without keeping it alive.
    std::weak_ptr<Shared> watch = shared;
    HANDLE thread = CreateThread(
        [shared]() -> DWORD {
            WaitForSingleObject(shared->release, INFINITE);
            ++shared->touched;  // after the owner gave up on it
            return 3;
        },
        nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    // The call reports success, yet the thread goes on: the next wait still times out, and the
    // exit code is later the body's own 3, not the 0 passed here.
    EXPECT_TRUE(TerminateThread(thread, 0));
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT) << "not killed";
    // Copied first, because shared is null after the reset and the event is still needed to
    // release the body.
    HANDLE release = shared->release;
    shared.reset();  // the owner lets go; the thread still holds the state
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    // The captures must be destroyed before the thread handle is signalled, otherwise this check
    // would race with the ending thread.
    EXPECT_TRUE(watch.expired()) << "the body's captures go when it ends";
    CloseHandle(thread);
    // Shared has no destructor that closes its event, so the test does it once the thread has
    // ended.
    CloseHandle(release);
}

}  // namespace
}  // namespace platform
