// The simulated printer's network board: TCP listener, one connection at a time, relayed to the printer.
#include "tools/simulator/NetworkPrinter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

using Millis = std::chrono::milliseconds;

// A board that goes away still prints what its socket took (the peer counts it as delivered once acknowledged).
constexpr Millis kDrainLimit{30000};
// The most bytes that one read takes from either side in a round of Run.
constexpr std::size_t kChunk = 4096;

void Log(const std::string& what, int err) {
    std::fprintf(stderr, "trw-printer-sim: %s: %s\n", what.c_str(), std::strerror(err));
}

// Errors that leave the descriptor usable. The descriptors are non-blocking, so "nothing to do
// right now" is an ordinary result and must not end the connection.
bool IsTransient(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

CNetworkPrinter::CNetworkPrinter(CPrinterSimulator& printer, Options options)
    : m_printer(printer), m_options(std::move(options)) {}

CNetworkPrinter::~CNetworkPrinter() {
    Stop();
}

bool CNetworkPrinter::Start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_started) {
        return true;
    }
    int fds[2];
    // The pipe lets other threads end the poll in Run. It has to be non-blocking: Run empties it
    // until read fails, and Wake must not hang on a full pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) {
        Log("pipe", errno);
        return false;
    }
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    if (!OpenListener()) {
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
        m_wakeRead = m_wakeWrite = -1;
        return false;
    }
    // Reset so that Start works again after a Stop. The new thread needs m_lock first and so waits
    // until Start has returned.
    m_stop = false;
    m_started = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CNetworkPrinter::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_started) {
            return;
        }
        // Set under the lock, which is then released before the join: the thread takes m_lock to
        // see the flag, so holding it while joining would deadlock.
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The thread has ended, so the descriptors can be closed from here. Bytes still owed to the
    // printer are written first, which can hold Stop up for as long as kDrainLimit.
    CloseConnection(false);
    CloseListener();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_wakeRead = m_wakeWrite = -1;
    m_started = false;
    m_changed.notify_all();
}

std::uint16_t CNetworkPrinter::Port() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_options.port;
}

bool CNetworkPrinter::OpenListener() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.port);
    // Takes dotted IPv4 text only; a host name is refused.
    if (::inet_pton(AF_INET, m_options.address.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, "trw-printer-sim: not an IPv4 address: %s\n", m_options.address.c_str());
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Log("socket", errno);
        return false;
    }
    // SO_REUSEADDR lets Restore bind the port again while old connections on it are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 4) < 0) {
        Log("bind " + m_options.address + ":" + std::to_string(m_options.port), errno);
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof addr;
    // With port 0 the system picks one at bind. Storing it makes Port() report the real number and
    // makes a later OpenListener, through Restore, bind the same one.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        m_options.port = ntohs(addr.sin_port);
    }
    m_listener = fd;
    return true;
}

