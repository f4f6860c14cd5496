// UDP sockets and the machine's IPv4 interface list, for the network board protocol of the setup program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// An IPv4 address, first byte first (a.b.c.d).
struct Ipv4Address {
    std::array<std::uint8_t, 4> bytes{};

    /// "a.b.c.d".
    std::string ToString() const;
    /// Dotted decimal with exactly four parts of 0..255; nullopt for anything else.
    static std::optional<Ipv4Address> Parse(std::string_view text);
    /// 255.255.255.255, the limited broadcast address.
    bool IsLimitedBroadcast() const;
    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

/// Why a socket call failed. The three "connection" errors are the ones a datagram send may retry after
/// recreating the socket.
enum class SocketError {
    None,
    ConnectionAborted,
    ConnectionReset,
    NotConnected,
    WouldBlock,
    Other,
};

/// Options of UdpSocket::Create beyond the address.
inline constexpr int kSocketLingerSeconds = 2;
inline constexpr int kSocketReceiveBuffer = 65536;

/// One UDP (AF_INET, SOCK_DGRAM, IPPROTO_UDP) socket. Not thread-safe: one thread uses one socket.
class UdpSocket {
public:
    virtual ~UdpSocket() = default;

    /// Creates the socket with SO_REUSEADDR, binds it to the local address and port (port 0: any free port),
    /// reads the bound port back, and sets SO_LINGER (2 s) and SO_RCVBUF (65536). Closes an open socket
    /// first. False (the socket stays closed) when a step fails.
    virtual bool Create(const Ipv4Address& local, std::uint16_t port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    /// The port the socket is bound to (0 while closed).
    virtual std::uint16_t LocalPort() const = 0;
    /// Switches SO_BROADCAST on or off.
    virtual bool SetBroadcast(bool on) = 0;
    /// Waits up to `microseconds` until a datagram can be sent. False on time-out or failure.
    virtual bool WaitWritable(int microseconds) = 0;
    /// Sends one datagram without blocking: the count sent, or -1 with LastError().
    virtual int SendTo(std::span<const std::uint8_t> bytes, const Ipv4Address& address,
                       std::uint16_t port) = 0;
    /// Bytes of the next datagram waiting (the whole queue on some systems), 0 when none, -1 on failure.
    virtual int PendingBytes() = 0;
    /// Takes one datagram without blocking, at most buffer.size() bytes of it (the rest of a longer datagram
    /// is dropped): the count, 0 for an empty datagram, or -1 with LastError() (WouldBlock when none waits).
    virtual int ReceiveFrom(std::span<std::uint8_t> buffer, Ipv4Address& sender, std::uint16_t& senderPort) = 0;
    /// The error of the last failed call.
    virtual SocketError LastError() const = 0;
};

/// A socket on the operating system's BSD sockets.
std::unique_ptr<UdpSocket> CreatePosixUdpSocket();

/// Creates a socket through the factory installed with SetUdpSocketFactory (tests), else a BSD one.
std::unique_ptr<UdpSocket> CreateUdpSocket();
using UdpSocketFactory = std::function<std::unique_ptr<UdpSocket>()>;
/// Installs the factory behind CreateUdpSocket for the whole process and answers the previous one; an empty
/// function restores BSD sockets. Meant for tests.
UdpSocketFactory SetUdpSocketFactory(UdpSocketFactory factory);

/// One network adapter (an interface with a hardware address) as the interface list shows it.
struct NetworkAdapter {
    std::string name;
    std::array<std::uint8_t, 6> mac{};
    std::string address;  ///< first IPv4 address, "" when none
    std::string mask;     ///< its mask, "" when none
    std::string gateway;  ///< "" (the interface list has no gateways)
};

/// The machine's network interfaces.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    /// The local IPv4 addresses in interface list order, loopback left out; nullopt when the list cannot be
    /// read.
    virtual std::optional<std::vector<Ipv4Address>> LocalAddresses() = 0;
    /// The adapters with a hardware address (loopback left out); nullopt when the list cannot be read.
    virtual std::optional<std::vector<NetworkAdapter>> Adapters() = 0;
};

/// The interface list of the operating system (getifaddrs).
std::unique_ptr<NetworkInterfaces> CreatePosixNetworkInterfaces();

/// The interface list in force: the one installed with SetNetworkInterfaces (tests), else the system's.
std::shared_ptr<NetworkInterfaces> GetNetworkInterfaces();
/// Installs an interface list for the whole process and answers the previous one; nullptr restores the
/// system's. Meant for tests.
std::shared_ptr<NetworkInterfaces> SetNetworkInterfaces(std::shared_ptr<NetworkInterfaces> interfaces);

}  // namespace platform
