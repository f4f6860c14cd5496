// The simulated printer as a network printer: a TCP listener (the raw printing port of a network board) that
// relays each connection's bytes to and from the simulated printer's pseudo-terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/simulator/PrinterSimulator.h"

namespace sim {

/// A network board in front of a CPrinterSimulator. It serves one connection at a time (later ones wait in
/// the listen queue, as on a board), reads from the connection only while the printer takes the bytes, and
/// sends the printer's replies back. Its own thread serves the sockets; every public operation is
/// thread-safe. The printer must outlive it.
class CNetworkPrinter {
public:
    struct Options {
        std::string address = "127.0.0.1";  ///< the address to listen on (IPv4 dotted text)
        std::uint16_t port = 0;              ///< the TCP port; 0 picks a free one (see Port())
    };

    /// How Drop ends the current connection.
    enum class DropMode {
        Graceful,  ///< sends FIN, then takes what the peer still sends until it closes too (at most 30 s)
        Abort,     ///< resets the connection at once (what the peer had in flight is lost)
    };

    CNetworkPrinter(CPrinterSimulator& printer, Options options);
    ~CNetworkPrinter();
    CNetworkPrinter(const CNetworkPrinter&) = delete;
    CNetworkPrinter& operator=(const CNetworkPrinter&) = delete;

    /// Binds, listens and starts the thread. False (with a log line) when the address cannot be used.
    bool Start();
    /// Closes the connection and the listener and stops the thread.
    void Stop();
    /// The port listened on (the one picked when Options::port was 0).
    std::uint16_t Port() const;

    /// The board goes away: the current connection ends as mode says and new connections are refused until
    /// Restore. Returns when the listener is closed (a graceful close may still be draining).
    void Drop(DropMode mode = DropMode::Graceful);
    /// Listens again on the same port. False when it cannot be bound.
    bool Restore();

    bool IsConnected() const;
    /// Connections accepted so far.
    std::size_t ConnectionCount() const;
    /// Waits until at least count connections were accepted; false when the time passed first.
    bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Waits until no connection is open; false when the time passed first.
    bool WaitForIdle(std::chrono::milliseconds timeout) const;

private:
    bool OpenListener();  // m_lock held
    void CloseListener();  // m_lock held
    void CloseConnection(bool abort);  // m_lock held
    void Accept();                      // m_lock held
    void Run();
    void Wake();
    void RunOnThread(std::unique_lock<std::mutex>& guard, const std::function<void()>& task);

    CPrinterSimulator& m_printer;
    Options m_options;

    // Everything below is guarded by m_lock; the thread and the public operations share it.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_listener = -1;
    int m_connection = -1;
    int m_pty = -1;             // the printer's port, opened as the driver side for the connection
    bool m_draining = false;    // FIN sent; taking what the peer still sends
    Clock::time_point m_drainUntil{};
    std::vector<std::uint8_t> m_toPrinter;  // read from the connection, not yet taken by the printer
    std::vector<std::uint8_t> m_toPeer;     // printer replies not yet sent
    std::size_t m_connections = 0;
    bool m_stop = false;
    bool m_started = false;
    std::function<void()> m_task;

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

/// Whether a command line is one of the network board's: "net drop [abort]", "net restore", "net status".
bool IsNetworkCommand(std::string_view line);
/// Runs a network board command; answers "ok", "error: ..." or the board's state.
std::string ExecuteNetworkCommand(CNetworkPrinter& board, std::string_view line);

}  // namespace sim
