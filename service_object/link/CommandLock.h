// The printer link's command lock as its parts take it.
#pragma once

#include "platform/WinTypes.h"

namespace svc {

/// The command lock "OPOSCMDSET" with the port lock inside it. Calls nest on one thread.
class ICommandLock {
public:
    virtual ~ICommandLock() = default;
    /// Takes both within milliseconds; false when the command lock did not come.
    virtual bool LockCommand(platform::DWORD milliseconds) = 0;
    virtual void UnlockCommand() = 0;
};

/// Holds the command lock for a scope (when it came within the limit).
class CCommandHold {
public:
    explicit CCommandHold(ICommandLock& lock, platform::DWORD milliseconds = platform::INFINITE)
        : m_lock(lock), m_owns(lock.LockCommand(milliseconds)) {}
    ~CCommandHold() {
        if (m_owns) m_lock.UnlockCommand();
    }
    CCommandHold(const CCommandHold&) = delete;
    CCommandHold& operator=(const CCommandHold&) = delete;
    bool Owns() const { return m_owns; }

private:
    ICommandLock& m_lock;
    bool m_owns;
};

}  // namespace svc
