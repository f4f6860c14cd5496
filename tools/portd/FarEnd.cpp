// Opening the far ends: TCP connections and printer devices.
#include "tools/portd/FarEnd.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace portd {
namespace {

// The maker's USB vendor id, as sysfs writes it.
constexpr const char* kMakerVendorId = "0b1b";

std::string Errno(int err) {
    return std::strerror(err);
}

// A TCP far end given by a literal IP address. Open only starts the connection: the caller has to
// wait until the socket is writable and then check its error state, which ConnectsAsynchronously
// announces.
class CTcpEnd : public CFarEnd {
public:
    CTcpEnd(std::string address, std::uint16_t port) : m_address(std::move(address)), m_port(port) {}

    // Returns a descriptor that the caller must close, or -1 with the reason filled in; the object
    // keeps no copy of it.
    int Open(std::string& reason) override {
        sockaddr_storage addr{};
        socklen_t length = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
        // inet_pton accepts numeric addresses only, so a host name is refused rather than looked
        // up, and Open never waits for a name server.
        if (::inet_pton(AF_INET, m_address.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(m_port);
            length = sizeof *v4;
        } else if (::inet_pton(AF_INET6, m_address.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(m_port);
            length = sizeof *v6;
        } else {
            reason = "not an IP address";
            return -1;
        }
        const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            reason = "socket: " + Errno(errno);
            return -1;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // status requests go out at once
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        // EINPROGRESS is the normal answer of a non-blocking connect, not a failure. The reason is
        // built before close, which may change errno.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) < 0 && errno != EINPROGRESS) {
            reason = "connect: " + Errno(errno);
            ::close(fd);
            return -1;
        }
        return fd;
    }
    bool TracksAcknowledgement() const override { return true; }
    bool ConnectsAsynchronously() const override { return true; }
    bool Reads() const override { return true; }
    std::string Name() const override {
        // An IPv6 address contains colons itself, so brackets set it apart from the port.
        return (m_address.find(':') != std::string::npos ? "[" + m_address + "]" : m_address) + ":" +
               std::to_string(m_port);
    }

private:
    std::string m_address;
    std::uint16_t m_port;
};

// Opens without blocking and without letting a terminal become the controlling one of the process.
int OpenDevice(const std::string& path, std::string& reason) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // These errors can mean that only reading is refused, so a write-only open is tried. Others,
    // such as a missing node, are reported at once.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EINVAL)) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        reason = path + ": " + Errno(errno);
        return -1;
    }
    // On a device that is not a terminal tcgetattr fails, and the device is left as it is.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {  // a terminal stands in for the printer: no echo, no line editing
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

class CParallelEnd : public CFarEnd {
public:
    // Ports count from 1 but device nodes from 0, so index 1 opens lp0 and is shown as LPT1. The
    // index must not be 0, because the unsigned subtraction would wrap.
    CParallelEnd(const DevicePaths& paths, unsigned index)
        : m_path(paths.parallelDir + "/lp" + std::to_string(index - 1)), m_index(index) {}
    int Open(std::string& reason) override { return OpenDevice(m_path, reason); }
    bool TracksAcknowledgement() const override { return false; }
    bool ConnectsAsynchronously() const override { return false; }
    bool Reads() const override { return true; }
    std::string Name() const override { return "LPT" + std::to_string(m_index) + " (" + m_path + ")"; }

private:
    std::string m_path;
    unsigned m_index;
};

// A missing or unreadable file gives an empty string, which the vendor comparison treats as no
// match. getline drops the newline, so the id can be compared exactly.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The directory is searched anew on each Open, so a printer that returns under another number is
// found again.
class CUsbEnd : public CFarEnd {
public:
    CUsbEnd(const DevicePaths& paths, bool any) : m_paths(paths), m_any(any) {}

    int Open(std::string& reason) override {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_paths.usbDir.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // lp0 and lp12 pass, lpx does not. The size check is needed because all_of is true
                // for an empty range and would accept a bare "lp".
                if (name.size() > 2 && name.starts_with("lp") &&
                    std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    names.push_back(name);
                }
            }
            ::closedir(dir);
        }
        // readdir has no useful order. Comparing lengths first sorts by number: lp2 comes before
        // lp10, which plain text order would reverse.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        // Stands when there is no candidate; otherwise the error of the last one that could not be
        // opened replaces it.
        reason = m_any ? "no USB printer in " + m_paths.usbDir
                       : "no USB printer with the maker's ids in " + m_paths.usbDir;
        for (const std::string& name : names) {
            // The device link leads to the USB interface, and idVendor belongs to the USB device
            // one level above it. With m_any set, sysfs is not read at all.
            if (!m_any && ReadLine(m_paths.sysfsRoot + "/class/usbmisc/" + name + "/device/../idVendor") !=
                              kMakerVendorId) {
                continue;
            }
            std::string why;
            const int fd = OpenDevice(m_paths.usbDir + "/" + name, why);
            if (fd >= 0) {
                // Kept for Name, and not cleared when a later Open fails, so messages go on naming
                // the last printer used.
                m_current = m_paths.usbDir + "/" + name;
                return fd;
            }
            reason = why;
        }
        return -1;
    }
    bool TracksAcknowledgement() const override { return false; }
    bool ConnectsAsynchronously() const override { return false; }
    bool Reads() const override { return true; }  // the back channel carries the status replies
    std::string Name() const override {
        return m_current.empty() ? (m_any ? "a USB printer" : "a USB printer with the maker's ids") : m_current;
    }

private:
    DevicePaths m_paths;
    bool m_any;
    std::string m_current;
};

}  // namespace

// Nothing is opened here; a bad address or an absent printer shows only when Open is called.
std::unique_ptr<CFarEnd> CreateFarEnd(const PortTarget& target, const DevicePaths& paths) {
    switch (target.kind) {
        case PortTarget::Kind::Ethernet:
            return std::make_unique<CTcpEnd>(target.address, target.tcpPort);
        case PortTarget::Kind::Parallel:
            return std::make_unique<CParallelEnd>(paths, target.parallelIndex);
        case PortTarget::Kind::Usb:
            return std::make_unique<CUsbEnd>(paths, target.anyUsbPrinter);
    }
    return nullptr;
}

// Returns -1 rather than 0 while the socket is still connecting or already closed, so that an
// empty queue there is not taken for delivered data. CLOSE_WAIT counts as usable because the peer
// has ended only its own sending and can still acknowledge.
long UnacknowledgedBytes(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) < 0 ||
        (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT)) {
        return -1;
    }
    // SIOCOUTQ counts unsent bytes as well as those sent but not acknowledged: after writing 4096
    // bytes of which 1000 are acknowledged, it gives 3096. Zero means the peer's TCP has
    // everything, not that it is printed.
    int queued = 0;
    if (::ioctl(socket, SIOCOUTQ, &queued) < 0) {
        return -1;
    }
    return queued;
}

}  // namespace portd
