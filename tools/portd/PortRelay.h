// One virtual serial port: a pseudo-terminal at a stable path whose bytes are relayed both ways to the far end
// its record names.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/portd/FarEnd.h"

namespace portd {

/// Pacing of the reconnects and of the watch on the driver's side.
struct RelayTiming {
    std::chrono::milliseconds firstRetry{100};  ///< wait after the first failed connect; doubles each time
    std::chrono::milliseconds maxRetry{5000};   ///< the back-off's bound
    std::chrono::milliseconds idleCheck{20};    ///< how often a port that nobody holds open is looked at
    std::chrono::milliseconds settleLimit{2000};  ///< how long a closing TCP connection may take to confirm
};

/// The relay of one port. Start makes the pseudo-terminal and the symlink at linkPath; the far end is opened
/// when the driver opens the port (and kept while bytes the driver wrote are still on their way), reopened
/// with a bounded back-off when it fails. Bytes the driver wrote are held until the far end took them (TCP:
/// acknowledged them); after a failure the ones not acknowledged go out again first, so a reconnect loses and
/// repeats nothing. At most kQueueLimit bytes are held: beyond that the driver's writes wait and time out as
/// on a serial line whose printer stops taking data. One thread of its own; public operations are
/// thread-safe.
class CPortRelay {
public:
    static constexpr std::size_t kQueueLimit = 4096;

    CPortRelay(std::string portName, std::string linkPath, std::unique_ptr<CFarEnd> farEnd, RelayTiming timing,
               std::string portGroup = {});
    ~CPortRelay();
    CPortRelay(const CPortRelay&) = delete;
    CPortRelay& operator=(const CPortRelay&) = delete;

    /// Makes the pseudo-terminal and points the symlink at it; starts the thread. False with a reason.
    bool Start(std::string& reason);
    /// Stops the thread, closes the far end and the pseudo-terminal and removes the symlink.
    void Stop();

    const std::string& LinkPath() const { return m_linkPath; }
    /// Whether the far end is open now.
    bool IsConnected() const { return m_connected.load(); }
    /// How many times the far end was opened.
    std::size_t ConnectCount() const { return m_connects.load(); }

private:
    void Run();
    int PrepareWait(pollfd (&fds)[3], std::chrono::steady_clock::time_point now, bool wanted) const;
    bool ServeDriver(const pollfd& driver, std::uint8_t* buffer);
    void ServeFar(short revents, std::uint8_t* buffer);
    void OpenFar();
    void CloseFar(bool peerClosed);
    void UpdateAcknowledged();
    void Wake();

    const std::string m_portName;
    const std::string m_linkPath;
    const std::unique_ptr<CFarEnd> m_far;
    const RelayTiming m_timing;
    const std::string m_portGroup;

    // The thread's own state (Start sets it up before the thread runs, Stop reads it after the join).
    int m_master = -1;
    std::string m_device;              // the pseudo-terminal's slave path
    int m_farFd = -1;
    bool m_connecting = false;         // a TCP connect in progress
    bool m_driverOpen = false;         // the driver holds the port open
    std::deque<std::uint8_t> m_toFar;  // from the driver, not yet written to the far end
    std::deque<std::uint8_t> m_unacked;  // written to a TCP peer, not yet acknowledged
    std::vector<std::uint8_t> m_toDriver;  // from the far end, not yet written to the driver
    std::chrono::steady_clock::time_point m_nextAttempt{};
    std::chrono::milliseconds m_backoff{0};
    std::chrono::steady_clock::time_point m_farReadPause{};  // a device that polls readable without data
    std::string m_lastFailure;  // logged once per outage

    std::atomic<bool> m_connected{false};
    std::atomic<std::size_t> m_connects{0};
    std::atomic<bool> m_stop{false};
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

}  // namespace portd
