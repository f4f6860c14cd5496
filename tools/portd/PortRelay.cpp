// One virtual serial port: the pseudo-terminal, the far end, and the relay between them.
#include "tools/portd/PortRelay.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/portd/Log.h"

namespace portd {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Relays bytes between a pseudo-terminal, which a driver opens through a symlink, and a far end.
// Start prepares the descriptors and launches Run, whose loop opens or closes the far end, waits
// in poll and then serves the driver before the far end. Driver bytes go from m_toFar to the far
// end and, for TCP, stay in m_unacked until acknowledged; replies come back through m_toDriver.
// The queues belong to the thread and have no lock, so Stop sets a flag, wakes the thread and
// joins it before touching them.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kReplyLimit = 65536;  // replies held for a driver that does not read them
// Acknowledgements raise no poll event, so they are looked for at this interval while bytes are
// outstanding.
constexpr Millis kAckCheck{10};
constexpr Millis kReadPause{50};

// The descriptors are non-blocking, so these errors mean "try again later" and must not be taken
// for a lost connection or a closed port.
bool IsTransient(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// The cast drops fractions, so one is added: 2.4 ms left gives 3. Without it the last fraction of
// a millisecond would give 0 and poll would spin until the time came.
int RemainingMs(Clock::time_point at, Clock::time_point now) {
    return at <= now ? 0 : static_cast<int>(std::chrono::duration_cast<Millis>(at - now).count()) + 1;
}

// A negative timeout means no limit yet, so a plain minimum would keep the -1. Starting from -1,
// limits of 20, 10 and 50 give 20, 10 and 10.
void Limit(int& timeout, int ms) {
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
}

}  // namespace

CPortRelay::CPortRelay(std::string portName, std::string linkPath, std::unique_ptr<CFarEnd> farEnd,
                       RelayTiming timing, std::string portGroup)
    : m_portName(std::move(portName)),
      m_linkPath(std::move(linkPath)),
      m_far(std::move(farEnd)),
      m_timing(timing),
      m_portGroup(std::move(portGroup)) {}

CPortRelay::~CPortRelay() {
    Stop();
}

// Each failure path closes what was opened so far and leaves m_thread unstarted, so a later Stop
// does nothing.
bool CPortRelay::Start(std::string& reason) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128];
    if (master < 0 || ::grantpt(master) < 0 || ::unlockpt(master) < 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        reason = std::string("pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) {
            ::close(master);
        }
        return false;
    }
    // A raw line from the start: no echo of the printer's replies, no line editing. The settings stay with
    // the pseudo-terminal while the master is open, whoever opens the port later.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        reason = std::string("open ") + name + ": " + std::strerror(errno);
        ::close(master);
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // The applications that print reach the port through the port group; nobody else.
    gid_t groupId = static_cast<gid_t>(-1);
    // An unknown group is logged and does not fail the start; groupId then stays -1 and the fchown
    // below is skipped.
    if (!m_portGroup.empty()) {
        if (const struct group* entry = ::getgrnam(m_portGroup.c_str())) {
            groupId = entry->gr_gid;
        } else {
            Log(m_portName + ": no group \"" + m_portGroup + "\"; the port keeps its own group");
        }
    }
    // A uid of -1 leaves the owner as it is; only the group changes.
    if (groupId != static_cast<gid_t>(-1) && ::fchown(slave, static_cast<uid_t>(-1), groupId) < 0) {
        Log(m_portName + ": cannot give " + name + " to group \"" + m_portGroup + "\": " + std::strerror(errno));
    }
    ::fchmod(slave, 0660);
    ::close(slave);

    // The error code is not looked at: if the directory is missing, the symlink call below fails
    // and gives the reason.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_linkPath).parent_path(), ec);
    // symlink refuses an existing path, so the link is made under a temporary name and renamed
    // over the old one. Someone opening the port meanwhile finds either the old link or the new
    // one, never a gap.
    const std::string temp = m_linkPath + ".new";
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) < 0 || ::rename(temp.c_str(), m_linkPath.c_str()) < 0) {
        // The reason is built before the cleanup calls, which may overwrite errno.
        reason = "symlink " + m_linkPath + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        ::close(master);
        return false;
    }
    // Both ends are non-blocking: Wake cannot hang on a full pipe, and Run's draining loop ends
    // when the pipe is empty.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) {
        reason = std::string("pipe: ") + std::strerror(errno);
        ::unlink(m_linkPath.c_str());
        ::close(master);
        return false;
    }
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    m_master = master;
    m_device = name;
    m_stop = false;
    // The thread starts last because it reads the members set above without a lock.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Does nothing when the thread is not running, so the destructor may call it again after an
