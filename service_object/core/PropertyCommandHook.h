// How the property model reaches the printer: the command lock and the byte sending of property changes.
#pragma once

#include <cstdint>
#include <span>

namespace svc {

/// The printer link's command lock and its byte sending, as SetPropertyNumber needs them. The property
/// changes that send bytes (CharacterSet, RecLineChars, RecLineHeight) build them with the command set
/// and hand them here, under the command lock. The default does nothing and reports every send as
/// written: a service object without a printer link stores the values and sends nothing. The printer
/// model installs a hook on the printer link.
class CPropertyCommandHook {
public:
    virtual ~CPropertyCommandHook() = default;

    /// Takes the command lock (no time limit). Calls nest: every LockCommand is paired with UnlockCommand.
    virtual void LockCommand() {}
    virtual void UnlockCommand() {}
    /// Writes the bytes to the printer; true when every byte was written.
    virtual bool SendData(std::span<const std::uint8_t> bytes) {
        (void)bytes;
        return true;
    }
    /// Asks a transfer in progress to stop (until the matching EndStopTransfers), so that disabling,
    /// releasing and closing never wait for the command lock behind a long job. Calls nest.
    virtual void BeginStopTransfers() {}
    virtual void EndStopTransfers() {}
    /// A stop is requested: a transfer that failed now was stopped, not refused by the printer.
    virtual bool TransfersStopping() const { return false; }
};

/// Keeps transfers stopped for a scope (when asked to).
class CTransferStopGuard {
public:
    CTransferStopGuard(CPropertyCommandHook& hook, bool stop) : m_hook(stop ? &hook : nullptr) {
        if (m_hook != nullptr) m_hook->BeginStopTransfers();
    }
    ~CTransferStopGuard() {
        if (m_hook != nullptr) m_hook->EndStopTransfers();
    }
    CTransferStopGuard(const CTransferStopGuard&) = delete;
    CTransferStopGuard& operator=(const CTransferStopGuard&) = delete;

private:
    CPropertyCommandHook* m_hook;
};

/// Holds the command lock of a hook for a scope.
class CCommandLockGuard {
public:
    explicit CCommandLockGuard(CPropertyCommandHook& hook) : m_hook(hook) { m_hook.LockCommand(); }
    ~CCommandLockGuard() { m_hook.UnlockCommand(); }
    CCommandLockGuard(const CCommandLockGuard&) = delete;
    CCommandLockGuard& operator=(const CCommandLockGuard&) = delete;

private:
    CPropertyCommandHook& m_hook;
};

}  // namespace svc
