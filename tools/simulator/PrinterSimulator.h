// A simulated receipt printer on a pseudo-terminal: answers status requests, records what it receives and
// injects the faults of real hardware (silence, bad replies, cover, paper, drawer, unplugging).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator/StatusRequestFilter.h"

namespace sim {

using Clock = std::chrono::steady_clock;

/// The printer's condition; the status reply is built from it.
struct PrinterState {
    bool online = true;
    bool coverOpen = false;
    bool paperOut = false;
    bool paperNearEnd = false;
    bool drawerOpen = false;
    /// The drawer sensor (second status byte bit 4) is high while the drawer is open (a drawer entry with
    /// PinOpen 1 reads it so); false: high while it is closed (PinOpen 0, the default entry).
    bool drawerOpenHigh = true;
    bool cutError = false;
    bool headHot = false;
    bool ejectError = false;
    std::uint8_t firmware = 0x12;  ///< first status byte: firmware revision 1.2 (high nibble . low nibble)
    std::uint8_t versionByte = 0;  ///< fifth status byte: the version byte the drawer's statistics read
};

/// The five status bytes for a state.
///  s0: firmware byte; bits 2 and 3 set while off line.
///  s1: bit 7 cover closed, bit 5 paper out, bit 4 drawer sensor (see drawerOpenHigh), bit 1 paper near end.
///  s2: bit 3 cut error.  s3: bit 2 head temperature high, bit 3 paper eject error.  s4: the version byte.
std::array<std::uint8_t, 5> EncodeStatus(const PrinterState& state);

/// How the printer answers a status request.
enum class ReplyMode {
    Normal,   ///< the five status bytes
    Silent,   ///< no answer
    Short,    ///< only the first three bytes
    Garbage,  ///< seven bytes that are no status reply
};

/// One read from the port, with the time it arrived.
struct ReceivedChunk {
    Clock::time_point time;
    std::vector<std::uint8_t> bytes;
};

/// The printer's receive buffer, in bytes (the size a receipt printer of this class has).
inline constexpr std::size_t kReceiveBufferBytes = 4096;

/// The printer side of a pseudo-terminal pair, offered to the driver at a symlink path. A thread of its own
/// serves the port; every public operation is thread-safe.
///
/// It behaves like a printer on a serial line. It takes bytes off the line (at the pace of its baud rate, on
/// a running schedule) into a bounded receive buffer, and its mechanism prints from that buffer (at once; the
/// print speed is not simulated). While the cover is open or the paper is out the mechanism stops: data stays
/// in the buffer, and once the buffer is full the printer is busy and takes nothing more from the line, so
/// the driver's writes back up in the port as they would behind a busy signal. Status requests are real-time
/// requests: the printer picks them out of the stream as it takes the bytes off the line, before the buffer,
/// and answers them at once, whatever the mechanism does; they take no room in the buffer. A request that
/// waits on the line behind data while the printer is busy waits with that data.
class CPrinterSimulator {
public:
    struct Options {
        std::string linkPath;  ///< the symlink the driver opens; empty: a fresh path in the temp directory
        int baudRate = 0;      ///< reading pace in bits per second (10 bits a byte); 0: as fast as it comes
        std::size_t receiveBuffer = kReceiveBufferBytes;  ///< receive buffer size in bytes (at least 1)
        bool drawerOpenHigh = true;  ///< the drawer sensor's polarity (PrinterState::drawerOpenHigh)
    };

    /// Receives the printed bytes (every byte that is not part of a status request, in order, as the
    /// mechanism takes it from the receive buffer) on the simulator's thread (where a renderer plugs in).
    /// Must not call back into the simulator.
    using DataSink = std::function<void(std::span<const std::uint8_t>)>;

    CPrinterSimulator();
    explicit CPrinterSimulator(Options options);
    ~CPrinterSimulator();
    CPrinterSimulator(const CPrinterSimulator&) = delete;
    CPrinterSimulator& operator=(const CPrinterSimulator&) = delete;

    /// Creates the pseudo-terminal and the symlink and starts the thread. False (with a log line) on failure.
    bool Start();
    /// Stops the thread, closes the pseudo-terminal and removes the symlink (when it is still ours).
    void Stop();

    /// The path the driver opens (the symlink).
    std::string LinkPath() const;
    /// The current pseudo-terminal device behind the symlink; empty while unplugged.
    std::string DevicePath() const;

