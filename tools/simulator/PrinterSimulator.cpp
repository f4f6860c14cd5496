// The simulated printer: pseudo-terminal handling, status replies, recording and fault injection.
#include "tools/simulator/PrinterSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sim {
namespace {

using Millis = std::chrono::milliseconds;

// Bytes the printer takes for a drawer kick: 1B 76 (open) and 1B 70 (pulse). 1B 28 41 is the buzzer pulse
// (the drawer service's beep while it waits for the drawer to be closed): it leaves the drawer as it is.
bool EndsWithDrawerKick(const std::vector<std::uint8_t>& recent) {
    const std::size_t n = recent.size();
    return n >= 2 && recent[n - 2] == 0x1B && (recent[n - 1] == 0x76 || recent[n - 1] == 0x70);
}

// A held-back prefix of a status request is decided after this much quiet.
constexpr Millis kQuietFlush{30};

void Log(const std::string& what, int err, const std::string& path = {}) {
    std::fprintf(stderr, "trw-printer-sim: %s%s%s: %s\n", what.c_str(), path.empty() ? "" : " ", path.c_str(),
                 std::strerror(err));
}

std::string DefaultLinkPath() {
    static std::atomic<int> counter{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        dir = "/tmp";
    }
    return (dir / ("trw-printer-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
        .string();
}

}  // namespace

std::array<std::uint8_t, 5> EncodeStatus(const PrinterState& state) {
    std::array<std::uint8_t, 5> s{};
    s[0] = state.firmware;
    if (!state.online) {
        s[0] |= 0x0C;
    }
    s[1] = state.coverOpen ? 0x00 : 0x80;
    if (state.paperOut) {
        s[1] |= 0x20;
    }
    if (state.drawerOpen == state.drawerOpenHigh) {
        s[1] |= 0x10;
    }
    if (state.paperNearEnd) {
        s[1] |= 0x02;
    }
    if (state.cutError) {
        s[2] |= 0x08;
    }
    if (state.headHot) {
        s[3] |= 0x04;
    }
    if (state.ejectError) {
        s[3] |= 0x08;
    }
    s[4] = state.versionByte;
    return s;
}

CPrinterSimulator::CPrinterSimulator() : CPrinterSimulator(Options{}) {}

CPrinterSimulator::CPrinterSimulator(Options options) : m_options(std::move(options)) {
    if (m_options.linkPath.empty()) {
        m_options.linkPath = DefaultLinkPath();
    }
    m_options.receiveBuffer = std::max<std::size_t>(1, m_options.receiveBuffer);
    m_state.drawerOpenHigh = m_options.drawerOpenHigh;
}

CPrinterSimulator::~CPrinterSimulator() {
    Stop();
}

bool CPrinterSimulator::Start() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_started) {
        return true;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) {
        Log("pipe", errno);
        return false;
    }
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    if (!OpenPty()) {
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
        m_wakeRead = m_wakeWrite = -1;
        return false;
    }
    m_stop = false;
    m_started = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CPrinterSimulator::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_started) {
            return;
        }
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    RunPendingTask();
    ClosePty();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_wakeRead = m_wakeWrite = -1;
    m_started = false;
    m_changed.notify_all();
}

std::string CPrinterSimulator::LinkPath() const {
    return m_options.linkPath;
}

std::string CPrinterSimulator::DevicePath() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_device;
}

bool CPrinterSimulator::OpenPty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        Log("posix_openpt", errno);
        return false;
    }
    char name[128];
    if (::grantpt(master) < 0 || ::unlockpt(master) < 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        Log("pseudo-terminal setup", errno);
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        Log("open", errno, name);
        ::close(master);
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // Point the symlink at the new device in one step, so the driver never sees a half-made link.
    const std::string temp = m_options.linkPath + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) < 0 || ::rename(temp.c_str(), m_options.linkPath.c_str()) < 0) {
        Log("symlink", errno, m_options.linkPath);
        ::unlink(temp.c_str());
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_device = name;
    return true;
}

void CPrinterSimulator::ClosePty() {
    if (m_master < 0) {
        return;
    }
    // Remove the symlink only while it still points at our device.
    char target[256];
    const ssize_t n = ::readlink(m_options.linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_device) {
        ::unlink(m_options.linkPath.c_str());
    }
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
    m_device.clear();
    m_changed.notify_all();
}

void CPrinterSimulator::Wake() {
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        (void)!::write(m_wakeWrite, &byte, 1);
    }
}

void CPrinterSimulator::SetStalled(bool stalled) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stalled = stalled;
    }
    Wake();
}

