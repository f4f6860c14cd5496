// Threads of the platform layer: start a body at once, wait on its handle, read its exit code.
#pragma once

#include <functional>

#include "platform/Sync.h"
#include "platform/WinTypes.h"

namespace platform {

/// GetExitCodeThread's answer while the thread still runs.
inline constexpr DWORD STILL_ACTIVE = 259;

/// Starts `body` on a new thread at once. The handle is signalled when the body has returned; the body's
/// result is the exit code, and an exception escaping the body ends the thread with exit code (DWORD)-1
/// (logged). Mutexes the thread still owns when it ends become abandoned and its hidden windows are
/// destroyed. Closing the handle does not stop the thread. `threadId` (may be nullptr) receives the new
/// thread's id. nullptr on failure (ERROR_NOT_ENOUGH_MEMORY).
HANDLE CreateThread(std::function<DWORD()> body, DWORD* threadId);

/// The exit code of an ended thread, or STILL_ACTIVE. FALSE for a handle that is not a thread.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

/// Id of the calling thread: unique within the process for its whole life (ids are never reused), never 0.
DWORD GetCurrentThreadId();

/// A thread cannot be killed safely on POSIX. AbandonThread gives up on a thread that missed its stop limit:
/// it is logged and left to end by itself; nothing is torn down under it. The body, its captures and the
/// thread's own record stay alive (the thread holds them) until the body returns, so a late-ending thread
/// never touches freed memory as long as the state it shares with its owner is held by shared_ptr (or is
/// otherwise kept alive). The handle stays valid and is signalled when the thread finally ends.
BOOL AbandonThread(HANDLE thread);

/// Kept for code written against the Windows call: the same as AbandonThread; `exitCode` is not applied (the
/// exit code stays STILL_ACTIVE until the body really returns, then is the body's own).
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

}  // namespace platform
