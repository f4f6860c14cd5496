// Per-thread message queues and hidden windows: posts from any thread, dispatch on the window's own thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Sync.h"
#include "platform/WinTypes.h"

namespace platform {

/// Opaque window token (never dereferenced; a destroyed window's token is never reused).
class WindowObject;
using HWND = WindowObject*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// Message handler of a hidden window; runs on the window's thread inside DispatchMessage.
using WNDPROC = std::function<LRESULT(HWND, UINT msg, WPARAM, LPARAM)>;

struct MSG {
    HWND hwnd = nullptr;  ///< target window; nullptr for a thread message
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  ///< GetTickCount() when posted
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
inline constexpr DWORD QS_ALLINPUT = 0x04FF;

inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_INVALID_THREAD_ID = 1444;

/// Creates a hidden window owned by the calling thread: its messages are dispatched only when this thread
/// pumps. `windowName` (may be nullptr) and `controlId` are kept for diagnostics (GetWindowControlId).
/// nullptr when `proc` is empty.
HWND CreateHiddenWindow(WNDPROC proc, const char16_t* windowName, int controlId);

/// Destroys a window (from any thread; a handler running right now finishes). Messages still queued for it
/// are dropped, later posts fail and a message for it is never dispatched. FALSE for an unknown or destroyed
/// window.
BOOL DestroyWindow(HWND window);

/// True while the window exists.
BOOL IsWindow(HWND window);

/// The control id the window was created with; 0 for an unknown window.
int GetWindowControlId(HWND window);

/// Queues a message for the window's thread (from any thread); nullptr posts a thread message to the calling
/// thread. FALSE (ERROR_INVALID_WINDOW_HANDLE) for an unknown or destroyed window.
BOOL PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

/// Queues a thread message (hwnd nullptr) for the thread with that id. The thread needs a queue: it has one
/// once it has created a window or called any of the message functions. FALSE (ERROR_INVALID_THREAD_ID)
/// otherwise.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

/// Asks the calling thread's loop to end: GetMessage answers FALSE once the messages queued before are taken.
void PostQuitMessage(int exitCode);

/// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the calling thread's first message matching the filter:
/// `window` nullptr = any, else that window's messages; `msgMin` = `msgMax` = 0 = any number, else the
/// inclusive range. WM_QUIT (wParam = exit code) is answered when no other matching message is queued. FALSE
/// when none matches.
BOOL PeekMessage(MSG* msg, HWND window, UINT msgMin, UINT msgMax, UINT removeFlag);

/// Blocks until a matching message is queued for the calling thread and takes it. FALSE for WM_QUIT, -1 on a
/// bad argument, TRUE otherwise.
BOOL GetMessage(MSG* msg, HWND window, UINT msgMin, UINT msgMax);

/// Runs the target window's handler on the calling thread and answers its result; 0 without a call when the
/// message has no window or the window was destroyed.
LRESULT DispatchMessage(const MSG* msg);

/// Like WaitForMultipleObjects, and also answers WAIT_OBJECT_0 + count when a message arrived in the calling
/// thread's queue since the thread last looked (PeekMessage / GetMessage), or is queued and not yet looked
/// at. `wakeMask` 0 disables the message wake; any other mask (e.g. QS_ALLINPUT) wakes for every posted
/// message.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                                DWORD wakeMask);

/// Dispatches the calling thread's messages for up to `milliseconds` (0: only those queued now), sleeping
/// while the queue is empty. FALSE when WM_QUIT was taken (it is posted again so an outer loop sees it too).
BOOL PumpMessages(DWORD milliseconds);

}  // namespace platform
