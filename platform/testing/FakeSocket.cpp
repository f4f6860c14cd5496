// An in-memory datagram network and interface list for tests.
#include "FakeSocket.h"

#include <algorithm>

namespace platform {

// Carries datagrams between sockets inside one process instead of over a real network. A socket's
// Create registers an endpoint with the shared FakeNetwork; SendTo passes a datagram to Send,
// which logs it and copies it into the queue of each matching endpoint, where ReceiveFrom picks it
// up. One mutex in the network guards the endpoint list, the queues, the log and the fault
// counters, so a method holding it must not call another that locks it. ScopedFakeNetwork installs
// the fakes and puts the previous factory and interface list back when it is destroyed.
class FakeUdpSocket final : public UdpSocket {
public:
    explicit FakeUdpSocket(std::shared_ptr<FakeNetwork> network) : m_network(std::move(network)) {}
    ~FakeUdpSocket() override { Close(); }

    bool Create(const Ipv4Address& local, std::uint16_t port) override {
        Close();
        {
            // The inner scope releases the mutex before Bind, which locks it again; std::mutex is
            // not recursive. The count rises before the fault check, so after FailCreates(2) three
            // calls give two failures, one success and a count of 3.
            std::lock_guard lock(m_network->m_mutex);
            ++m_network->m_creates;
            if (m_network->m_createFaults > 0) {
                --m_network->m_createFaults;
                m_error = SocketError::Other;
                return false;
            }
        }
        std::uint16_t bound = 0;
        m_endpoint = m_network->Bind(local, port, bound);
        m_port = bound;
        // Each Create starts with broadcast off, so SetBroadcast has to be called again after
        // reopening.
        m_broadcast = false;
        m_error = SocketError::None;
        return true;
    }
    void Close() override {
        if (m_endpoint) m_network->Unbind(m_endpoint);
        m_endpoint.reset();
        m_port = 0;
    }
    bool IsOpen() const override { return m_endpoint != nullptr; }
    std::uint16_t LocalPort() const override { return m_port; }
    bool SetBroadcast(bool on) override {
        if (!m_endpoint) return m_error = SocketError::NotConnected, false;
        m_broadcast = on;
        return true;
    }
    bool WaitWritable(int) override {
        if (!m_endpoint) return m_error = SocketError::NotConnected, false;
        return true;
    }
    int SendTo(std::span<const std::uint8_t> bytes, const Ipv4Address& address, std::uint16_t port) override {
        if (!m_endpoint) return m_error = SocketError::NotConnected, -1;
        // Refused before the network sees it: the datagram is not logged and does not use up a
        // fault set by FailSends.
        if (address.IsLimitedBroadcast() && !m_broadcast) return m_error = SocketError::Other, -1;
        FakeNetwork::Datagram d{{bytes.begin(), bytes.end()}, m_endpoint->address, m_port, address, port, m_broadcast};
        SocketError error = SocketError::None;
        if (!m_network->Send(d, error)) return m_error = error, -1;
        return static_cast<int>(bytes.size());
    }
    int PendingBytes() override {
        if (!m_endpoint) return m_error = SocketError::NotConnected, -1;
        std::lock_guard lock(m_network->m_mutex);
        // Size of the next datagram only, not of the whole queue: with 10 and 20 bytes waiting it
        // is 10. An empty datagram also gives 0.
        return m_endpoint->queue.empty() ? 0 : static_cast<int>(m_endpoint->queue.front().bytes.size());
    }
    int ReceiveFrom(std::span<std::uint8_t> buffer, Ipv4Address& sender, std::uint16_t& senderPort) override {
        if (!m_endpoint) return m_error = SocketError::NotConnected, -1;
        std::lock_guard lock(m_network->m_mutex);
        if (m_endpoint->queue.empty()) return m_error = SocketError::WouldBlock, -1;
        FakeNetwork::Datagram d = std::move(m_endpoint->queue.front());
        m_endpoint->queue.pop_front();
        // The datagram has already left the queue, so what does not fit is lost: 10 bytes read
        // into a buffer of 4 return 4 and drop the other 6.
        const std::size_t n = std::min(buffer.size(), d.bytes.size());
        std::copy_n(d.bytes.begin(), n, buffer.begin());
        sender = d.from;
        senderPort = d.fromPort;
        return static_cast<int>(n);
    }
    SocketError LastError() const override { return m_error; }

private:
    std::shared_ptr<FakeNetwork> m_network;
    std::shared_ptr<FakeNetwork::Endpoint> m_endpoint;
    std::uint16_t m_port = 0;
    bool m_broadcast = false;
    SocketError m_error = SocketError::None;
};

// shared_from_this needs the network to be owned by a shared_ptr. Each socket holds a reference,
// so the network outlives its sockets.
std::unique_ptr<UdpSocket> FakeNetwork::CreateSocket() { return std::make_unique<FakeUdpSocket>(shared_from_this()); }

// Replaces any faults still pending rather than adding to them; the count is shared by all sockets
// of the network.
void FakeNetwork::FailSends(SocketError error, int count) {
    std::lock_guard lock(m_mutex);
    m_sendError = error;
    m_sendFaults = count;
}

void FakeNetwork::FailCreates(int count) {
    std::lock_guard lock(m_mutex);
    m_createFaults = count;
}

std::vector<FakeNetwork::Datagram> FakeNetwork::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

int FakeNetwork::CreateCount() const {
    std::lock_guard lock(m_mutex);
    return m_creates;
}

std::shared_ptr<FakeNetwork::Endpoint> FakeNetwork::Bind(const Ipv4Address& address, std::uint16_t port,
                                                         std::uint16_t& bound) {
    std::lock_guard lock(m_mutex);
    auto endpoint = std::make_shared<Endpoint>();
    endpoint->address = address;
    // Port 0 asks for an automatic port: the first such bind gets 40000, the next 40001.
    endpoint->port = port != 0 ? port : m_nextPort++;
    bound = endpoint->port;
    m_endpoints.push_back(endpoint);
    return endpoint;
}

void FakeNetwork::Unbind(const std::shared_ptr<Endpoint>& endpoint) {
    std::lock_guard lock(m_mutex);
    // Compares pointers, so another endpoint with the same address and port stays registered.
    std::erase(m_endpoints, endpoint);
}

bool FakeNetwork::Send(const Datagram& datagram, SocketError& error) {
    std::lock_guard lock(m_mutex);
    // A failed send returns before the log entry, so Sent shows only accepted datagrams, including
    // those that no endpoint matched.
    if (m_sendFaults > 0) {
        --m_sendFaults;
        error = m_sendError;
        return false;
    }
    m_sent.push_back(datagram);
    const Ipv4Address any{};
    for (const auto& e : m_endpoints) {
        if (e->port != datagram.toPort) continue;
        // The sender's own endpoint is not left out: a socket bound to port 40000 that broadcasts
        // to 40000 receives its own datagram.
        if (datagram.to.IsLimitedBroadcast() || e->address == datagram.to || e->address == any)
            e->queue.push_back(datagram);
    }
    return true;
}

std::optional<std::vector<Ipv4Address>> FakeNetworkInterfaces::LocalAddresses() {
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

std::optional<std::vector<NetworkAdapter>> FakeNetworkInterfaces::Adapters() {
    std::lock_guard lock(m_mutex);
    return m_adapters;
}

void FakeNetworkInterfaces::SetLocalAddresses(std::optional<std::vector<Ipv4Address>> addresses) {
    std::lock_guard lock(m_mutex);
    m_addresses = std::move(addresses);
}

void FakeNetworkInterfaces::SetAdapters(std::optional<std::vector<NetworkAdapter>> adapters) {
    std::lock_guard lock(m_mutex);
    m_adapters = std::move(adapters);
}

ScopedFakeNetwork::ScopedFakeNetwork(std::shared_ptr<FakeNetwork> network,
                                     std::shared_ptr<FakeNetworkInterfaces> interfaces)
    : m_hasNetwork(network != nullptr), m_hasInterfaces(interfaces != nullptr) {
    // The lambda's copy of the pointer keeps the network alive while the factory is installed.
    if (m_hasNetwork) m_previousFactory = SetUdpSocketFactory([network] { return network->CreateSocket(); });
    if (m_hasInterfaces) m_previousInterfaces = SetNetworkInterfaces(std::move(interfaces));
}

ScopedFakeNetwork::~ScopedFakeNetwork() {
    // The flags, not the saved values, decide what to restore, so an empty previous factory is put
    // back too. Nested guards must end in reverse order.
    if (m_hasNetwork) SetUdpSocketFactory(std::move(m_previousFactory));
    if (m_hasInterfaces) SetNetworkInterfaces(std::move(m_previousInterfaces));
}

}  // namespace platform