// explicit Stop.
void CPortRelay::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    // The flag is set before the wake-up, so the thread finds it when poll returns. It also ends a
    // wait for acknowledgements in CloseFar.
    m_stop = true;
    Wake();
    m_thread.join();
    // Closed directly and not through CloseFar, so stopping does not wait for the peer to confirm.
    if (m_farFd >= 0) {
        ::close(m_farFd);
        m_farFd = -1;
    }
    m_connected = false;
    if (!m_toFar.empty() || !m_unacked.empty()) {
        Log(m_portName + ": stopped with " + std::to_string(m_toFar.size() + m_unacked.size()) +
            " bytes not delivered");
    }
    // Remove the symlink only while it still points at our device.
    char target[256];
    // readlink adds no terminating zero, so the length it returns bounds the comparison. A link
    // since renamed to another device is left alone.
    const ssize_t n = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_device) {
        ::unlink(m_linkPath.c_str());
    }
    ::close(m_master);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_master = m_wakeRead = m_wakeWrite = -1;
}

// A write that fails because the pipe is full loses nothing: the bytes already in it wake the
// thread.
void CPortRelay::Wake() {
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        (void)!::write(m_wakeWrite, &byte, 1);
    }
}

// Run calls this only without a far descriptor and once m_nextAttempt has passed. A descriptor
// still connecting is stored but not counted as a connection; ServeFar finishes that.
void CPortRelay::OpenFar() {
    std::string reason;
    const int fd = m_far->Open(reason);
    if (fd < 0) {
        // The same reason is logged once and then kept quiet until it changes or a connection
        // succeeds.
        if (reason != m_lastFailure) {
            Log(m_portName + ": cannot reach " + m_far->Name() + ": " + reason + " (retrying, at most every " +
                std::to_string(m_timing.maxRetry.count()) + " ms)");
            m_lastFailure = reason;
        }
        // With the default timing the waits are 100, 200, 400, 800, 1600, 3200 and then 5000 ms,
        // since 6400 is over the bound.
        m_backoff = m_backoff.count() == 0 ? m_timing.firstRetry : std::min(m_backoff * 2, m_timing.maxRetry);
        m_nextAttempt = Clock::now() + m_backoff;
        return;
    }
    m_farFd = fd;
    m_connecting = m_far->ConnectsAsynchronously();
    if (!m_connecting) {
        ++m_connects;
        m_connected = true;
        m_backoff = Millis(0);
        m_lastFailure.clear();
        Log(m_portName + ": opened " + m_far->Name());
    }
}

// m_unacked holds the sent bytes in order, so whatever the socket still counts as outstanding is
// its tail and the rest, at the front, has been confirmed. Far ends that do not track
// acknowledgement never fill it and return here early.
void CPortRelay::UpdateAcknowledged() {
    if (m_farFd < 0 || m_connecting || m_unacked.empty()) {
        return;
    }
    const long queued = UnacknowledgedBytes(m_farFd);
    // The connection is gone and nothing is known about these bytes, so they are kept for sending
    // again.
    if (queued < 0) {
        return;
    }
    // With 3000 bytes in m_unacked and 1000 still queued, the first 2000 are dropped. The minimum
    // keeps the subtraction from wrapping when the socket reports more than is held here.
    const std::size_t done = m_unacked.size() - std::min<std::size_t>(static_cast<std::size_t>(queued), m_unacked.size());
    m_unacked.erase(m_unacked.begin(), m_unacked.begin() + static_cast<std::ptrdiff_t>(done));
}

// Closes the descriptor and puts unconfirmed bytes back in the queue. With failure set, the next
// attempt waits for the back-off; otherwise the far end may be reopened at once.
void CPortRelay::CloseFar(bool failure) {
    if (m_farFd < 0) {
        return;
    }
    const bool wasConnected = !m_connecting;
    if (m_far->TracksAcknowledgement() && wasConnected) {
        // A peer that closes its side may still take what is on its way: wait until it confirmed it, or the
        // connection broke, or the limit passed. Whatever it did not confirm goes out again.
        const Clock::time_point until = Clock::now() + m_timing.settleLimit;
        for (UpdateAcknowledged(); !m_unacked.empty() && !m_stop && Clock::now() < until; UpdateAcknowledged()) {
            if (UnacknowledgedBytes(m_farFd) < 0) {
                break;
            }
            std::this_thread::sleep_for(kAckCheck);
        }
    }
    ::close(m_farFd);
    m_farFd = -1;
    m_connecting = false;
    m_connected = false;
    const std::size_t held = m_unacked.size() + m_toFar.size();
    // Unacknowledged bytes are older than those in m_toFar, so they go in front: "AB" unconfirmed
    // and "CD" waiting become "ABCD". This can take m_toFar past kQueueLimit.
    m_toFar.insert(m_toFar.begin(), m_unacked.begin(), m_unacked.end());
    m_unacked.clear();
    if (!failure) {
        m_nextAttempt = Clock::now();
        return;
    }
    if (wasConnected) {
        Log(m_portName + ": lost " + m_far->Name() + "; " + std::to_string(held) +
            " bytes held for the next connection");
    }
    m_backoff = m_backoff.count() == 0 ? m_timing.firstRetry : std::min(m_backoff * 2, m_timing.maxRetry);
    m_nextAttempt = Clock::now() + m_backoff;
}

