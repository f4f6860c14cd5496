// The printer link's status poller: one status request and reply, made by whoever holds the command lock.
#include "service_object/link/StatusPoller.h"

#include <algorithm>

namespace svc {

StatusBytes CStatusPoller::Reply() const {
    platform::CriticalSectionGuard section(m_section);
    return m_reply;
}

StatusBytes CStatusPoller::LastStatus() const {
    platform::CriticalSectionGuard section(m_section);
    return m_lastStatus;
}

void CStatusPoller::SetLastStatus(const StatusBytes& status) {
    platform::CriticalSectionGuard section(m_section);
    m_lastStatus = status;
}

void CStatusPoller::Accept(const StatusBytes& reply) {
    m_printerHolds.store(m_host.StopsPrinting(reply));
    m_printerSilent.store(false);
}

bool CStatusPoller::WriteRequest(const std::vector<std::uint8_t>& request) {
    // The request goes out whole, at once (not paced: it is what the pacing makes room for).
    int written = 0;
    while (written < static_cast<int>(request.size())) {
        const int n = m_port.WriteData(request.data() + written, static_cast<int>(request.size()) - written);
        if (n <= 0) break;
        written += n;
    }
    if (written > 0) m_writer.AddInFlight(written);
    m_requestSentUs = LinkNowUs();
    return written == static_cast<int>(request.size());
}

int CStatusPoller::PollLocked(std::uint8_t* out) {
    const std::vector<std::uint8_t> request = m_host.StatusRequest();
    int count = 0;
    StatusBytes got{};
    {
        platform::CriticalSectionGuard section(m_section);
        // A reply that came after its poll gave up is still this printer's status: use it. Anything else
        // waiting is stale and must not be read as the next reply.
        std::uint8_t waiting[16] = {};
        const int pending = m_port.ReadWithin(waiting, sizeof waiting, 0);
        const bool late = m_awaitingReply && pending == kStatusLength;
        if (!late && pending == 0 && m_awaitingReply && m_writer.IsHeld() &&
            LinkNowUs() - m_requestSentUs < kRequestLifeUs) {
            // The last request still waits behind output that the printer stopped taking: another one would
            // only queue behind it. The poll fails at once; the reply is still used when it comes.
            return 0;
        }
        m_awaitingReply = false;
        if (late) {
            std::copy_n(waiting, kStatusLength, m_reply.begin());
            got = m_reply;
            count = kStatusLength;
            Accept(got);
        } else {
            if (pending > 0) m_port.PurgeInput();
            m_port.SetFlowControl(false);
            m_reply.fill(0);
            if (!WriteRequest(request)) {
                m_port.SetFlowControl(true);
                m_printerSilent.store(true);
                return 0;
            }
            // The reply follows the bytes still ahead of the request on the line.
            const auto window = static_cast<platform::DWORD>(m_writer.InFlightUs() / 1000 + kReplyWindowMs);
            std::uint8_t buffer[kStatusLength] = {};
            count = m_port.ReadWithin(buffer, kStatusLength, window);
            if (count == kStatusLength) {
                // A longer reply is no status report: the poll failed, and its rest is dropped.
                std::uint8_t more = 0;
                const auto settle = static_cast<platform::DWORD>(2 * m_writer.CharUs() / 1000 + 5);
                if (m_port.ReadWithin(&more, 1, settle) > 0) {
                    m_port.PurgeInput();
                    count = -1;
                } else {
                    std::copy_n(buffer, kStatusLength, m_reply.begin());
                    got = m_reply;
                    m_writer.LineIdleNow();  // the printer took everything ahead of the request
                    Accept(got);
                }
            } else if (count == 0) {
                m_awaitingReply = true;
                m_printerSilent.store(true);
            }
            m_port.SetFlowControl(true);
        }
    }
    if (count != kStatusLength) return 0;
    if (out != nullptr) std::copy(got.begin(), got.end(), out);
    return 1;
}

void CStatusPoller::ServePending() {
    if (!m_handOff.TakeRequest()) return;
    StatusBytes got{};
    const int result = m_writer.IsLineStuck() ? 0 : PollLocked(got.data());
    m_handOff.Answer(result, got);
}

void CStatusPoller::WaitBetweenPieces(long long us, const std::atomic<int>& stopRequests) {
    m_handOff.WaitBetweenPieces(us, [&] { return stopRequests.load() > 0; });
}

int CStatusPoller::PollFromStatusThread(std::uint8_t* out) {
    {
        CCommandHold command(m_host, 0);
        if (command.Owns()) {
            m_handOff.ClearStuck();
            return PollLocked(out);
        }
    }
    return m_handOff.Ask(out, m_host, [this](std::uint8_t* into) { return PollLocked(into); });
}

}  // namespace svc
