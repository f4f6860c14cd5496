// An in-memory datagram network and interface list for tests, with faults a test chooses.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Socket.h"

namespace platform {

/// Datagrams between fake sockets of one process. A datagram to a unicast address reaches the socket bound to
/// that address and port (or to 0.0.0.0 and the port); one to 255.255.255.255 reaches every socket bound to
/// the port. Thread-safe.
class FakeNetwork : public std::enable_shared_from_this<FakeNetwork> {
public:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        Ipv4Address from;
        std::uint16_t fromPort = 0;
        Ipv4Address to;
        std::uint16_t toPort = 0;
        bool broadcastOn = false;  ///< SO_BROADCAST was on at the sender
    };

    /// A socket on this network.
    std::unique_ptr<UdpSocket> CreateSocket();

    /// The next `count` sends fail with `error` (the datagram is not delivered).
    void FailSends(SocketError error, int count = 1);
    /// The next `count` creates fail.
    void FailCreates(int count = 1);
    /// Every datagram sent so far, in order.
    std::vector<Datagram> Sent() const;
    int CreateCount() const;

private:
    friend class FakeUdpSocket;
    struct Endpoint {
        Ipv4Address address;
        std::uint16_t port = 0;
        std::deque<Datagram> queue;
    };
    std::shared_ptr<Endpoint> Bind(const Ipv4Address& address, std::uint16_t port, std::uint16_t& bound);
    void Unbind(const std::shared_ptr<Endpoint>& endpoint);
    bool Send(const Datagram& datagram, SocketError& error);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Endpoint>> m_endpoints;  // guarded by m_mutex
    std::vector<Datagram> m_sent;                        // guarded by m_mutex
    SocketError m_sendError = SocketError::None;         // guarded by m_mutex
    int m_sendFaults = 0;                                // guarded by m_mutex
    int m_createFaults = 0;                              // guarded by m_mutex
    int m_creates = 0;                                   // guarded by m_mutex
    std::uint16_t m_nextPort = 40000;                    // guarded by m_mutex
};

/// Local addresses and adapters as the test sets them; nullopt makes the list unreadable. Thread-safe.
class FakeNetworkInterfaces : public NetworkInterfaces {
public:
    std::optional<std::vector<Ipv4Address>> LocalAddresses() override;
    std::optional<std::vector<NetworkAdapter>> Adapters() override;
    void SetLocalAddresses(std::optional<std::vector<Ipv4Address>> addresses);
    void SetAdapters(std::optional<std::vector<NetworkAdapter>> adapters);

private:
    std::mutex m_mutex;
    std::optional<std::vector<Ipv4Address>> m_addresses = std::vector<Ipv4Address>{};  // guarded by m_mutex
    std::optional<std::vector<NetworkAdapter>> m_adapters = std::vector<NetworkAdapter>{};  // guarded by m_mutex
};

/// Puts a fake network behind CreateUdpSocket and a fake interface list behind GetNetworkInterfaces while the
/// guard lives (either may be nullptr to keep the real one).
class ScopedFakeNetwork {
public:
    ScopedFakeNetwork(std::shared_ptr<FakeNetwork> network, std::shared_ptr<FakeNetworkInterfaces> interfaces);
    ~ScopedFakeNetwork();
    ScopedFakeNetwork(const ScopedFakeNetwork&) = delete;
    ScopedFakeNetwork& operator=(const ScopedFakeNetwork&) = delete;

private:
    bool m_hasNetwork;
    bool m_hasInterfaces;
    UdpSocketFactory m_previousFactory;
    std::shared_ptr<NetworkInterfaces> m_previousInterfaces;
};

}  // namespace platform
