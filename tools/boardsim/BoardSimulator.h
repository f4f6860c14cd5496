// A simulated network board set of either family on a UDP port: answers find messages, takes save messages.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace sim {

enum class BoardSimFamily { Orlena, Tamsin };

/// One simulated board's settings.
struct SimBoard {
    std::array<std::uint8_t, 6> mac{};
    platform::Ipv4Address ip;
    platform::Ipv4Address mask{{255, 255, 255, 0}};
    platform::Ipv4Address gateway;
    std::uint16_t port = 9100;
    bool dhcp = false;
};

/// How the boards answer a find message.
enum class ReplyMode {
    Normal,   ///< one reply datagram per board (all in one datagram when packed)
    Twice,    ///< every reply sent twice
    Late,     ///< replies after the late delay
    Garbage,  ///< first a wrong keyword, a short, an empty and a truncated datagram, then the normal replies
    Silent,   ///< no reply
};

/// Boards behind one UDP socket, answering on their own thread. A save message for one of its hardware
/// addresses changes that board; it then restarts, silent for the restart delay. Thread-safe.
class CBoardSimulator {
public:
    CBoardSimulator(BoardSimFamily family, platform::Ipv4Address listen, std::uint16_t port);
    ~CBoardSimulator();
    CBoardSimulator(const CBoardSimulator&) = delete;
    CBoardSimulator& operator=(const CBoardSimulator&) = delete;

    void AddBoard(const SimBoard& board);
    void SetReplyMode(ReplyMode mode, int lateMilliseconds = 0);
    /// Packed: the replies to one find go in one datagram, record after record.
    void SetPacked(bool packed);
    /// Answers to the limited broadcast address (at the finder's port) instead of the finder's address, as
    /// some boards do.
    void SetAnswerByBroadcast(bool on);
    void SetRestartDelay(int milliseconds);

    /// Binds the socket and starts answering. False when the port cannot be bound.
    bool Start();
    void Stop();
    /// The bound port (after Start).
    std::uint16_t Port() const { return m_port; }

    std::vector<SimBoard> Boards() const;
    /// Every save message taken for one of the boards, as received.
    std::vector<std::vector<std::uint8_t>> SaveMessages() const;
    int FindCount() const;

    /// The reply record of one board (keyword and descriptor). The bytes the host does not interpret hold
    /// values derived from the hardware address, so tests can check they come back unchanged.
    static std::vector<std::uint8_t> ReplyRecord(BoardSimFamily family, const SimBoard& board);

private:
    struct Entry {
        SimBoard board;
        std::int64_t silentUntil = 0;  ///< steady-clock ms: restarting until then
    };
    void Run();
    void Handle(const std::vector<std::uint8_t>& message, const platform::Ipv4Address& from, std::uint16_t port);
    void Answer(const platform::Ipv4Address& to, std::uint16_t port);

    const BoardSimFamily m_family;
    const platform::Ipv4Address m_listen;
    std::uint16_t m_requestedPort;
    std::uint16_t m_port = 0;
    std::unique_ptr<platform::UdpSocket> m_socket;  // used by the simulator's thread only once started
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::vector<Entry> m_boards;                         // guarded by m_mutex
    ReplyMode m_mode = ReplyMode::Normal;                // guarded by m_mutex
    int m_late = 0;                                      // guarded by m_mutex
    bool m_packed = false;                               // guarded by m_mutex
    bool m_broadcastAnswers = false;                     // guarded by m_mutex
    int m_restartDelay = 1000;                           // guarded by m_mutex
    std::vector<std::vector<std::uint8_t>> m_saves;      // guarded by m_mutex
    int m_finds = 0;                                     // guarded by m_mutex
};

/// "00:11:22:33:44:55" or with '-'; false when it does not parse.
bool ParseMac(const std::string& text, std::array<std::uint8_t, 6>& mac);

}  // namespace sim