void CNetworkPrinter::CloseListener() {
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

// Ends both halves, socket and printer port, and clears the buffers so that nothing leaks into the
// next connection. Without abort the bytes in m_toPrinter are still written to the printer; with
// abort they are discarded.
void CNetworkPrinter::CloseConnection(bool abort) {
    if (m_connection >= 0) {
        if (abort) {
            const linger hard{1, 0};  // RST: the peer's unread and in-flight bytes are gone
            ::setsockopt(m_connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(m_connection);
        m_connection = -1;
    }
    if (m_pty >= 0) {
        // What the connection delivered before it ended still reaches the printer.
        std::size_t done = 0;
        const Clock::time_point until = Clock::now() + kDrainLimit;
        // A write may take only part: of 5000 bytes the first may take 4096, and the next round
        // offers the other 904. A full port is polled for 10 ms at a time until the limit. m_lock
        // stays held meanwhile, so public calls wait.
        while (!abort && done < m_toPrinter.size() && Clock::now() < until) {
            const ssize_t n = ::write(m_pty, m_toPrinter.data() + done, m_toPrinter.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && !IsTransient(errno)) {
                break;
            } else {
                pollfd out{m_pty, POLLOUT, 0};
                ::poll(&out, 1, 10);
            }
        }
        ::close(m_pty);
        m_pty = -1;
    }
    m_toPrinter.clear();
    m_toPeer.clear();
    m_draining = false;
    m_changed.notify_all();
}

void CNetworkPrinter::Accept() {
    // The peer may have given up since poll reported it; accept4 then fails without blocking and
    // Run simply polls again.
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // Opened anew for each connection, so the link path is looked up again after a replug.
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int pty = ::open(m_printer.LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty < 0) {
        // No printer behind the board (unplugged): the connection is refused.
        ::close(fd);
        return;
    }
    termios tio{};
    if (::tcgetattr(pty, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(pty, TCSANOW, &tio);
    }
    // Sends short replies at once instead of letting TCP hold them back to gather more data.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_connection = fd;
    m_pty = pty;
    ++m_connections;
    m_changed.notify_all();
}

void CNetworkPrinter::Wake() {
    if (m_wakeWrite >= 0) {
        // The value of the byte carries no meaning. A failed write on a full pipe can be ignored,
        // as the bytes already in it wake the thread anyway.
        const char byte = 1;
        (void)!::write(m_wakeWrite, &byte, 1);
    }
}

// Each round runs a waiting task and picks the descriptors under m_lock, polls without it, then
// takes it again to move bytes. Sockets and printer port are thus closed only between polls, never
// under one.
void CNetworkPrinter::Run() {
    std::uint8_t buffer[kChunk];
    for (;;) {
        // Fixed places: wake pipe, listener, connection, printer port. poll skips entries of -1
        // and leaves their revents at 0, so unused ones need no special case.
        pollfd fds[4] = {{m_wakeRead, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
        int timeout = -1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Comes before the stop test, so a task already queued still runs before the thread
            // leaves. Clearing m_task is what tells RunOnThread that it is done.
            if (m_task) {
                m_task();
                m_task = nullptr;
                m_changed.notify_all();
            }
            if (m_stop) {
                return;
            }
            if (m_draining) {
                const Clock::time_point now = Clock::now();
                if (now >= m_drainUntil) {
                    CloseConnection(false);
                } else {
                    // The cast drops the fraction, so 0.4 ms left would give a timeout of 0 and a
                    // busy loop; the added 1 makes poll wait past the deadline.
                    timeout = static_cast<int>(std::chrono::duration_cast<Millis>(m_drainUntil - now).count()) + 1;
                }
            }
            // While a connection is open the listener is not polled, so further peers stay in the
            // listen queue.
            if (m_connection < 0 && m_listener >= 0) {
                fds[1] = {m_listener, POLLIN, 0};
            }
            if (m_connection >= 0) {
                // Read from the peer only while the printer has taken what came before.
                const short events = static_cast<short>((m_toPrinter.empty() ? POLLIN : 0) |
                                                        (m_toPeer.empty() ? 0 : POLLOUT));
                fds[2] = {m_connection, events, 0};
                fds[3] = {m_pty, static_cast<short>(POLLIN | (m_toPrinter.empty() ? 0 : POLLOUT)), 0};
            }
        }
        // Polls without the lock, so that public calls can get in while the thread sleeps.
        const int rc = ::poll(fds, 4, timeout);
        if (rc < 0 && errno != EINTR) {
            Log("poll", errno);
            std::this_thread::sleep_for(Millis(10));
            continue;
        }
        // A timeout or a signal goes back to the top, where the drain deadline is tested.
        if (rc <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Reads until the pipe is empty, so several wakes cost one round and no old byte ends
            // the next poll early.
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (fds[1].fd >= 0 && fds[1].fd == m_listener && (fds[1].revents & POLLIN) && m_connection < 0) {
            Accept();
            continue;
        }
        if (fds[2].fd < 0 || fds[2].fd != m_connection) {
            continue;  // the connection changed meanwhile
        }
        // Printer side first: what it answers goes out, what it takes makes room for more.
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(m_pty, buffer, sizeof buffer);
            // While draining, the printer's replies are read but dropped: the sending side is shut
            // down and could not carry them.
            if (n > 0 && !m_draining) {
                m_toPeer.insert(m_toPeer.end(), buffer, buffer + n);
            } else if ((n == 0 || (n < 0 && !IsTransient(errno))) && (fds[3].revents & (POLLHUP | POLLERR))) {
                CloseConnection(true);  // the printer was unplugged: the board drops the connection
                continue;
            }
        }
        if ((fds[3].revents & POLLOUT) && !m_toPrinter.empty()) {
            const ssize_t n = ::write(m_pty, m_toPrinter.data(), m_toPrinter.size());
            if (n > 0) {
                // The unsent rest stays at the front. Only when the buffer is empty does the next
                // round ask the peer for more, which holds a fast sender back to the printer's
                // pace.
                m_toPrinter.erase(m_toPrinter.begin(), m_toPrinter.begin() + n);
            } else if (n < 0 && !IsTransient(errno)) {
                CloseConnection(true);
                continue;
            }
        }
        if ((fds[2].revents & POLLOUT) && !m_toPeer.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error here; without it
            // SIGPIPE would by default end the process.
            const ssize_t n = ::send(m_connection, m_toPeer.data(), m_toPeer.size(), MSG_NOSIGNAL);
            if (n > 0) {
                m_toPeer.erase(m_toPeer.begin(), m_toPeer.begin() + n);
            } else if (n < 0 && !IsTransient(errno)) {
                CloseConnection(true);
                continue;
            }
        }
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(m_connection, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_toPrinter.insert(m_toPrinter.end(), buffer, buffer + n);
            } else if (n == 0) {
                CloseConnection(false);  // the peer closed: what it sent is printed
            } else if (!IsTransient(errno)) {
                CloseConnection(true);
            }
        }
    }
}

// Hands work to the thread and waits for it; without a running thread the caller does it itself.
// The caller holds m_lock through guard, and the waits release it so that Run can take it.
void CNetworkPrinter::RunOnThread(std::unique_lock<std::mutex>& guard, const std::function<void()>& task) {
    if (!m_started) {
        task();
        return;
    }
    // There is one place for a task, so a second caller waits until the first one's has run.
    m_changed.wait(guard, [this] { return !m_task; });
    m_task = task;
    Wake();
    // Returning only after the task ran lets it capture the caller's locals by reference, as
    // Restore does with ok.
    m_changed.wait(guard, [this] { return !m_task; });
}

void CNetworkPrinter::Drop(DropMode mode) {
    std::unique_lock<std::mutex> guard(m_lock);
    RunOnThread(guard, [this, mode] {
        // Closed in both modes and also without a connection, so new peers are refused from here
        // on.
        CloseListener();
        if (m_connection < 0) {
            return;
        }
        if (mode == DropMode::Abort) {
            CloseConnection(true);
        } else if (!m_draining) {
            ::shutdown(m_connection, SHUT_WR);
            // After the FIN nothing more can be sent, so pending replies are dropped while Run
            // keeps reading from the peer. A second graceful Drop does not move the deadline; an
            // Abort still cuts the drain short.
            m_draining = true;
            m_toPeer.clear();
            m_drainUntil = Clock::now() + kDrainLimit;
        }
    });
}

bool CNetworkPrinter::Restore() {
    std::unique_lock<std::mutex> guard(m_lock);
    bool ok = true;
    // Already listening counts as success. A connection that is still draining goes on, and new
    // peers are accepted once it has ended.
    RunOnThread(guard, [this, &ok] { ok = m_listener >= 0 || OpenListener(); });
    return ok;
}

bool CNetworkPrinter::IsConnected() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connection >= 0;
}

std::size_t CNetworkPrinter::ConnectionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

bool CNetworkPrinter::WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_lock);
    // The count runs over the object's whole life, and Drop or Stop does not reset it. To wait for
    // the next connection, pass the ConnectionCount() taken beforehand plus one.
    return m_changed.wait_for(guard, timeout, [&] { return m_connections >= count; });
}

bool CNetworkPrinter::WaitForIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_lock);
    // A draining connection still counts as open, so after a graceful Drop this waits for the
    // drain to end.
    return m_changed.wait_for(guard, timeout, [&] { return m_connection < 0; });
}