/// One round's bookkeeping under the lock before the thread waits: pending tasks, the drawer's closing, a
/// quiet line's undecided bytes, printing; which descriptor to read (-1: none) and how long to wait at most
/// (-1: until woken). False when the thread is to stop.
bool CPrinterSimulator::PrepareRound(Clock::time_point nextRead, int& master, int& timeout) {
    std::lock_guard<std::mutex> guard(m_lock);
    RunPendingTask();
    if (m_stop) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (m_drawerCloseAt && now >= *m_drawerCloseAt) {
        m_state.drawerOpen = false;
        m_drawerCloseAt.reset();
    }
    if (!m_filter.Pending().empty() && now - m_lastByte >= kQuietFlush) {
        CStatusRequestFilter::Result decided = m_filter.Flush();
        m_requests += decided.requests;
        TakeData(decided.data);
        m_changed.notify_all();
    }
    PrintBuffered();  // the cover may have closed or the paper come back meanwhile
    auto limit = [&](Clock::time_point at) {
        const long long ms =
            std::max<long long>(0, std::chrono::duration_cast<Millis>(at - now).count() + 1);
        timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
    };
    if (m_drawerCloseAt) {
        limit(*m_drawerCloseAt);
    }
    if (!m_filter.Pending().empty()) {
        limit(m_lastByte + kQuietFlush);
    }
    if (m_cutAfter && *m_cutAfter == 0) {
        m_cutAfter.reset();
        ClosePty();
    }
    master = m_master;
    if (m_stalled || FreeRoomLocked() == 0) {
        master = -1;  // stalled or busy: reads nothing until a change wakes the thread
    } else if (m_options.baudRate > 0 && now < nextRead) {
        limit(nextRead);
        master = -1;  // not yet: the line is still busy with the last bytes
    }
    return true;
}

