// The mailbox by which the status thread hands its poll to the sender that holds the command lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "service_object/link/CommandLock.h"
#include "service_object/link/StatusBytes.h"

namespace svc {

/// While a sender holds the command lock for a long write, the status thread cannot make its exchange
/// itself: it posts a request here and the sender makes the exchange between two pieces and posts the
/// result back. A sender that does not take the request in time (it is stuck in a write) makes the poll
/// fail instead of keeping the status thread waiting.
///
/// Threads: Ask runs on the status thread; TakeRequest, Answer and WaitBetweenPieces on the sender that holds
/// the command lock; WakeForStop on any thread. Every field is guarded by m_mutex.
class CPollHandOff {
public:
    /// How long the status thread waits for a busy sender to take its poll, and the same once a sender
    /// failed to take one and has not taken one since (it is still stuck).
    static constexpr auto kServeWait = std::chrono::milliseconds(150);
    static constexpr auto kStuckServeWait = std::chrono::milliseconds(20);
    /// How long the status thread waits for a poll that a sender took.
    static constexpr auto kServedWait = std::chrono::milliseconds(2000);

    /// The status thread's side, after it found the command lock taken: posts the request and waits for the
    /// sender's answer, trying meanwhile to take the lock itself (then it makes the exchange itself with
    /// pollLocked). The poll's result: 1 with the reply in out (may be null), or 0 when it failed or no
    /// sender took it in time.
    int Ask(std::uint8_t* out, ICommandLock& lock, const std::function<int(std::uint8_t*)>& pollLocked);
    /// The sender's side: true when the status thread asks for a poll (the sender now makes it and Answers).
    bool TakeRequest();
    /// The result of the poll taken.
    void Answer(int result, const StatusBytes& reply);
    /// A sender's wait between two pieces: up to us microseconds, less when the status thread asks for a
    /// poll or stopping() turns true.
    void WaitBetweenPieces(long long us, const std::function<bool()>& stopping);
    /// Wakes a sender waiting between pieces after a stop was requested (change flags before calling).
    void WakeForStop(const std::function<void()>& change);
    /// A sender failed to take the last poll and has not taken one since.
    bool IsSenderStuck() const { return m_senderStuck.load(); }
    /// The status thread made its exchange itself: a sender is no longer counted as stuck.
    void ClearStuck() { m_senderStuck.store(false); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false;  ///< the status thread waits for a sender to take it
    bool m_taken = false;   ///< a sender makes the exchange now
    bool m_served = false;  ///< the result below is ready
    int m_result = 0;
    StatusBytes m_reply{};
    std::atomic<bool> m_senderStuck{false};  ///< the status thread's own view
};

}  // namespace svc
