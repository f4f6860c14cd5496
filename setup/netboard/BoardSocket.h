// The UDP socket of the board protocol: bound to one local address, sends with retries, receives with the sender.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace netboard {

/// Keeps the window painted during the protocol's waits; may be empty.
using PumpFunction = std::function<void()>;

/// Whether the user asked to stop what runs; may be empty (never).
using StopFunction = std::function<bool()>;

/// Waits `milliseconds`, calling `pump` at least every 20 ms and once at the end; ends early, answering false,
/// once `stop` says so (true when the whole wait passed).
bool WaitPumping(int milliseconds, const PumpFunction& pump, const StopFunction& stop = {});

/// The socket state the protocol keeps: the handle (a platform socket, none while closed), address family,
/// protocol and type (always UDP over IPv4), the local port and bind address, and the broadcast and connected
/// flags. Not thread-safe.
class AbstractSocket {
public:
    static constexpr int kFamilyInet = 2;      // AF_INET
    static constexpr int kTypeDatagram = 2;    // SOCK_DGRAM
    static constexpr int kProtocolUdp = 17;    // IPPROTO_UDP

    AbstractSocket() = default;
    virtual ~AbstractSocket();
    AbstractSocket(const AbstractSocket&) = delete;
    AbstractSocket& operator=(const AbstractSocket&) = delete;

    /// Creates the socket bound to the bind address (SO_REUSEADDR, SO_LINGER 2 s, SO_RCVBUF 65536) and reads
    /// the local port back.
    bool Create();
    /// The address `index` of `localAddresses` with `port` becomes the bind address and the socket is created;
    /// false for an index beyond the list or a failed create.
    bool BindToLocalAddress(std::uint16_t port, int index, const std::vector<platform::Ipv4Address>& localAddresses);
    void Close();
    bool IsOpen() const { return m_socket != nullptr && m_socket->IsOpen(); }

    /// Sends one datagram to the address text and port; broadcast is switched on for the send. Up to three
    /// attempts: wait until writable, send; a lost connection recreates the socket and tries again after
    /// `reconnectWait` ms; other errors answer -1 at once.
    int SendTo(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port,
               int reconnectWait, int writableLimit, const PumpFunction& pump = {});
    /// Bytes of the next datagram waiting; 0 when none, -1 on failure.
    virtual int PendingBytes();

    std::uint16_t LocalPort() const { return m_localPort; }
    /// "a.b.c.d:port".
    const std::string& BindAddress() const { return m_bindAddress; }

protected:
    std::unique_ptr<platform::UdpSocket> m_socket;
    int m_family = kFamilyInet;
    int m_protocol = kProtocolUdp;
    int m_type = kTypeDatagram;
    std::uint16_t m_localPort = 0;
    std::string m_localAddressText;
    platform::Ipv4Address m_localAddress;
    std::uint16_t m_requestedPort = 0;
    std::string m_bindAddress;
    bool m_broadcast = false;
    bool m_connected = false;
};

/// A socket that also receives, keeping the address and port of the last sender. Besides the socket bound to
/// the local address it has a receive socket bound to every address at the same port: a socket bound to a
/// unicast address gets no datagram sent to a broadcast address on this system, and boards may answer that
/// way. Both are read; the board list drops a board heard twice.
class InputSocket : public AbstractSocket {
public:
    ~InputSocket() override;
    /// Binds as AbstractSocket does, and opens the receive socket (without it only unicast replies come).
    bool BindToLocalAddress(std::uint16_t port, int index, const std::vector<platform::Ipv4Address>& localAddresses);
    void Close();
    /// Of the socket with a datagram waiting (the bound one first).
    int PendingBytes() override;
    /// Waits up to `waitLimit` ms until a datagram of at least buffer.size() bytes is pending, then reads one
    /// datagram (at most buffer.size() bytes): the count, 0 when none came in time, -1 on failure.
    int Receive(std::span<std::uint8_t> buffer, int waitLimit = 0);
    /// Reads one waiting datagram without waiting (at most buffer.size() bytes): the count (0 for an empty
    /// datagram), -1 when none waits or the socket failed.
    int ReceiveNow(std::span<std::uint8_t> buffer);

    const platform::Ipv4Address& SenderAddress() const { return m_senderAddress; }
    std::uint16_t SenderPort() const { return m_senderPort; }

private:
    /// The socket whose datagram comes next: the bound one when it has one waiting, else the receive socket
    /// when it has, else the bound one.
    platform::UdpSocket* Next();

    std::unique_ptr<platform::UdpSocket> m_receive;  ///< bound to 0.0.0.0 at the local port; may be closed
    platform::Ipv4Address m_senderAddress;
    std::uint16_t m_senderPort = 0;
};

}  // namespace netboard