void CPrinterSimulator::Run() {
    std::vector<std::uint8_t> buffer(4096);
    Clock::time_point nextRead = Clock::now();
    bool lineRanDry = false;  // the last read found fewer bytes than it could take: the line went quiet
    for (;;) {
        int master = -1;
        int timeout = -1;
        if (!PrepareRound(nextRead, master, timeout)) {
            return;
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {master, POLLIN, 0}};
        const int rc = ::poll(fds, master >= 0 ? 2 : 1, timeout);
        if (rc < 0 && errno != EINTR) {
            Log("poll", errno);
            std::this_thread::sleep_for(Millis(10));
            continue;
        }
        if (rc > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (master < 0 || rc <= 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_master != master) {
            continue;  // unplugged meanwhile
        }
        // The read size follows the settings in force now: a pace or cut set while poll waited applies
        // to the bytes that woke it.
        std::size_t chunk = buffer.size();
        if (m_options.baudRate > 0) {
            // Ten bits a byte; take at most 10 ms worth at a time.
            chunk = std::max<std::size_t>(1, static_cast<std::size_t>(m_options.baudRate) / 1000);
            chunk = std::min(chunk, buffer.size());
        }
        if (m_cutAfter) {
            chunk = std::min(chunk, *m_cutAfter);
        }
        chunk = std::min(chunk, FreeRoomLocked());
        if (chunk == 0) {
            continue;  // busy since poll began
        }
        const ssize_t n = ::read(m_master, buffer.data(), chunk);
        if (n > 0) {
            HandleBytes(buffer.data(), static_cast<std::size_t>(n));
            if (m_options.baudRate > 0) {
                // A running schedule: the next read is due when these bytes' line time has passed since the
                // last one was due, so the wake-up delays do not add up. Bytes that came after the line went
                // quiet started their line time when they came (a wire never makes up for a pause), and a
                // long delay starts afresh too.
                const Clock::time_point read = Clock::now();
                const Clock::time_point start =
                    lineRanDry ? std::max(read, nextRead) : (read - nextRead > Millis(20) ? read : nextRead);
                nextRead = start + std::chrono::microseconds(static_cast<long long>(n) * 10'000'000LL /
                                                             m_options.baudRate);
                lineRanDry = static_cast<std::size_t>(n) < chunk;
            }
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // No slave side open (cannot happen while we hold one); do not spin.
            nextRead = Clock::now() + Millis(10);
        }
    }
}

void CPrinterSimulator::HandleBytes(const std::uint8_t* bytes, std::size_t count) {
    const Clock::time_point now = Clock::now();
    m_lastByte = now;
    m_received.push_back(ReceivedChunk{now, std::vector<std::uint8_t>(bytes, bytes + count)});
    for (std::size_t i = 0; i < count; ++i) {
        m_window = {m_window[1], m_window[2], bytes[i]};
        if (m_window[0] == 0x1D && m_window[1] == 0xF8 && m_window[2] == 0x31) {
            Reply();
            if (m_cutAfter) {
                *m_cutAfter += 3;  // a status request does not count towards a cut
            }
        }
    }
    if (m_cutAfter) {
        *m_cutAfter -= std::min(*m_cutAfter, count);
        if (*m_cutAfter == 0) {
            Wake();  // the thread unplugs before it reads on
        }
    }
    CStatusRequestFilter::Result decided = m_filter.Feed(bytes, count);
    m_requests += decided.requests;
    TakeData(decided.data);
    m_changed.notify_all();
}

void CPrinterSimulator::TakeData(const std::vector<std::uint8_t>& data) {
    m_data.insert(m_data.end(), data.begin(), data.end());
    m_buffer.insert(m_buffer.end(), data.begin(), data.end());
    PrintBuffered();
}

void CPrinterSimulator::PrintBuffered() {
    if (m_buffer.empty() || m_state.coverOpen || m_state.paperOut) {
        return;
    }
    for (std::uint8_t b : m_buffer) {
        ScanDrawerKick(b);
    }
    if (m_sink) {
        m_sink(m_buffer);
    }
    m_buffer.clear();
    m_changed.notify_all();
}

std::size_t CPrinterSimulator::FreeRoomLocked() const {
    if (m_buffer.size() < m_options.receiveBuffer) {
        return m_options.receiveBuffer - m_buffer.size();
    }
    // Full. Bytes held back as the start of a status request are still decided a byte at a time, so that a
    // request is never taken for data; what turns out to be data overfills the buffer by at most a request's
    // length.
    return m_filter.Pending().empty() ? 0 : 1;
}

void CPrinterSimulator::ScanDrawerKick(std::uint8_t byte) {
    m_kick.push_back(byte);
    if (m_kick.size() > 3) {
        m_kick.erase(m_kick.begin());
    }
    if (EndsWithDrawerKick(m_kick)) {
        m_kick.clear();
        m_state.drawerOpen = true;
        if (m_drawerAutoClose.count() > 0) {
            m_drawerCloseAt = Clock::now() + m_drawerAutoClose;
        }
    }
}

void CPrinterSimulator::Reply() {
    std::vector<std::uint8_t> reply;
    const std::array<std::uint8_t, 5> status = m_raw ? *m_raw : EncodeStatus(m_state);
    switch (m_mode) {
        case ReplyMode::Normal:
            reply.assign(status.begin(), status.end());
            break;
        case ReplyMode::Silent:
            return;
        case ReplyMode::Short:
            reply.assign(status.begin(), status.begin() + 3);
            break;
        case ReplyMode::Garbage:
            reply = {0xFF, 0x00, 0x55, 0xAA, 0x13, 0x37, 0x42};
            break;
    }
    const ssize_t n = ::write(m_master, reply.data(), reply.size());
    if (n > 0) {
        ++m_replies;
    }
}

void CPrinterSimulator::RunPendingTask() {
    if (m_task) {
        m_task();
        m_task = nullptr;
        m_changed.notify_all();
    }
}

void CPrinterSimulator::RunOnThread(std::unique_lock<std::mutex>& guard, const std::function<void()>& task) {
    if (!m_started) {
        task();
        return;
    }
    // The thread may be inside poll() on the master descriptor, which keeps the device alive after close();
    // run the change on the thread itself so the driver's side sees the hang-up before this call returns.
    m_changed.wait(guard, [this] { return !m_task; });
    m_task = task;
    Wake();
    m_changed.wait(guard, [this] { return !m_task; });
}

void CPrinterSimulator::Unplug() {
    std::unique_lock<std::mutex> guard(m_lock);
    RunOnThread(guard, [this] { ClosePty(); });
}

bool CPrinterSimulator::Replug() {
    std::unique_lock<std::mutex> guard(m_lock);
    bool ok = false;
    RunOnThread(guard, [this, &ok] {
        m_cutAfter.reset();
        ClosePty();
        ok = OpenPty();
    });
    return ok;
}

void CPrinterSimulator::CutAfter(std::size_t count) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cutAfter = count;
    }
    Wake();
}

bool CPrinterSimulator::WaitForUnplugged(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_master < 0; });
}

bool CPrinterSimulator::IsPlugged() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_master >= 0;
}

}  // namespace sim
