// The printer link's paced writer: long output in pieces of about 100 ms of line time, with the status poll
// made between two pieces.
#include "service_object/link/PacedWriter.h"

#include <algorithm>
#include <chrono>

namespace svc {

long long LinkNowUs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

long long CPacedWriter::CharUs() const {
    const int baud = m_port.BaudRate() > 0 ? m_port.BaudRate() : 9600;
    return std::max<long long>(1, 10'000'000LL / baud);
}

long long CPacedWriter::InFlightUs() const {
    // Neither a pseudo-terminal nor a USB serial adapter reports its queue (they answer 0), so the estimate
    // from bytes and baud rate stands; a serial port whose driver holds more (the printer held its handshake
    // line) is believed.
    const long long estimate = std::max<long long>(0, m_lineFreeAtUs.load() - LinkNowUs());
    const int queued = m_port.OutputQueued();
    return queued > 0 ? std::max(estimate, queued * CharUs()) : estimate;
}

void CPacedWriter::AddInFlight(long long bytes) {
    const long long start = std::max(m_lineFreeAtUs.load(), LinkNowUs());
    m_lineFreeAtUs.store(start + bytes * CharUs());
}

void CPacedWriter::LineIdleNow() {
    m_lineFreeAtUs.store(LinkNowUs());
}

bool CPacedWriter::Write(const std::uint8_t* data, int length, int& sent, bool holdWhileBusy, bool started,
                         bool keepTail) {
    // While the printer says it takes no data (its last status, or its handshake line) the next piece waits
    // rather than filling the printer's buffer, so that its status requests still get through.
    sent = 0;
    const long long charUs = CharUs();
    long long progressUs = LinkNowUs();
    struct HeldFlag {
        std::atomic<bool>& flag;
        ~HeldFlag() { flag.store(false); }
    } heldFlag{m_held};
    while (sent < length) {
        if (m_gap.Stopping()) break;
        m_gap.ServePendingPoll();
        const bool held =
            m_port.HandshakeHolds() || (holdWhileBusy && (started || sent > 0) && m_gap.PrinterHolds());
        m_held.store(held);
        if (held) {
            if (LinkNowUs() - progressUs > kHoldLimitUs) break;
            m_gap.WaitBetweenPieces(10'000);
            continue;
        }
        const long long ahead = InFlightUs();
        if (ahead > kRefillUs) {
            // More than a piece ahead comes only from a driver's queue that does not move as it should.
            if (ahead > kPieceUs + kRefillUs && LinkNowUs() - progressUs > kHoldLimitUs) break;
            m_gap.WaitBetweenPieces(std::min(ahead - kRefillUs, kPieceUs));
            continue;
        }
        const long long room = std::max<long long>(1, (kPieceUs - ahead) / charUs);
        if (keepTail && length - sent < room) return true;
        const int piece = static_cast<int>(std::min<long long>(length - sent, room));
        const int n = m_port.WriteData(data + sent, piece);
        // A write that could not place the whole piece waited its time-out for the line: the printer is not
        // reading, and a status request would wait behind the same full line.
        m_lineStuck.store(n < piece);
        if (n <= 0) break;
        const int taken = std::min(n, piece);
        sent += taken;
        AddInFlight(taken);
        progressUs = LinkNowUs();
    }
    return sent == length;
}

}  // namespace svc
