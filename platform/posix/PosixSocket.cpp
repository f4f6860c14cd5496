// UDP sockets and the interface list on BSD sockets and getifaddrs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Log.h"
#include "platform/Socket.h"

namespace platform {
namespace {

sockaddr_in ToSockaddr(const Ipv4Address& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.bytes.data(), 4);
    return sa;
}

Ipv4Address FromInAddr(const in_addr& in) {
    Ipv4Address a;
    std::memcpy(a.bytes.data(), &in.s_addr, 4);
    return a;
}

// One place where errno becomes a socket error.
SocketError FromErrno(int err) {
    // EAGAIN has a case of its own because a non-blocking socket returns it in normal use. Codes
    // without a case, such as EINTR, become Other.
    switch (err) {
        case ECONNABORTED: return SocketError::ConnectionAborted;
        case ECONNRESET: return SocketError::ConnectionReset;
        case ENOTCONN: return SocketError::NotConnected;
        case EAGAIN: return SocketError::WouldBlock;
        default: return SocketError::Other;
    }
}

// Owns one non-blocking descriptor. m_fd is -1 while the socket is closed, and the calls that need
// a descriptor test for that and report NotConnected. Failures set m_error through Fail and only a
// successful Create resets it to None, so LastError has meaning just after a call has failed.
class PosixUdpSocket final : public UdpSocket {
public:
    ~PosixUdpSocket() override { Close(); }

    // Opens, binds and configures a fresh socket, replacing one that is already open. Each step
    // after the socket call fails through FailClose, so a false return leaves the object closed
    // with the cause in m_error.
    bool Create(const Ipv4Address& local, std::uint16_t port) override {
        Close();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
        if (fd < 0) return Fail("socket", errno);
        m_fd = fd;
        // Built before the calls below, so that no allocation comes between a failing call and the
        // read of errno in FailClose.
        const std::string where = local.ToString() + ":" + std::to_string(port);
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return FailClose("SO_REUSEADDR", where);
        const sockaddr_in sa = ToSockaddr(local, port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return FailClose("bind", where);
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        // With port 0 the kernel picks a free port during bind; asking the socket afterwards gives
        // LocalPort the real number in both cases.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return FailClose("getsockname", where);
        m_port = ntohs(bound.sin_port);
        const linger lg{1, kSocketLingerSeconds};
        if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) return FailClose("SO_LINGER", where);
        const int size = kSocketReceiveBuffer;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) return FailClose("SO_RCVBUF", where);
        m_error = SocketError::None;
        return true;
    }

    // May be called repeatedly: setting m_fd to -1 prevents a second close of a number the kernel
    // may have handed out again. m_error is left untouched.
    void Close() override {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_port = 0;
    }

    bool IsOpen() const override { return m_fd >= 0; }
    std::uint16_t LocalPort() const override { return m_port; }

    bool SetBroadcast(bool on) override {
        const int value = on ? 1 : 0;
        if (m_fd < 0) return Fail(nullptr, ENOTCONN);
        if (::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) return Fail("SO_BROADCAST", errno);
        return true;
    }

    // Returns true once the socket can take a datagram. False covers both a timeout, which leaves
    // m_error as it was, and a failure, which sets it; interruption by a signal counts as a
    // failure that is not logged.
    bool WaitWritable(int microseconds) override {
        if (m_fd < 0) return Fail(nullptr, ENOTCONN);
        pollfd p{m_fd, POLLOUT, 0};
        // ppoll takes seconds and nanoseconds: 1500000 microseconds become 1 s and 500000 * 1000 =
        // 500000000 ns.
        const timespec ts{microseconds / 1000000, (microseconds % 1000000) * 1000L};
        const int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc < 0) return Fail(errno == EINTR ? nullptr : "ppoll", errno);
        if (rc == 0) return false;
        // A pending socket error shows up as POLLERR; reading SO_ERROR fetches it and clears it in
        // the kernel. EIO is used when there is no code to fetch, so the failure isn't recorded as
        // errno 0.
        if (p.revents & (POLLERR | POLLNVAL)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
            return Fail(nullptr, err != 0 ? err : EIO);
        }
        return (p.revents & POLLOUT) != 0;
    }

    int SendTo(std::span<const std::uint8_t> bytes, const Ipv4Address& address, std::uint16_t port) override {
        if (m_fd < 0) return Fail(nullptr, ENOTCONN), -1;
        const sockaddr_in sa = ToSockaddr(address, port);
        ssize_t n;
        do {
            n = ::sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                         sizeof sa);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // Copied at once because building the address string below may change errno. A full
            // send buffer gives EAGAIN, which is recorded as WouldBlock but not logged.
            const int err = errno;
            Fail(err == EAGAIN ? nullptr : "sendto", err, address.ToString() + ":" + std::to_string(port));
            return -1;
        }
        return static_cast<int>(n);
    }

    // On a Linux UDP socket FIONREAD gives the size of the next datagram, not the total of the
    // queue. 0 can mean an empty queue or a waiting datagram without payload.
    int PendingBytes() override {
        if (m_fd < 0) return Fail(nullptr, ENOTCONN), -1;
        int n = 0;
        if (::ioctl(m_fd, FIONREAD, &n) != 0) return Fail("FIONREAD", errno), -1;
        return n;
    }

    // Takes one datagram per call. One longer than the buffer is cut to fit and its rest is lost;
    // an empty one returns 0, which is not an error. With nothing queued the result is -1 with
    // WouldBlock. The sender is written only on success.
    int ReceiveFrom(std::span<std::uint8_t> buffer, Ipv4Address& sender, std::uint16_t& senderPort) override {
        if (m_fd < 0) return Fail(nullptr, ENOTCONN), -1;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n;
        do {
            n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int err = errno;
            Fail(err == EAGAIN ? nullptr : "recvfrom", err);
            return -1;
        }
        sender = FromInAddr(from.sin_addr);
        senderPort = ntohs(from.sin_port);
        return static_cast<int>(n);
    }

    SocketError LastError() const override { return m_error; }

