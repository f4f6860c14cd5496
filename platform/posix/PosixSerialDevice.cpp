// Serial devices on termios: exclusive open, 8N1 line settings with hardware flow control, and the Windows
// time-out rules for reads and writes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/Log.h"
#include "platform/SerialDevice.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Termios speeds are B constants, which need not equal the bit rate, so the number a caller gives
// has to be looked up here in both directions.
struct BaudEntry {
    DWORD rate;
    speed_t speed;
};
constexpr BaudEntry kBaudRates[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// The table names every speed the header promises, in its order.
constexpr bool SameRates() {
    // The lengths are compared first so that the loop below cannot index past the shorter table.
    if (std::size(kBaudRates) != std::size(kSerialBaudRates)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kBaudRates); ++i) {
        if (kBaudRates[i].rate != kSerialBaudRates[i]) {
            return false;
        }
    }
    return true;
}
static_assert(SameRates(), "kBaudRates must list exactly kSerialBaudRates");

// Only an exact match counts: 14400 gives nullopt, and SetState then refuses the settings.
std::optional<speed_t> SpeedOf(DWORD rate) {
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.rate == rate) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

// Used by Open to describe the speed it found. A speed outside the table is reported as 9600,
// which SetState accepts if the caller hands the state back.
DWORD RateOf(speed_t speed) {
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.speed == speed) {
            return entry.rate;
        }
    }
    return 9600;
}

