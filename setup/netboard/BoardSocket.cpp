// The UDP socket of the board protocol.
#include "BoardSocket.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace netboard {

// Sends and receives the datagrams of the board protocol and does its timed waits. Binding stores
// the local address and the requested port before it calls Create, so that SendTo can rebuild the
// same socket by itself after a lost connection. InputSocket adds a second socket on the port the
// first one got; Next chooses between the two for PendingBytes and Receive, while ReceiveNow tries
// one after the other. The sending and reading calls answer -1 while the bound socket is closed.
bool WaitPumping(int milliseconds, const PumpFunction& pump, const StopFunction& stop) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        if (pump) pump();
        // The stop check follows the pump, so a request raised inside the pump ends the wait in
        // the same pass. Both run at least once, even for a wait of 0 ms.
        if (stop && stop()) return false;
        const auto now = Clock::now();
        if (now >= deadline) return true;
        // The last sleep is cut to what remains: a wait of 50 ms sleeps about 20, 20 and 10 ms.
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
}

AbstractSocket::~AbstractSocket() { Close(); }

bool AbstractSocket::Create() {
    if (!m_socket) m_socket = platform::CreateUdpSocket();
    m_broadcast = false;
    m_connected = false;
    if (!m_socket->Create(m_localAddress, m_requestedPort)) {
        m_localPort = 0;
        return false;
    }
    // Read back because the port obtained can differ from the requested one, as with port 0;
    // InputSocket opens its second socket on this value.
    m_localPort = m_socket->LocalPort();
    return true;
}

bool AbstractSocket::BindToLocalAddress(std::uint16_t port, int index,
                                        const std::vector<platform::Ipv4Address>& localAddresses) {
    if (index < 0 || static_cast<std::size_t>(index) >= localAddresses.size()) return false;
    m_localAddress = localAddresses[static_cast<std::size_t>(index)];
    m_localAddressText = m_localAddress.ToString();
    m_requestedPort = port;
    m_bindAddress = m_localAddressText + ":" + std::to_string(port);
    return Create();
}

void AbstractSocket::Close() {
    if (m_socket) m_socket->Close();
    m_localPort = 0;
    m_broadcast = false;
    m_connected = false;
}

int AbstractSocket::SendTo(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port,
                           int reconnectWait, int writableLimit, const PumpFunction& pump) {
    const auto destination = platform::Ipv4Address::Parse(address);
    if (!destination || !IsOpen()) return -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Broadcast is switched on for every destination: a directed broadcast address needs it as much as
        // the limited one, and it changes nothing for a single board's address.
        if (!m_broadcast) m_broadcast = m_socket->SetBroadcast(true);
        bool writable = false;
        // A writableLimit of 2 allows up to 21 polls, and 0 still allows one.
        for (int waited = 0; waited <= writableLimit * 10 && !writable; ++waited) writable = m_socket->WaitWritable(100);
        if (!writable) return -1;
        const int sent = m_socket->SendTo(bytes, *destination, port);
        if (sent >= 0) return sent;
        const platform::SocketError error = m_socket->LastError();
        if (error != platform::SocketError::ConnectionAborted && error != platform::SocketError::ConnectionReset &&
            error != platform::SocketError::NotConnected)
            return -1;
        // The third failure ends the loop without a rebuild, since no attempt is left to use the
        // new socket.
        if (attempt == 2) break;
        // Close clears m_broadcast, so the next attempt switches broadcast on for the new socket.
        // Close is not virtual: for an InputSocket the receive socket stays open here.
        Close();
        if (!Create()) return -1;
        WaitPumping(reconnectWait, pump);
    }
    return -1;
}

int AbstractSocket::PendingBytes() { return IsOpen() ? m_socket->PendingBytes() : -1; }

InputSocket::~InputSocket() { Close(); }

bool InputSocket::BindToLocalAddress(std::uint16_t port, int index,
                                     const std::vector<platform::Ipv4Address>& localAddresses) {
    if (m_receive) m_receive->Close();
    if (!AbstractSocket::BindToLocalAddress(port, index, localAddresses)) return false;
    if (!m_receive) m_receive = platform::CreateUdpSocket();
    // A failure here does not fail the bind; Next and ReceiveNow pass over a receive socket that
    // is not open.
    if (!m_receive->Create(platform::Ipv4Address{}, LocalPort())) m_receive->Close();
    return true;
}

void InputSocket::Close() {
    if (m_receive) m_receive->Close();
    AbstractSocket::Close();
}

// Needs an existing m_socket, so its callers check IsOpen first.
platform::UdpSocket* InputSocket::Next() {
    if (m_socket->PendingBytes() > 0 || !m_receive || !m_receive->IsOpen()) return m_socket.get();
    return m_receive->PendingBytes() > 0 ? m_receive.get() : m_socket.get();
}

int InputSocket::PendingBytes() { return IsOpen() ? Next()->PendingBytes() : -1; }

int InputSocket::Receive(std::span<std::uint8_t> buffer, int waitLimit) {
    if (!IsOpen()) return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitLimit, 0));
    platform::UdpSocket* socket = nullptr;
    for (;;) {
        socket = Next();
        const int pending = socket->PendingBytes();
        if (pending < 0) return -1;
        if (static_cast<std::size_t>(pending) >= buffer.size()) break;
        // The deadline is tested after the pending count, so a waitLimit of 0 still reads a
        // datagram that is already there.
        if (Clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int n = socket->ReceiveFrom(buffer, m_senderAddress, m_senderPort);
    if (n < 0) return socket->LastError() == platform::SocketError::WouldBlock ? 0 : -1;
    return n;
}

int InputSocket::ReceiveNow(std::span<std::uint8_t> buffer) {
    if (!IsOpen()) return -1;
    const int n = m_socket->ReceiveFrom(buffer, m_senderAddress, m_senderPort);
    // A count of 0 is an empty datagram and is answered as it is; a negative one leads on to the
    // receive socket, whose result then stands for both.
    if (n >= 0 || !m_receive || !m_receive->IsOpen()) return n;
    return m_receive->ReceiveFrom(buffer, m_senderAddress, m_senderPort);
}

}  // namespace netboard