    // Condition of the printer.
    PrinterState State() const;
    void SetState(const PrinterState& state);
    void SetOnline(bool online);
    void SetCoverOpen(bool open);
    void SetPaperOut(bool out);
    void SetPaperNearEnd(bool nearEnd);
    void SetDrawerOpen(bool open);
    void SetCutError(bool error);
    void SetHeadHot(bool hot);
    void SetFirmware(std::uint8_t firmware);
    /// The fifth status byte (the version byte).
    void SetVersionByte(std::uint8_t version);
    /// After the drawer is opened (by SetDrawerOpen or a drawer kick command), close it by itself after this
    /// delay; zero turns it off.
    void SetDrawerAutoClose(std::chrono::milliseconds delay);
    /// Answer exactly these bytes instead of the encoded state; nullopt returns to the state.
    void SetRawStatus(std::optional<std::array<std::uint8_t, 5>> raw);
    /// The bytes the next status reply carries (raw bytes or the encoded state).
    std::array<std::uint8_t, 5> StatusBytes() const;
    void SetReplyMode(ReplyMode mode);
    ReplyMode GetReplyMode() const;
    /// Reading pace; 0 reads as fast as the bytes come.
    void SetBaudRate(int baudRate);

    /// A printer that stops reading (a jammed mechanism, a full buffer that never drains): while stalled it
    /// takes no byte from the line, status requests included, so the driver's writes back up.
    void SetStalled(bool stalled);

    /// Closes the printer's side (the driver's reads and writes fail) and removes the symlink.
    void Unplug();
    /// A new pseudo-terminal; the symlink points at it. False when it cannot be made.
    bool Replug();
    bool IsPlugged() const;
    /// A printer that dies in the middle of a transfer: it reads only the next count bytes (the three bytes
    /// of each status request among them do not count) and then unplugs itself, so whatever the port still
    /// holds never arrives. Replug() mends it and ends the fault.
    void CutAfter(std::size_t count);
    /// Waits until the printer is unplugged (by Unplug or a cut); false when the time passed first.
    bool WaitForUnplugged(std::chrono::milliseconds timeout) const;

    // What came in.
    std::vector<ReceivedChunk> Received() const;
    /// Every byte received, status requests included.
    std::vector<std::uint8_t> ReceivedBytes() const;
    /// Every byte received except the status requests (and their dialect-0 framing); bytes that might still
    /// start a request are included. Received means taken off the line: it may still wait in the receive
    /// buffer (see BufferedCount).
    std::vector<std::uint8_t> DataBytes() const;
    /// Data bytes in the receive buffer, received and not yet printed.
    std::size_t BufferedCount() const;
    /// The receive buffer is full: the printer takes nothing from the line.
    bool IsBusy() const;
    std::size_t StatusRequestCount() const;
    std::size_t ReplyCount() const;
    /// Forgets what was received (the counters included).
    void ClearReceived();
    /// Waits until DataBytes() holds at least count bytes; false when the time passed first.
    bool WaitForData(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Waits until at least count status requests were received in total; false when the time passed first.
    bool WaitForStatusRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    void SetDataSink(DataSink sink);

private:
    bool OpenPty();   // m_lock held
    void ClosePty();  // m_lock held
    void Run();
    bool PrepareRound(Clock::time_point nextRead, int& master, int& timeout);  // m_lock taken inside
    void Wake();
    void HandleBytes(const std::uint8_t* bytes, std::size_t count);  // m_lock held
    void Reply();                                                    // m_lock held
    void ScanDrawerKick(std::uint8_t byte);                          // m_lock held
    void TakeData(const std::vector<std::uint8_t>& data);            // m_lock held: received data, in order
    void PrintBuffered();                                            // m_lock held
    std::size_t FreeRoomLocked() const;  // m_lock held: how many bytes the printer may take off the line now
    void RunOnThread(std::unique_lock<std::mutex>& guard, const std::function<void()>& task);
    void RunPendingTask();  // m_lock held

    Options m_options;

    // Everything below is guarded by m_lock; the thread and the public operations share it.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    PrinterState m_state;
    std::optional<std::array<std::uint8_t, 5>> m_raw;
    ReplyMode m_mode = ReplyMode::Normal;
    std::chrono::milliseconds m_drawerAutoClose{0};
    std::optional<Clock::time_point> m_drawerCloseAt;
    int m_master = -1;
    int m_slave = -1;  // held open so that the printer's side survives the driver closing and reopening
    std::string m_device;
    std::vector<ReceivedChunk> m_received;
    std::vector<std::uint8_t> m_data;
    std::vector<std::uint8_t> m_buffer;  // the receive buffer: received data the mechanism has not printed
    std::size_t m_requests = 0;
    std::size_t m_replies = 0;
    std::array<std::uint8_t, 3> m_window{};  // the last three bytes, for the status request
    std::vector<std::uint8_t> m_kick;        // a drawer kick command being received
    CStatusRequestFilter m_filter;
    Clock::time_point m_lastByte{};
    DataSink m_sink;
    bool m_stop = false;
    bool m_started = false;
    bool m_stalled = false;
    std::optional<std::size_t> m_cutAfter;  // bytes still read before a cut unplugs the printer
    std::function<void()> m_task;           // a change the thread makes for a caller (unplug, replug)

    int m_wakeRead = -1;  // self-pipe that wakes the thread on every change
    int m_wakeWrite = -1;
    std::thread m_thread;
};

}  // namespace sim