// One place where errno becomes the Windows-style code of an open.
LONG OpenErrorCode(int err) {
    // A device held by someone else shows up in two ways: EBUSY from open when TIOCEXCL is set,
    // EWOULDBLOCK from flock when the lock is taken. Both become ERROR_ACCESS_DENIED.
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        case ENOTTY:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd) {
    // If fstat fails the answer is false, and Open then tries TIOCEXCL as on a real port.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

// Milliseconds left until a deadline (-1 when there is none), never below 0.
int MillisLeft(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) {
        return -1;
    }
    // The cast drops fractions, so 0.6 ms left counts as expired. The cap of 1000000 ms keeps the
    // value within int; callers loop, so a longer deadline is waited out in several slices.
    const auto left = std::chrono::duration_cast<Millis>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

// Windows total time-out: multiplier times bytes plus constant, so 2 and 100 for 50 bytes give 200
// ms. Both zero means no limit, which MillisLeft turns into poll's endless -1.
std::optional<Clock::time_point> DeadlineAfter(DWORD multiplier, DWORD constant, std::size_t count) {
    if (multiplier == 0 && constant == 0) {
        return std::nullopt;
    }
    // Computed in 64 bits because the product of two DWORD-sized numbers can exceed 32. The cap of
    // 2^40 ms keeps the later addition within the clock's nanosecond range.
    const unsigned long long ms =
        static_cast<unsigned long long>(multiplier) * count + static_cast<unsigned long long>(constant);
    return Clock::now() + Millis(static_cast<long long>(std::min<unsigned long long>(ms, 1ull << 40)));
}

// The descriptor is non-blocking and the terminal's own timers are off, so all waiting happens
// here, against deadlines made from m_timeouts. A negative m_fd means closed, and the I/O and
// settings methods then report failure.
class PosixSerialDevice final : public SerialDevice {
public:
    ~PosixSerialDevice() override { Close(); }

    // An already open device is closed first, and m_fd is set only once the new one is locked and
    // readable as a terminal, so a failed Open leaves the object closed.
    LONG Open(const std::string& path) override {
        Close();
        int fd;
        do {
            // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the
            // port from becoming the process's controlling terminal.
            fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // errno is saved before logging, which may change it. A path that does not exist is
            // reported to the caller without a log line.
            const int err = errno;
            if (err != ENOENT) {
                LogOsError("open", err, path);
            }
            return OpenErrorCode(err);
        }
        if (!::isatty(fd)) {
            ::close(fd);
            return ERROR_INVALID_PARAMETER;
        }
        // The lock works for every opener of the device, root included; TIOCEXCL also keeps out programs
        // that do not take the lock. Not on a pseudo-terminal: its other side keeps the terminal alive, so a
        // holder that died without clearing the flag would lock everyone but root out until it is re-made.
        int rc;
        // The lock comes before any change to the line, so a failed attempt does not disturb the
        // holder's settings. It belongs to this one open, so a second open in the same process is
        // refused too.
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            const int err = errno;
            ::close(fd);
            return OpenErrorCode(err);
        }
        // If the ioctl fails, the open still goes on with the lock alone, and m_exclusive stays
        // false so that Close has no flag to clear.
        m_exclusive = !IsPseudoTerminal(fd) && ::ioctl(fd, TIOCEXCL) == 0;

        termios tio{};
        if (::tcgetattr(fd, &tio) < 0) {
            const int err = errno;
            LogOsError("tcgetattr", err, path);
            // The flag sits on the terminal, not on this descriptor, and would outlast the close
            // if another process still had the terminal open.
            if (m_exclusive) {
                ::ioctl(fd, TIOCNXCL);
            }
            ::close(fd);
            return ERROR_GEN_FAILURE;
        }
        ::cfmakeraw(&tio);
        // CLOCAL ignores the carrier line, which many cables leave unconnected; CREAD turns the
        // receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // With both at zero a read returns at once with whatever is queued, leaving the waiting to
        // poll in Read.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) < 0) {
            LogOsError("tcsetattr", errno, path);
        }
        // Asking for the modem lines is the test for having them. SetLine, GetModemStatus and the
        // DSR wait in Write depend on the answer.
        int lines = 0;
        m_hasModemLines = ::ioctl(fd, TIOCMGET, &lines) == 0;

        m_fd = fd;
        m_path = path;
        m_state = DCB{};
        // Speed and RTS/CTS flow control are taken from the terminal, since cfmakeraw leaves both
        // as they were.
        m_state.BaudRate = RateOf(::cfgetospeed(&tio));
        m_state.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
        m_state.fRtsControl = (tio.c_cflag & CRTSCTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        // Until SetTimeouts is called, reads return at once with what is queued, and writes get 10
        // ms a byte plus 500 ms: 100 bytes may take 1500 ms.
        m_timeouts = COMMTIMEOUTS{MAXDWORD, 0, 0, 10, 500};
        return ERROR_SUCCESS;
    }

    bool IsOpen() const override { return m_fd >= 0; }

    void Close() override {
        if (m_fd < 0) {
            return;
        }
        if (m_exclusive) {
            (void)::ioctl(m_fd, TIOCNXCL);
        }
        ::close(m_fd);  // also drops the lock
        m_fd = -1;
    }

    bool GetState(DCB& dcb) override {
        if (m_fd < 0) {
            return false;
        }
        // The answer is the remembered state, not a fresh reading, so fields without a termios
        // counterpart, such as fOutxDsrFlow, come back as they were set.
        dcb = m_state;
        dcb.DCBlength = sizeof(DCB);
        return true;
    }

    bool SetState(const DCB& dcb) override {
        if (m_fd < 0) {
            return false;
        }
        // Everything is checked before the terminal is touched, so a refusal changes nothing. Mark
        // and space parity and one and a half stop bits are refused.
        const std::optional<speed_t> speed = SpeedOf(dcb.BaudRate);
        if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > EVENPARITY ||
            (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS)) {
            return false;
        }
        termios tio{};
        if (::tcgetattr(m_fd, &tio) < 0) {
            LogOsError("tcgetattr", errno, m_path);
            return false;
        }
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // The old choices must be cleared because the new ones are only OR-ed in; CSIZE is a field
        // of several bits, and two sizes mixed would give a third.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        // ByteSize 7 picks index 2, CS7; the range check above keeps the index between 0 and 3.
        tio.c_cflag |= kSizes[dcb.ByteSize - 5];
        if (dcb.Parity != NOPARITY) {
            // PARENB alone means even parity; PARODD switches it to odd.
            tio.c_cflag |= PARENB;
            if (dcb.Parity == ODDPARITY) {
                tio.c_cflag |= PARODD;
            }
        }
        if (dcb.StopBits == TWOSTOPBITS) {
            tio.c_cflag |= CSTOPB;
        }
        // termios has one switch for the RTS/CTS pair.
        if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
            tio.c_cflag |= CRTSCTS;
        }
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // The two directions are separate: IXON lets the other side pause our output, IXOFF lets
        // the driver pause the other side's.
        if (dcb.fOutX) {
            tio.c_iflag |= IXON;
        }
        if (dcb.fInX) {
            tio.c_iflag |= IXOFF;
        }
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, *speed);
        ::cfsetospeed(&tio, *speed);
        if (::tcsetattr(m_fd, TCSANOW, &tio) < 0) {
            LogOsError("tcsetattr", errno, m_path);
            return false;
        }
        // Modem lines: a pseudo-terminal has none, which is not an error.
        SetLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
        // Under handshake the driver moves RTS itself, so it is not set by hand.
        if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
            SetLine(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
        }
        // Remembered only after the terminal took the settings; Write reads the DSR handshake
        // choice from here.
        m_state = dcb;
        m_state.DCBlength = sizeof(DCB);
        return true;
    }

    bool GetTimeouts(COMMTIMEOUTS& timeouts) override {
        if (m_fd < 0) {
            return false;
        }
        timeouts = m_timeouts;
        return true;
    }

    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override {
        if (m_fd < 0) {
            return false;
        }
        m_timeouts = timeouts;
        return true;
    }

    // Alternates between reading and polling until the buffer is full or a time-out ends it.
    // Returns the byte count, 0 when time ran out with nothing received, or -1. Bytes already
    // received are handed over even when an error follows them.
    int Read(std::span<std::uint8_t> buffer) override {
        if (m_fd < 0) {
            return -1;
        }
        if (buffer.empty()) {
            return 0;
        }
        const COMMTIMEOUTS& t = m_timeouts;
        const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                                  t.ReadTotalTimeoutConstant == 0;
        // Interval MAXDWORD with multiplier MAXDWORD: wait up to the constant for the first byte, then
        // return.
        const bool firstByteOnly =
            t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD;
        std::optional<Clock::time_point> deadline;
        // The multiplier is a marker in this mode, not a time per byte, so it is left out of the
        // deadline.
        if (firstByteOnly) {
            deadline = DeadlineAfter(0, t.ReadTotalTimeoutConstant, 0);
        } else if (!returnAtOnce) {
            deadline = DeadlineAfter(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, buffer.size());
        }
        // The interval limits the gap between bytes, so it applies only once something has
        // arrived.
        const bool hasInterval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;

        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(m_fd, buffer.data() + got, buffer.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                // One successful read ends the call, though it may have brought several bytes.
                if (firstByteOnly) {
                    break;
                }
                continue;
            }
            if (n == 0) {
                // A terminal in raw mode with VMIN 0 reads 0 when nothing is queued; a hang-up shows in poll.
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN) {
                return got > 0 ? static_cast<int>(got) : Fail("read");
            }
            // Nothing queued (a raw terminal reads 0 then, and so does one that was hung up): poll tells
            // which.
            int wait = returnAtOnce ? 0 : MillisLeft(deadline);
            // The shorter limit wins: with 300 ms left and an interval of 50, poll waits 50.
            // Without a deadline the interval alone counts.
            if (hasInterval && got > 0) {
                const int interval = static_cast<int>(std::min<DWORD>(t.ReadIntervalTimeout, 1000000));
                wait = wait < 0 ? interval : std::min(wait, interval);
            }
            pollfd pfd{m_fd, POLLIN, 0};
            const int rc = ::poll(&pfd, 1, wait);
            if (rc < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return got > 0 ? static_cast<int>(got) : Fail("poll");
            }
            if (rc == 0) {
                // When none of these holds, only a capped slice of a long deadline has passed, and
                // the loop waits again.
                if (returnAtOnce || (hasInterval && got > 0) || MillisLeft(deadline) == 0) {
                    break;
                }
                continue;
            }
            if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // Take what is still queued, then report the hang-up.
                const ssize_t last = ::read(m_fd, buffer.data() + got, buffer.size() - got);
                if (last > 0) {
                    got += static_cast<std::size_t>(last);
                    continue;
                }
                // -1 tells a hang-up from a time-out's 0.
                return got > 0 ? static_cast<int>(got) : -1;
            }
        }
        return static_cast<int>(got);
    }

    // May write less than asked: the count says how far it got, and the caller must send the rest.
    // -1 means nothing was written, be it through an error or the time-out.
    int Write(std::span<const std::uint8_t> bytes) override {
        if (m_fd < 0) {
            return -1;
        }
        if (bytes.empty()) {
            return 0;
        }
        // One deadline covers the whole call; partial writes do not restart it.
        const std::optional<Clock::time_point> deadline = DeadlineAfter(
            m_timeouts.WriteTotalTimeoutMultiplier, m_timeouts.WriteTotalTimeoutConstant, bytes.size());
        std::size_t done = 0;
        while (done < bytes.size()) {
            // Checked before every chunk, so a printer that drops DSR midway holds back the
            // remainder.
            if (m_state.fOutxDsrFlow && m_hasModemLines && !WaitForDsr(deadline)) {
                break;
            }
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                if (done == 0) {
                    return Fail("write");
                }
                break;
            }
            // Reached when the output queue is full. Zero means the time is up; -1 lets poll wait
            // without limit.
            const int wait = MillisLeft(deadline);
            if (wait == 0) {
                break;
            }
            pollfd pfd{m_fd, POLLOUT, 0};
            const int rc = ::poll(&pfd, 1, wait);
            if (rc < 0 && errno != EINTR) {
                break;
            }
            // A hung-up device would make poll return at once again and again. If POLLOUT is set
            // as well, the next write gets to report the error.
            if (rc > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
                break;
            }
        }
        return done > 0 ? static_cast<int>(done) : -1;
    }

    bool Flush() override {
        if (m_fd < 0) {
            return false;
        }
        // Watches the queue count instead of calling tcdrain, which has no time-out and could hang
        // while flow control holds the output.
        int queued = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &queued) < 0) {
            return true;  // no output queue to watch
        }
        // The write time-outs applied to what is queued, but at least 500 ms: 2000 bytes at 10 ms
        // each plus 500 give 20500 ms.
        const DWORD limit =
            std::max<DWORD>(500, m_timeouts.WriteTotalTimeoutMultiplier * static_cast<DWORD>(queued) +
                                     m_timeouts.WriteTotalTimeoutConstant);
        const auto deadline = Clock::now() + Millis(limit);
        while (queued > 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(Millis(5));
            if (::ioctl(m_fd, TIOCOUTQ, &queued) < 0) {
                break;
            }
        }
        return queued <= 0;
    }

    bool Purge(DWORD flags) override {
        if (m_fd < 0) {
            return false;
        }
        // RX is input and TX output. Abort and clear act alike, since callers serialize and no
        // other call is under way to be aborted.
        const bool input = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
        const bool output = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
        if (input && output) {
            return ::tcflush(m_fd, TCIOFLUSH) == 0;
        }
        if (input) {
            return ::tcflush(m_fd, TCIFLUSH) == 0;
        }
        if (output) {
            return ::tcflush(m_fd, TCOFLUSH) == 0;
        }
        return true;
    }

    // -1 means the count is unknown, as opposed to 0 for an empty queue.
    int OutputQueued() const override {
        int queued = 0;
        if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &queued) < 0) {
            return -1;
        }
        return queued;
    }

    bool GetModemStatus(DWORD& lines) override {
        int bits = 0;
        if (m_fd < 0 || !m_hasModemLines || ::ioctl(m_fd, TIOCMGET, &bits) < 0) {
            return false;
        }
        // Only CTS and DSR are passed on; on failure the caller's value is left untouched.
        lines = ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0);
        return true;
    }