/// The descriptors to wait on (wake pipe, driver, far end) and how long to wait (-1: until something happens).
int CPortRelay::PrepareWait(pollfd (&fds)[3], Clock::time_point now, bool wanted) const {
    int timeout = -1;
    fds[0] = {m_wakeRead, POLLIN, 0};
    fds[1] = {-1, 0, 0};
    fds[2] = {-1, 0, 0};
    // A master whose other side is closed reports POLLHUP constantly and poll would return at
    // once, so a closed port is left out with descriptor -1 and looked at every idleCheck instead.
    if (m_driverOpen) {
        // At the limit POLLIN is left out, so further bytes stay in the pseudo-terminal and the
        // driver's writes come to wait.
        fds[1] = {m_master,
                  static_cast<short>((m_toFar.size() < kQueueLimit ? POLLIN : 0) | (m_toDriver.empty() ? 0 : POLLOUT)),
                  0};
    } else {
        Limit(timeout, static_cast<int>(m_timing.idleCheck.count()));
    }
    if (m_farFd >= 0) {
        short events = 0;
        // POLLOUT also signals the end of a connect. With nothing to send it is left out, because
        // a writable descriptor would wake the loop without pause.
        if (m_connecting || !m_toFar.empty()) {
            events |= POLLOUT;
        }
        // The size is tested before a read of up to kChunk bytes, so the replies held can reach
        // 65535 + 4096 = 69631.
        if (!m_connecting && m_far->Reads() && m_toDriver.size() < kReplyLimit) {
            if (now >= m_farReadPause) {
                events |= POLLIN;
            } else {
                Limit(timeout, RemainingMs(m_farReadPause, now));
            }
        }
        fds[2] = {m_farFd, events, 0};
        if (!m_unacked.empty()) {
            Limit(timeout, static_cast<int>(kAckCheck.count()));
        }
    } else if (wanted) {
        Limit(timeout, RemainingMs(m_nextAttempt, now));
    }
    return timeout;
}

/// Moves bytes between the driver's side of the port and the queues; true when the loop must look again
/// before serving the far end (the driver opened the port, or wrote while closed).
bool CPortRelay::ServeDriver(const pollfd& driver, std::uint8_t* buffer) {
    if (!m_driverOpen) {
        // A probe with no timeout: only its flags tell whether somebody holds the port.
        pollfd probe{m_master, POLLIN, 0};
        const int ready = ::poll(&probe, 1, 0);
        if (ready > 0 && (probe.revents & POLLIN) && m_toFar.size() < kQueueLimit) {
            // A driver that opened, wrote and closed between two looks: its bytes are still delivered.
            const ssize_t n = ::read(m_master, buffer, std::min(kQueueLimit - m_toFar.size(), kChunk));
            if (n > 0) {
                m_toFar.insert(m_toFar.end(), buffer, buffer + n);
                return true;
            }
        }
        // Start opened and closed the slave, so the master reports a hang-up until somebody opens
        // the port; its absence means the port is held.
        if (ready >= 0 && !(probe.revents & POLLHUP)) {
            m_driverOpen = true;  // someone opened the port
            return true;
        }
    } else {
        // Data is read before a hang-up counts, so a driver's last bytes are taken first. If the
        // queue was full, the rest is picked up by the closed-port branch above.
        if (driver.revents & POLLIN) {
            // m_toFar can be over the limit after CloseFar put bytes back; the inner minimum then
            // makes the room 0 where the subtraction would wrap.
            const std::size_t room = kQueueLimit - std::min(kQueueLimit, m_toFar.size());
            const ssize_t n = ::read(m_master, buffer, std::min(room, kChunk));
            if (n > 0) {
                m_toFar.insert(m_toFar.end(), buffer, buffer + n);
            } else if (n < 0 && !IsTransient(errno)) {
                m_driverOpen = false;  // EIO: the last holder closed the port
            }
        } else if (driver.revents & (POLLHUP | POLLERR)) {
            m_driverOpen = false;
        }
        if (m_driverOpen && (driver.revents & POLLOUT) && !m_toDriver.empty()) {
            const ssize_t n = ::write(m_master, m_toDriver.data(), m_toDriver.size());
            if (n > 0) {
                m_toDriver.erase(m_toDriver.begin(), m_toDriver.begin() + n);
            } else if (n < 0 && !IsTransient(errno)) {
                m_driverOpen = false;
            }
        }
        if (!m_driverOpen) {
            m_toDriver.clear();  // replies for a driver that is gone
        }
    }

    return false;
}