namespace {

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        // The last word has no blank after it, so find_first_of gives npos and min cuts it to the
        // line's length: in "net drop" the second word runs from 4 to 8.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        std::string word(line.substr(start, end - start));
        for (char& c : word) {
            // The cast matters because tolower is undefined for the negative values a plain char
            // can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        words.push_back(std::move(word));
        at = end;
    }
    return words;
}

}  // namespace

bool IsNetworkCommand(std::string_view line) {
    const std::vector<std::string> words = Words(line);
    // Only the first word decides, so "net" with a wrong argument still goes to the board's
    // command and gets its usage text.
    return !words.empty() && words[0] == "net";
}

std::string ExecuteNetworkCommand(CNetworkPrinter& board, std::string_view line) {
    const std::vector<std::string> words = Words(line);
    // Word counts are matched exactly, so "net drop now" falls through to the usage error instead
    // of dropping the connection.
    if (words.size() == 2 && words[1] == "drop") {
        board.Drop(CNetworkPrinter::DropMode::Graceful);
        return "ok";
    }
    if (words.size() == 3 && words[1] == "drop" && words[2] == "abort") {
        board.Drop(CNetworkPrinter::DropMode::Abort);
        return "ok";
    }
    if (words.size() == 2 && words[1] == "restore") {
        return board.Restore() ? "ok" : "error: cannot listen on port " + std::to_string(board.Port());
    }
    if (words.size() == 2 && words[1] == "status") {
        // Gives, for example, "port 9100, idle, connections 2". Each value is read under its own
        // lock, so a connection may open or close between them.
        return "port " + std::to_string(board.Port()) + (board.IsConnected() ? ", connected" : ", idle") +
               ", connections " + std::to_string(board.ConnectionCount());
    }
    return "error: usage: net drop [abort] | net restore | net status";
}

}  // namespace sim
