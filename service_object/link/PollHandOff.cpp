// The mailbox by which the status thread hands its poll to the sender that holds the command lock.
#include "service_object/link/PollHandOff.h"

#include <algorithm>

namespace svc {

int CPollHandOff::Ask(std::uint8_t* out, ICommandLock& lock,
                      const std::function<int(std::uint8_t*)>& pollLocked) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock guard(m_mutex);
    m_served = false;
    m_wanted = true;
    m_changed.notify_all();  // a sender waiting between two pieces takes it at once
    const auto giveUp = Clock::now() + (m_senderStuck.load() ? kStuckServeWait : kServeWait);
    for (;;) {
        if (m_taken) m_changed.wait_for(guard, kServedWait, [&] { return m_served; });
        if (m_served) {
            m_senderStuck.store(false);
            m_served = false;
            if (out != nullptr) std::copy(m_reply.begin(), m_reply.end(), out);
            return m_result;
        }
        if (m_taken) continue;
        guard.unlock();
        {
            CCommandHold command(lock, 10);
            if (command.Owns()) {
                guard.lock();
                m_wanted = false;
                guard.unlock();
                m_senderStuck.store(false);
                return pollLocked(out);
            }
        }
        guard.lock();
        if (!m_wanted && !m_taken && !m_served) {
            m_wanted = true;
            m_changed.notify_all();
        }
        if (!m_taken && !m_served && Clock::now() >= giveUp) {
            // Whoever holds the command lock takes no poll (a write that does not move): a failed poll.
            m_wanted = false;
            m_senderStuck.store(true);
            return 0;
        }
    }
}

bool CPollHandOff::TakeRequest() {
    std::lock_guard guard(m_mutex);
    if (!m_wanted) return false;
    m_wanted = false;
    m_taken = true;
    return true;
}

void CPollHandOff::Answer(int result, const StatusBytes& reply) {
    {
        std::lock_guard guard(m_mutex);
        m_taken = false;
        m_served = true;
        m_result = result;
        m_reply = reply;
    }
    m_changed.notify_all();
}

void CPollHandOff::WaitBetweenPieces(long long us, const std::function<bool()>& stopping) {
    std::unique_lock guard(m_mutex);
    m_changed.wait_for(guard, std::chrono::microseconds(us), [&] { return m_wanted || stopping(); });
}

void CPollHandOff::WakeForStop(const std::function<void()>& change) {
    {
        std::lock_guard guard(m_mutex);  // a sender between two pieces sees it when it waits or wakes
        change();
    }
    m_changed.notify_all();
}

}  // namespace svc