/// The far end: a connect that finished, bytes to send and their acknowledgement, replies to read.
void CPortRelay::ServeFar(short revents, std::uint8_t* buffer) {
    if (m_connecting) {
        if (revents & (POLLOUT | POLLERR | POLLHUP)) {
            // Writability only says that the connect ended; SO_ERROR says how.
            int err = 0;
            socklen_t length = sizeof err;
            ::getsockopt(m_farFd, SOL_SOCKET, SO_ERROR, &err, &length);
            if (err != 0) {
                const std::string reason = std::string("connect: ") + std::strerror(err);
                // m_connecting is still true here, so CloseFar neither waits for acknowledgements
                // nor logs a lost connection.
                CloseFar(true);
                if (reason != m_lastFailure) {
                    Log(m_portName + ": cannot reach " + m_far->Name() + ": " + reason +
                        " (retrying, at most every " + std::to_string(m_timing.maxRetry.count()) + " ms)");
                    m_lastFailure = reason;
                }
                return;
            }
            m_connecting = false;
            m_connected = true;
            ++m_connects;
            m_backoff = Millis(0);
            m_lastFailure.clear();
            Log(m_portName + ": connected to " + m_far->Name());
        }
        return;
    }
    if ((revents & POLLOUT) && !m_toFar.empty()) {
        const std::size_t count = std::min(m_toFar.size(), kChunk);
        // A deque is not contiguous, so the bytes are copied out first. They leave m_toFar only
        // after the write, and only as many as were taken.
        std::copy_n(m_toFar.begin(), count, buffer);
        // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE
        // that could end the process.
        const ssize_t n = m_far->TracksAcknowledgement() ? ::send(m_farFd, buffer, count, MSG_NOSIGNAL)
                                                         : ::write(m_farFd, buffer, count);
        if (n > 0) {
            if (m_far->TracksAcknowledgement()) {
                m_unacked.insert(m_unacked.end(), buffer, buffer + n);
            }
            m_toFar.erase(m_toFar.begin(), m_toFar.begin() + n);
        } else if (n < 0 && !IsTransient(errno)) {
            CloseFar(true);
            return;
        }
    }
    // Runs on passes without events too, which is what the short poll timeout in PrepareWait is
    // for.
    UpdateAcknowledged();
    if (revents & POLLIN) {
        const ssize_t n = ::read(m_farFd, buffer, kChunk);
        if (n > 0) {
            // Replies are read even with the port closed, and dropped.
            if (m_driverOpen) {
                m_toDriver.insert(m_toDriver.end(), buffer, buffer + n);
            }
        } else if (n == 0 && m_far->TracksAcknowledgement()) {
            CloseFar(true);  // the peer closed its side
            // A null read ends a TCP connection, whereas for a device it only pauses reading, in
            // the branch below.
            return;
        } else if (n == 0 || IsTransient(errno)) {
            m_farReadPause = Clock::now() + kReadPause;  // a device with nothing to say
        } else {
            CloseFar(true);
            return;
        }
    } else if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        CloseFar(true);
    }
}

void CPortRelay::Run() {
    std::uint8_t buffer[kChunk];
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        // Queued and unacknowledged bytes count as well, so a driver that closes right after
        // writing does not cut off its own data.
        const bool wanted = m_driverOpen || !m_toFar.empty() || !m_unacked.empty();
        if (wanted && m_farFd < 0 && now >= m_nextAttempt) {
            OpenFar();
        } else if (!wanted && m_farFd >= 0) {
            CloseFar(false);  // the driver closed the port and everything it wrote was delivered
        }
        pollfd fds[3];
        const int timeout = PrepareWait(fds, now, wanted);
        const int rc = ::poll(fds, 3, timeout);
        // An interrupted poll goes on with all revents still 0 from PrepareWait, which is
        // harmless; other errors pause briefly so that the loop does not spin.
        if (rc < 0 && errno != EINTR) {
            Log(m_portName + ": poll: " + std::strerror(errno));
            std::this_thread::sleep_for(Millis(10));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }

        // Going round again recomputes wanted, so the far end is opened without waiting in poll
        // first.
        if (ServeDriver(fds[1], buffer)) {
            continue;
        }
        if (m_farFd >= 0 && fds[2].fd == m_farFd) {
            ServeFar(fds[2].revents, buffer);
        }
    }
}

}  // namespace portd
