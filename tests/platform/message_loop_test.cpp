// Hidden windows and message queues: posting from other threads, pumping, filters, destruction and quitting.
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace platform {
namespace {

// A window on the test thread that records what it was given.
struct Recorder {
    // Declared before window so that it exists before the handler that fills it. The handler
    // captures this, so a Recorder must stay where it was built.
    std::vector<std::pair<UINT, WPARAM>> seen;
    HWND window = CreateHiddenWindow(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            seen.emplace_back(msg, wParam);
            // Returning wParam + 1 lets a test recognise the handler's result: a message with
            // wParam 1 answers 2.
            return static_cast<LRESULT>(wParam) + 1;
        },
        u"EventInterfaceWindow", 1462);
    // Also runs after a test has destroyed the window itself; that second call just answers false.
    ~Recorder() { DestroyWindow(window); }
};

TEST(MessageLoopTest, PostsFromAnotherThreadAreDispatchedInOrderOnlyWhenPumped) {
    Recorder recorder;
    ASSERT_NE(recorder.window, nullptr);
    EXPECT_EQ(GetWindowControlId(recorder.window), 1462);
    // The join makes sure that all fifty posts are done before the checks. Seen needs no lock,
    // because the handler runs on the test thread inside PumpMessages.
    std::thread([&] {
        for (WPARAM i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(recorder.window, WM_COMMAND, i, 0));
    }).join();
    EXPECT_TRUE(recorder.seen.empty()) << "nothing runs until this thread pumps";
    EXPECT_TRUE(PumpMessages(0));
    ASSERT_EQ(recorder.seen.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i) EXPECT_EQ(recorder.seen[i], std::make_pair(WM_COMMAND, i));
}

TEST(MessageLoopTest, DestroyedWindowGetsNothingMore) {
    Recorder recorder;
    ASSERT_TRUE(PostMessage(recorder.window, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(recorder.window, WM_USER, 2, 0));
    MSG stale;
    ASSERT_TRUE(PeekMessage(&stale, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&stale), 2) << "handler's result";
    // This message is only looked at, so the window is destroyed with one copy held in stale and
    // the same message still queued.
    ASSERT_TRUE(PeekMessage(&stale, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(DestroyWindow(recorder.window));
    EXPECT_FALSE(IsWindow(recorder.window));
    // The handler would have answered 3 for wParam 2, so 0 shows that it was not called.
    EXPECT_EQ(DispatchMessage(&stale), 0);
    EXPECT_FALSE(PostMessage(recorder.window, WM_USER, 3, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "queued messages were dropped";
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_FALSE(DestroyWindow(recorder.window));
}

TEST(MessageLoopTest, PeekFiltersByWindowAndRange) {
    Recorder a;
    Recorder b;
    PostMessage(a.window, WM_USER + 5, 1, 0);
    PostMessage(b.window, WM_COMMAND, 2, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 9, 3, 0);
    MSG msg;
    // The message for b is taken although the one for a was posted first.
    ASSERT_TRUE(PeekMessage(&msg, b.window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // WM_USER + 5 lies below the range, so the thread message is found. A null window filter
    // matches messages without a window as well.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 6, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    // The WM_COMMAND message has already been removed; only WM_USER + 5 for a is left.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a.window);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageLoopTest, MsgWaitWakesForAMessageOrAnObject) {
    HANDLE event = CreateEvent(false, false);
    Recorder recorder;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 10, QS_ALLINPUT), WAIT_TIMEOUT);

    std::thread poster([&] {
        Sleep(20);
        PostMessage(recorder.window, WM_USER, 7, 0);
    });
    // A message is reported as the index after the last handle, which is 1 with one handle.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    // The posted message is still queued here, so only the zero mask can explain the timeout.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 10, 0), WAIT_TIMEOUT)
        << "no message wake without a mask";
    PumpMessages(0);
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 10, QS_ALLINPUT), WAIT_TIMEOUT) << "nothing new";

    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(MessageLoopTest, GetMessageLoopOnItsOwnThreadEndsOnQuit) {
    HANDLE ready = CreateEvent(true, false);
    HWND window = nullptr;
    // Read by the test only after the wait for the thread to end, so it needs no lock.
    std::vector<WPARAM> handled;  // the loop thread's own
    HANDLE thread = CreateThread(
        [&]() -> DWORD {
            // The window is created on the loop's own thread, so that posts to it arrive in the
            // queue this loop reads.
            window = CreateHiddenWindow(
                [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
                    handled.push_back(wParam);
                    if (msg == WM_USER + 1) PostQuitMessage(static_cast<int>(wParam));
                    return 0;
                },
                nullptr, 0);
            // Signalled only once window is set, so the test cannot post to a null handle.
            SetEvent(ready);
            MSG msg;
            BOOL got;
            while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) DispatchMessage(&msg);
            // The loop also ends on a negative result, so 999 marks any end other than WM_QUIT.
            return got == 0 && msg.message == WM_QUIT ? static_cast<DWORD>(msg.wParam) : 999;
        },
        nullptr);
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(PostMessage(window, WM_USER, 10, 0));
    EXPECT_TRUE(PostMessage(window, WM_USER + 1, 77, 0));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // 77 travels from the posted wParam through PostQuitMessage into the WM_QUIT message and out
    // as the thread's exit code.
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(handled, (std::vector<WPARAM>{10, 77}));
    EXPECT_FALSE(IsWindow(window)) << "a thread's windows end with it";
    EXPECT_FALSE(PostMessage(window, WM_USER, 1, 0));
    CloseHandle(thread);
    CloseHandle(ready);
}

TEST(MessageLoopTest, PumpStopsAtQuitAndLeavesItForTheOuterLoop) {
    Recorder recorder;
    PostMessage(recorder.window, WM_USER, 1, 0);
    PostQuitMessage(4);
    PostMessage(recorder.window, WM_USER, 2, 0);
    // False reports the quit, yet the message posted after PostQuitMessage is still dispatched
    // first. The GetMessage below finds the quit with its code 4, so an outer loop would end too.
    EXPECT_FALSE(PumpMessages(1000));
    EXPECT_EQ(recorder.seen.size(), 2u) << "quit comes after the queued messages";
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

}  // namespace
}  // namespace platform