private:
    // Takes a TIOCM mask; the set and clear requests change only the lines in it and leave the
    // others alone.
    void SetLine(int line, bool on) {
        if (!m_hasModemLines) {
            return;
        }
        (void)::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line);
    }

    // DSR handshake: output waits while the printer holds DSR low.
    bool WaitForDsr(const std::optional<Clock::time_point>& deadline) {
        for (;;) {
            int lines = 0;
            // A failed query counts as ready, so that the write that follows can meet and report
            // the error.
            if (::ioctl(m_fd, TIOCMGET, &lines) < 0 || (lines & TIOCM_DSR)) {
                return true;
            }
            const int left = MillisLeft(deadline);
            if (left == 0) {
                return false;
            }
            // Looks again every 10 ms, or sooner when less time is left. Without a deadline this
            // goes on for as long as DSR stays low.
            std::this_thread::sleep_for(Millis(left < 0 ? 10 : std::min(left, 10)));
        }
    }

    // Must be called directly after the failing call, because it reads errno.
    int Fail(const char* call) {
        const int err = errno;
        if (err != EIO) {  // EIO is the ordinary sign of a device that went away
            LogOsError(call, err, m_path);
        }
        return -1;
    }

    // All members are touched only by the thread that currently owns the device (callers serialize).
    int m_fd = -1;
    // Kept for the log messages of calls made after Open.
    std::string m_path;
    bool m_hasModemLines = false;
    bool m_exclusive = false;  // TIOCEXCL set by this open
    DCB m_state;
    COMMTIMEOUTS m_timeouts;
};

}  // namespace

// The device starts closed; Open has to succeed before it can be used.
std::unique_ptr<SerialDevice> CreatePosixSerialDevice() {
    return std::make_unique<PosixSerialDevice>();
}

}  // namespace platform
