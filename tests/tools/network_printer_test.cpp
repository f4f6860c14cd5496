// The simulator's network board: bytes and status replies over loopback TCP, dropping and restoring the board.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "tools/simulator/NetworkPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using sim::CNetworkPrinter;

// A loopback TCP client; -1 when the connection was refused.
int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const Bytes& bytes) {
    // With MSG_NOSIGNAL a closed peer shows up as a failed assertion here; a SIGPIPE would end the
    // whole test program.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until want bytes came, the peer closed, or a second passed.
Bytes Receive(int fd, std::size_t want) {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd in{fd, POLLIN, 0};
        // The short poll lets the loop look at the deadline again about every 50 ms while nothing
        // arrives.
        if (::poll(&in, 1, 50) <= 0) {
            continue;
        }
        std::uint8_t buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value an error such as a reset; either way the
        // caller gets the bytes that came before it.
        if (n <= 0) {
            break;
        }
        // The result can be longer than want, so surplus bytes that arrive together with the
        // wanted ones show up in the caller's comparison.
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// True when the peer closed the connection within a second.
bool PeerClosed(int fd) {
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 50) > 0) {
            std::uint8_t byte;
            // Data still queued ahead of the close is read and discarded one byte at a time; a FIN
            // (0) and a reset (-1) both count as closed.
            const ssize_t n = ::recv(fd, &byte, 1, 0);
            if (n <= 0) {
                return true;
            }
        }
    }
    return false;
}

class NetworkPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_printer.Start());
        ASSERT_TRUE(m_board.Start());
        ASSERT_NE(m_board.Port(), 0);
    }

    sim::CPrinterSimulator m_printer;
    // Declared after m_printer, which it is built on, so that it is destroyed first.
    CNetworkPrinter m_board{m_printer, {}};
};

TEST_F(NetworkPrinterTest, PrintDataArrivesExactlyAndStatusRequestsAreAnswered) {
    const int fd = Connect(m_board.Port());
    ASSERT_GE(fd, 0);
    const Bytes text{'H', 'e', 'l', 'l', 'o', 0x0A, 0x00, 0xFF, 0x1B, 0x40};
    Send(fd, text);
    m_printer.SetCoverOpen(true);
    Send(fd, {0x1D, 0xF8, 0x31});
    // Taken after the cover was opened, so the expected reply includes that state.
    const auto status = m_printer.StatusBytes();
    EXPECT_EQ(Receive(fd, 5), Bytes(status.begin(), status.end()));
    ASSERT_TRUE(m_printer.WaitForData(text.size(), 1s));
    // The three bytes of the status request must not appear among the print data, just the ten
    // bytes of text.
    EXPECT_EQ(m_printer.DataBytes(), text);
    EXPECT_TRUE(m_board.IsConnected());
    ::close(fd);
    EXPECT_TRUE(m_board.WaitForIdle(1s));
}

TEST_F(NetworkPrinterTest, GracefulDropTakesWhatThePeerStillSendsThenRefusesUntilRestored) {
    const int fd = Connect(m_board.Port());
    ASSERT_GE(fd, 0);
    Send(fd, {'a', 'b'});
    ASSERT_TRUE(m_printer.WaitForData(2, 1s));
    m_board.Drop();
    EXPECT_TRUE(PeerClosed(fd));  // the board's FIN
    Send(fd, {'c', 'd'});         // still taken: the board reads until the peer closes too
    ::close(fd);
    // The count covers the whole test, not just this step: two bytes from before the drop and two
    // after it.
    EXPECT_TRUE(m_printer.WaitForData(4, 1s));
    EXPECT_EQ(m_printer.DataBytes(), (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_TRUE(m_board.WaitForIdle(1s));
    EXPECT_LT(Connect(m_board.Port()), 0);

    ASSERT_TRUE(m_board.Restore());
    const int again = Connect(m_board.Port());
    ASSERT_GE(again, 0);
    Send(again, {'e'});
    EXPECT_TRUE(m_printer.WaitForData(5, 1s));
    // The refused attempt above is not counted: one connection before the drop and one after the
    // restore.
    EXPECT_EQ(m_board.ConnectionCount(), 2U);
    ::close(again);
}

TEST_F(NetworkPrinterTest, AbortResetsAndAnUnpluggedPrinterDropsTheConnection) {
    int fd = Connect(m_board.Port());
    ASSERT_GE(fd, 0);
    // connect() can succeed before the board has accepted the connection, so the test waits until
    // the board counts it; otherwise the abort could come too early to reset it.
    ASSERT_TRUE(m_board.WaitForConnections(1, 1s));
    m_board.Drop(CNetworkPrinter::DropMode::Abort);
    EXPECT_TRUE(PeerClosed(fd));
    ::close(fd);
    ASSERT_TRUE(m_board.Restore());

    fd = Connect(m_board.Port());
    ASSERT_GE(fd, 0);
    // The count carries on across Drop and Restore, so the second connection of the test makes it
    // 2.
    ASSERT_TRUE(m_board.WaitForConnections(2, 1s));
    m_printer.Unplug();
    EXPECT_TRUE(PeerClosed(fd));
    ::close(fd);
    // No printer behind the board: a connection is accepted and closed at once.
    fd = Connect(m_board.Port());
    // A refused connection is accepted here as well; what fails the test is one that stays open.
    if (fd >= 0) {
        EXPECT_TRUE(PeerClosed(fd));
        ::close(fd);
    }
    ASSERT_TRUE(m_printer.Replug());
    fd = Connect(m_board.Port());
    ASSERT_GE(fd, 0);
    Send(fd, {'z'});
    EXPECT_TRUE(m_printer.WaitForData(1, 1s));
    ::close(fd);
}

TEST_F(NetworkPrinterTest, Commands) {
    struct Case {
        const char* line;
        bool network;
        std::string answer;
    };
    // The cases run in this order on one board. The status must come first, while nothing has
    // connected yet, and the restore must follow both drops, because the connection at the end
    // needs a listening board. An unknown net command still counts as a network command and is
    // answered with the usage text.
    const std::vector<Case> cases = {
        {"net status", true, "port " + std::to_string(m_board.Port()) + ", idle, connections 0"},
        {"NET drop", true, "ok"},
        {"net drop abort", true, "ok"},
        {"net restore", true, "ok"},
        {"net bogus", true, "error: usage: net drop [abort] | net restore | net status"},
        {"cover open", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::IsNetworkCommand(c.line), c.network) << c.line;
        if (c.network) {
            EXPECT_EQ(sim::ExecuteNetworkCommand(m_board, c.line), c.answer) << c.line;
        }
    }
    const int fd = Connect(m_board.Port());
    EXPECT_GE(fd, 0);
    ::close(fd);
}

}  // namespace
