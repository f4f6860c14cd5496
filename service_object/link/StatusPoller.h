// The printer link's status poller: one status request and reply, made by whoever holds the command lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Sync.h"
#include "service_object/link/CommandLock.h"
#include "service_object/link/PacedWriter.h"
#include "service_object/link/PollHandOff.h"
#include "service_object/link/SerialPortPrinter.h"
#include "service_object/link/StatusBytes.h"

namespace svc {

/// What the poller needs of the link: its command lock and the primary receiver's view of status.
class IPollHost : public ICommandLock {
public:
    /// The primary receiver's status request (a default one without a receiver).
    virtual std::vector<std::uint8_t> StatusRequest() const = 0;
    /// The primary receiver reads this reply as a printer that takes no print data.
    virtual bool StopsPrinting(const StatusBytes& status) const = 0;
};

/// The status exchange with the printer: the request goes out whole after the bytes already on the line,
/// the reply is waited for as long as those need plus kReplyWindowMs. The status thread makes its poll
/// itself when the command lock is free, else hands it to the sender that holds the lock (CPollHandOff),
/// which makes it between two pieces (ServePending). The printer's last answer also tells the paced writer
/// whether to hold long output back (PrinterHolds).
///
/// Threads and locks: PollLocked and ServePending run with the command lock held; m_reply and m_lastStatus
/// are guarded by m_section (any thread); m_awaitingReply and m_requestSentUs by the command lock; the flags
/// are atomics read by the paced writer.
class CStatusPoller {
public:
    /// How long a status reply may take once the bytes ahead of its request have reached the printer.
    static constexpr long long kReplyWindowMs = 300;
    /// How long an unanswered status request counts as still on its way while a transfer is held for the
    /// printer: the polls in that time fail at once instead of queueing more requests behind output the
    /// printer stopped taking. After it a poll asks again (the printer may have lost the request).
    static constexpr long long kRequestLifeUs = 1'000'000;

    CStatusPoller(IPollHost& host, CSerialPortPrinter& port, CPacedWriter& writer)
        : m_host(host), m_port(port), m_writer(writer) {}

    /// One status exchange; the command lock is held. 1 and the 5 bytes in out (may be null) on a complete
    /// reply, 0 otherwise.
    int PollLocked(std::uint8_t* out);
    /// The status thread's poll: the exchange itself when the command lock is free, else through the
    /// hand-off. 0 when no sender took it in time.
    int PollFromStatusThread(std::uint8_t* out);
    /// A sender between two pieces: makes the exchange the status thread asked for, if any.
    void ServePending();
    /// A sender's wait between two pieces (see CPollHandOff::WaitBetweenPieces).
    void WaitBetweenPieces(long long us, const std::atomic<int>& stopRequests);
    /// Wakes the senders waiting between pieces after change (a stop request) is made.
    void WakeForStop(const std::function<void()>& change) { m_handOff.WakeForStop(change); }

    /// The printer's last answer says it takes no print data, or it stopped answering.
    bool PrinterHolds() const { return m_printerHolds.load() || m_printerSilent.load(); }
    /// The last reply as read (zero after a failed exchange).
    StatusBytes Reply() const;
    /// What the receivers are given (a good reply or the offline pattern).
    StatusBytes LastStatus() const;
    void SetLastStatus(const StatusBytes& status);

private:
    /// A reply came: it is the printer's status from now on.
    void Accept(const StatusBytes& reply);
    /// Writes the request whole; false when it did not all go out.
    bool WriteRequest(const std::vector<std::uint8_t>& request);

    IPollHost& m_host;
    CSerialPortPrinter& m_port;
    CPacedWriter& m_writer;
    CPollHandOff m_handOff;

    mutable platform::CriticalSection m_section;
    StatusBytes m_reply{};          ///< guarded by m_section: the last reply as read, zeroed before a request
    StatusBytes m_lastStatus{};     ///< guarded by m_section
    bool m_awaitingReply = false;   ///< command lock: the last request's reply has not come yet
    long long m_requestSentUs = 0;  ///< command lock: when the last request went out
    /// The last good reply said the printer takes no print data now (cover open, paper out).
    std::atomic<bool> m_printerHolds{false};
    /// The last status request got no answer.
    std::atomic<bool> m_printerSilent{false};
};

}  // namespace svc