private:
    // Records the error; logs it once under the call's name (nullptr: an expected condition, not logged).
    bool Fail(const char* call, int err, const std::string& where = {}) {
        m_error = FromErrno(err);
        if (call != nullptr) LogOsError(call, err, where);
        return false;
    }
    bool FailClose(const char* call, const std::string& where) {
        Fail(call, errno, where);
        const SocketError error = m_error;
        Close();
        m_error = error;
        return false;
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
    SocketError m_error = SocketError::None;
};

class PosixNetworkInterfaces final : public NetworkInterfaces {
public:
    // nullopt means that the list could not be read; an empty vector means that no address passed
    // the filter.
    std::optional<std::vector<Ipv4Address>> LocalAddresses() override {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) {
            LogOsError("getifaddrs", errno);
            return std::nullopt;
        }
        std::vector<Ipv4Address> result;
        for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
            if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
            if ((ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
            const Ipv4Address a = FromInAddr(in->sin_addr);
            if (a.bytes[0] == 127) continue;
            result.push_back(a);
        }
        ::freeifaddrs(list);
        return result;
    }

    // getifaddrs returns one entry per address, so an interface can be spread over several
    // entries. They are merged by name here, and interfaces without a 6-byte hardware address are
    // dropped at the end.
    std::optional<std::vector<NetworkAdapter>> Adapters() override {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) {
            LogOsError("getifaddrs", errno);
            return std::nullopt;
        }
        // Interfaces by name in list order: the hardware address comes with the AF_PACKET entry, the IPv4
        // address and mask with the first AF_INET entry.
        std::vector<NetworkAdapter> adapters;
        std::vector<bool> hasMac;
        // Returns an index, not a reference, because a later push_back may move the elements.
        auto find = [&](const char* name) -> std::size_t {
            for (std::size_t i = 0; i < adapters.size(); ++i)
                if (adapters[i].name == name) return i;
            adapters.push_back(NetworkAdapter{name, {}, {}, {}, {}});
            hasMac.push_back(false);
            return adapters.size() - 1;
        };
        for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
            if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
            if (ifa->ifa_addr->sa_family == AF_PACKET) {
                const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
                if (ll->sll_halen != 6) continue;
                const std::size_t i = find(ifa->ifa_name);
                std::memcpy(adapters[i].mac.data(), ll->sll_addr, 6);
                hasMac[i] = true;
            } else if (ifa->ifa_addr->sa_family == AF_INET) {
                const std::size_t i = find(ifa->ifa_name);
                if (!adapters[i].address.empty()) continue;
                adapters[i].address = FromInAddr(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr).ToString();
                if (ifa->ifa_netmask != nullptr)
                    adapters[i].mask =
                        FromInAddr(reinterpret_cast<const sockaddr_in*>(ifa->ifa_netmask)->sin_addr).ToString();
            }
        }
        ::freeifaddrs(list);
        std::vector<NetworkAdapter> result;
        for (std::size_t i = 0; i < adapters.size(); ++i)
            if (hasMac[i]) result.push_back(std::move(adapters[i]));
        return result;
    }
};

std::mutex g_mutex;
UdpSocketFactory g_socketFactory;                    // guarded by g_mutex
std::shared_ptr<NetworkInterfaces> g_interfaces;     // guarded by g_mutex

}  // namespace

std::string Ipv4Address::ToString() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text) {
    Ipv4Address a;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // At most three digits are taken, so value stays at or below 999 and can't overflow. In
        // 1234.0.0.1 the loop stops after 123, and the next part fails because it finds 4 where
        // the dot should be.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        a.bytes[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) return std::nullopt;
    return a;
}

bool Ipv4Address::IsLimitedBroadcast() const {
    return bytes == std::array<std::uint8_t, 4>{255, 255, 255, 255};
}

std::unique_ptr<UdpSocket> CreatePosixUdpSocket() { return std::make_unique<PosixUdpSocket>(); }

// The factory is copied under the lock and called after its release, so a factory may itself call
// SetUdpSocketFactory without deadlocking on g_mutex.
std::unique_ptr<UdpSocket> CreateUdpSocket() {
    UdpSocketFactory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_socketFactory;
    }
    return factory ? factory() : CreatePosixUdpSocket();
}

// Returns the previous factory so that the caller can put it back later; installing an empty one
// brings back the POSIX socket.
UdpSocketFactory SetUdpSocketFactory(UdpSocketFactory factory) {
    std::lock_guard lock(g_mutex);
    std::swap(g_socketFactory, factory);
    return factory;
}

std::unique_ptr<NetworkInterfaces> CreatePosixNetworkInterfaces() { return std::make_unique<PosixNetworkInterfaces>(); }

// While nothing is installed, each call builds a new object that is not stored in g_interfaces.
std::shared_ptr<NetworkInterfaces> GetNetworkInterfaces() {
    {
        std::lock_guard lock(g_mutex);
        if (g_interfaces) return g_interfaces;
    }
    return CreatePosixNetworkInterfaces();
}

std::shared_ptr<NetworkInterfaces> SetNetworkInterfaces(std::shared_ptr<NetworkInterfaces> interfaces) {
    std::lock_guard lock(g_mutex);
    std::swap(g_interfaces, interfaces);
    return interfaces;
}

}  // namespace platform
