// A private X server for tests that show windows: Xvfb on a display number it picks itself.
#include "XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace setup::testing {

// Start forks a child that becomes Xvfb and reads the display number back through a pipe, so the
// name and the news that the server is ready arrive together. Stop ends the child and collects it;
// it runs on destruction and at the head of each Start, so one object has at most one server. A
// positive m_pid means there is a child to stop and -1 that there is none, and m_display is filled
// only after a successful Start.
CXvfbDisplay::~CXvfbDisplay() {
    Stop();
}

bool CXvfbDisplay::Start(int width, int height) {
    Stop();
    int fds[2];
    // O_CLOEXEC closes both ends when Xvfb is executed. The child passes on a dup of the write
    // end, because dup does not copy that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_reason = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The defaults give "1280x1024x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_reason = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The write end must survive exec: -displayfd names it.
        const int writeEnd = ::dup(fds[1]);
        const std::string fd = std::to_string(writeEnd);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the parent's copy of the write end closed, a child that dies early ends the pipe, and
    // the read below returns 0 at once instead of waiting out the deadline.
    m_pid = pid;

    // Xvfb writes the display number and a newline once it accepts connections.
    std::string number;
    // One deadline for the whole answer: the time left is worked out anew each round, so single
    // bytes or interrupting signals cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool done = false;
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char c = 0;
        // Reads a byte at a time, after poll has reported something to read, and stops at the
        // newline: "12\n" leaves "12" and gives the display ":12".
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n <= 0) {
            break;
        }
        if (c == '\n') {
            done = true;
        } else {
            number += c;
        }
    }
    ::close(fds[0]);
    if (!done || number.empty()) {
        int status = 0;
        // WNOHANG collects a child that has already ended without waiting for one that still runs.
        // Status 127 is what the child exits with when execlp fails; a child still running is
        // ended and collected below.
        const bool exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        m_reason = exited && WIFEXITED(status) && WEXITSTATUS(status) == 127
                       ? "no X server could be started: Xvfb is not installed (Debian package xvfb)"
                       : "no X server could be started: Xvfb did not report a display within 10 s";
        if (!exited) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        return false;
    }
    m_display = ":" + number;
    return true;
}

void CXvfbDisplay::Stop() {
    // The guard matters: kill with -1 would signal every process the user may signal. Waiting
    // afterwards leaves no zombie and ensures that the server is gone on return.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    m_display.clear();
}

}  // namespace setup::testing
