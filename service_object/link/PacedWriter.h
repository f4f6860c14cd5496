// The printer link's paced writer: long output in pieces of about 100 ms of line time, with the status poll
// made between two pieces.
#pragma once

#include <atomic>
#include <cstdint>

#include "service_object/link/SerialPortPrinter.h"

namespace svc {

/// What the paced writer asks of the link between two pieces. Called with the command lock held.
class IPieceGap {
public:
    virtual ~IPieceGap() = default;
    /// Makes the status poll the status thread asked for, if any.
    virtual void ServePendingPoll() = 0;
    /// Waits up to us microseconds; less when the status thread asks for a poll or a stop is requested.
    virtual void WaitBetweenPieces(long long us) = 0;
    /// The printer's last status said it takes no print data now, or it stopped answering status requests.
    virtual bool PrinterHolds() const = 0;
    /// A stop is requested: no further piece is written.
    virtual bool Stopping() const = 0;
};

/// Writes long output in pieces of about kPieceUs of line time, the next one while the last is still on the
/// line (the wire stays busy), so that a status request never waits behind more than one piece. Neither a
/// pseudo-terminal nor a USB serial adapter reports its queue, so what is in flight is estimated from the
/// byte count and the baud rate (a serial driver that reports more is believed).
///
/// Threads: Write runs with the command lock held; the line estimate and the flags are atomics, because the
/// status poll reads them under the same lock and the status thread reads IsHeld and IsLineStuck.
class CPacedWriter {
public:
    /// Line time kept in flight ahead of a status request, and how little of it may be left before the next
    /// piece goes (early enough that a late wake-up on a busy machine leaves no gap on the wire).
    static constexpr long long kPieceUs = 100'000;
    static constexpr long long kRefillUs = 30'000;
    /// How long a transfer waits while the printer takes no data (its status says so, its handshake line
    /// holds, or it stopped answering status requests) before it ends with what went out.
    static constexpr long long kHoldLimitUs = 2'000'000;

    CPacedWriter(CSerialPortPrinter& port, IPieceGap& gap) : m_port(port), m_gap(gap) {}

    /// Writes the bytes in paced pieces; true when all went out, sent: how many did. holdWhileBusy: pieces
    /// after the first (all of them when started: a piece of the same transfer went out already) wait while
    /// the printer takes no data, up to kHoldLimitUs without progress. keepTail: stops (answering true)
    /// before a piece that the bytes left cannot fill. A write that moves nothing after the port's reconnects
    /// or a stop request ends it; bytes that went out are never counted as lost.
    bool Write(const std::uint8_t* data, int length, int& sent, bool holdWhileBusy, bool started,
               bool keepTail = false);

    /// Ten bits a byte at the port's baud rate (9600 when it has none), in microseconds.
    long long CharUs() const;
    /// Line time still ahead of the next byte written (microseconds).
    long long InFlightUs() const;
    /// Counts bytes written to the line.
    void AddInFlight(long long bytes);
    /// A status reply came: the printer took everything ahead of its request.
    void LineIdleNow();
    /// A sender holds its next piece because the printer takes no data.
    bool IsHeld() const { return m_held.load(); }
    /// The last piece written did not fit in the line within the write time-out.
    bool IsLineStuck() const { return m_lineStuck.load(); }

private:
    CSerialPortPrinter& m_port;
    IPieceGap& m_gap;
    /// When the line is estimated to be idle (steady clock, microseconds): every write adds its bytes' line
    /// time; a status reply moves it to its arrival.
    std::atomic<long long> m_lineFreeAtUs{0};
    std::atomic<bool> m_lineStuck{false};
    std::atomic<bool> m_held{false};
};

/// Microseconds of the steady clock.
long long LinkNowUs();

}  // namespace svc
