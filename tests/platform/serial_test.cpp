// Serial devices on termios, over pseudo-terminal pairs: exclusive open, line settings, time-outs, purge.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SerialDevice.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Drives the POSIX SerialDevice while the test plays the other end of the line. Where a line is
// needed, a test builds a Pty, opens its slave path through OpenDevice, then sends or drains bytes
// on the master and compares them with what the device returns. SetTimeouts comes before the
// transfers it governs, and waits are measured on the steady clock, so a change of wall time
// cannot disturb the bounds. The Pty is declared before the device, so the device is destroyed
// first.
long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A pseudo-terminal pair: the test plays the printer on the master side; the device opens the slave.
class Pty {
public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after both grantpt and unlockpt. If a step fails, m_path
        // stays empty and the test fails at Open.
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            char name[128];
            if (::ptsname_r(m_master, name, sizeof name) == 0) {
                m_path = name;
            }
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { CloseMaster(); }
    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }
    // ASSERT_EQ needs a void function and leaves only Send; the calling test goes on.
    void Send(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The master is non-blocking, so the loop ends when nothing is waiting; an idle line gives an
    // empty vector.
    std::vector<std::uint8_t> Drain() {
        std::vector<std::uint8_t> all;
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0) {
            all.insert(all.end(), buffer, buffer + n);
        }
        return all;
    }
    void CloseMaster() {
        if (m_master >= 0) {
            ::close(m_master);
            // Makes a second call harmless: the destructor calls this again after a test has hung
            // up early.
            m_master = -1;
        }
    }

private:
    int m_master = -1;
    std::string m_path;
};

// Returns a value, so it can only use EXPECT: after a failed open the caller still gets the device
// and runs on.
std::unique_ptr<SerialDevice> OpenDevice(const Pty& pty) {
    auto device = CreatePosixSerialDevice();
    EXPECT_EQ(device->Open(pty.Path()), ERROR_SUCCESS);
    return device;
}

TEST(SerialDevice, OpenFailuresHaveTheirCodes) {
    auto device = CreatePosixSerialDevice();
    EXPECT_EQ(device->Open("/dev/trw-no-such-port"), ERROR_FILE_NOT_FOUND);
    const std::string file =
        std::filesystem::temp_directory_path() / ("trw-serial-" + std::to_string(::getpid()));
    // The file must exist, so that the refusal is about its kind and not a missing path.
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(device->Open(file), ERROR_INVALID_PARAMETER);
    std::filesystem::remove(file);
    EXPECT_FALSE(device->IsOpen());
    std::uint8_t byte = 0;
    // A device that is not open answers -1, which keeps it apart from the 0 of a timed-out read.
    EXPECT_EQ(device->Read({&byte, 1}), -1);
    EXPECT_EQ(device->Write({&byte, 1}), -1);
    DCB dcb;
    EXPECT_FALSE(device->GetState(dcb));
}

TEST(SerialDevice, SecondOpenIsRefusedInThisProcessUntilClosed) {
    Pty pty;
    auto first = OpenDevice(pty);
    auto second = CreatePosixSerialDevice();
    EXPECT_EQ(second->Open(pty.Path()), ERROR_ACCESS_DENIED);
    first->Close();
    EXPECT_EQ(second->Open(pty.Path()), ERROR_SUCCESS);
}

TEST(SerialDevice, SecondOpenIsRefusedInAnotherProcess) {
    Pty pty;
    auto device = OpenDevice(pty);
    // The open result travels as the child's exit status, which keeps only eight bits; the two
    // codes expected here fit. _exit ends the child without running the parent's test clean-up a
    // second time.
    const auto openInChild = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            auto other = CreatePosixSerialDevice();
            ::_exit(static_cast<int>(other->Open(pty.Path())));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(openInChild(), ERROR_ACCESS_DENIED);
    device->Close();
    EXPECT_EQ(openInChild(), ERROR_SUCCESS);
}

TEST(SerialDevice, LineSettingsAndFlowControlSwitching) {
    Pty pty;
    auto device = OpenDevice(pty);
    DCB dcb;
    ASSERT_TRUE(device->GetState(dcb));
    // Asks the terminal itself and not GetState, so the check sees what SetState applied.
    const auto crtscts = [&] {
        termios tio{};
        EXPECT_EQ(::tcgetattr(pty.Master(), &tio), 0);  // the master side reports the pair's settings
        return (tio.c_cflag & CRTSCTS) != 0;
    };
    // The same dcb goes through every round, so flow control is switched from off back to on at
    // each new speed. The last speed, 230400, is what the read-back below expects.
    for (DWORD baud : {1200u, 9600u, 115200u, 230400u}) {
        dcb.BaudRate = baud;
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        ASSERT_TRUE(device->SetState(dcb)) << baud;
        EXPECT_TRUE(crtscts()) << baud;
        termios tio{};
        ::tcgetattr(pty.Master(), &tio);
        // The test never sets data bits, parity or stop bits; eight, none and one come from the
        // state GetState gave.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);

        dcb.fOutxCtsFlow = 0;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        ASSERT_TRUE(device->SetState(dcb));
        EXPECT_FALSE(crtscts()) << baud;
    }
    // DTR/DSR: a pseudo-terminal has no modem lines; the settings are taken and transfers still work.
    dcb.fOutxDsrFlow = 1;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    EXPECT_TRUE(device->SetState(dcb));
    const std::uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(device->Write(data), 3);

    DCB read;
    ASSERT_TRUE(device->GetState(read));
    EXPECT_EQ(read.BaudRate, 230400u);
    EXPECT_EQ(read.fOutxDsrFlow, 1u);

    // Only the speed differs from a state just read, so it alone causes the refusal. The refused
    // call must leave 230400 in force.
    DCB odd = read;
    odd.BaudRate = 1234;
    EXPECT_FALSE(device->SetState(odd));
    ASSERT_TRUE(device->GetState(read));
    EXPECT_EQ(read.BaudRate, 230400u);
}

TEST(SerialDevice, ReadReturnsWhenAllCameOrAfterTheTotalTimeout) {
    Pty pty;
    auto device = OpenDevice(pty);
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 10, 20, 10, 500}));
    std::uint8_t buffer[5];

    // Nothing comes: 10 * 5 + 20 ms.
    auto start = Clock::now();
    EXPECT_EQ(device->Read(buffer), 0);
    // The limit is 70 ms; 5 ms of slack allows for rounding.
    EXPECT_GE(MillisSince(start), 65);

    // Part of it comes: the part, after the same time.
    pty.Send({0x11, 0x22});
    start = Clock::now();
    EXPECT_EQ(device->Read(buffer), 2);
    EXPECT_GE(MillisSince(start), 65);
    EXPECT_EQ(buffer[1], 0x22);

    // All of it is there: at once (well before the limit).
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 10, 5000, 10, 500}));
    // Six bytes are sent for a read of five, and the sixth stays queued for the last step. The
    // limit here is 10 * 5 + 5000 = 5050 ms, so finishing under 4000 shows that the full time was
    // not waited out.
    pty.Send({1, 2, 3, 4, 5, 6});
    start = Clock::now();
    EXPECT_EQ(device->Read(buffer), 5);
    EXPECT_LT(MillisSince(start), 4000);
    EXPECT_EQ(buffer[4], 5);

    // Interval MAXDWORD and no totals: what is there, without waiting.
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 0, 0, 10, 500}));
    EXPECT_EQ(device->Read(buffer), 1);
    EXPECT_EQ(buffer[0], 6);
    // The queue is empty now: 0 means nothing came, not an error.
    EXPECT_EQ(device->Read(buffer), 0);
}

TEST(SerialDevice, WriteTimesOutWhenThePrinterTakesNothing) {
    Pty pty;
    auto device = OpenDevice(pty);
    // Fill the line until it takes no more (the master never reads).
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 5}));
    std::vector<std::uint8_t> block(65536, 0x41);
    int total = 0;
    // Each write may wait only about 5 ms. The first one that moves nothing ends the loop, and
    // total then holds what the line could take.
    for (int n; (n = device->Write(block)) > 0;) {
        total += n;
        // Stops the test if the line never fills.
        ASSERT_LT(total, 64 * 1024 * 1024);
    }
    EXPECT_GT(total, 0);

    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 10, 200, 10, 30}));
    const std::uint8_t five[] = {1, 2, 3, 4, 5};
    const auto start = Clock::now();
    EXPECT_EQ(device->Write(five), -1);
    EXPECT_GE(MillisSince(start), 80 - 5);  // 10 * 5 + 30 ms

    // Once the printer reads, a partial transfer is counted as such.
    pty.Drain();
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 20}));
    // Four times what filled the line before, with nobody reading during the write, so only a part
    // can go.
    std::vector<std::uint8_t> huge(static_cast<std::size_t>(total) * 4, 0x42);
    const int part = device->Write(huge);
    EXPECT_GT(part, 0);
    EXPECT_LT(part, static_cast<int>(huge.size()));
}

TEST(SerialDevice, PurgeDropsInputAndHangupFailsTransfers) {
    Pty pty;
    auto device = OpenDevice(pty);
    ASSERT_TRUE(device->SetTimeouts(COMMTIMEOUTS{MAXDWORD, 0, 0, 10, 50}));
    pty.Send({9, 9, 9});
    // Lets the bytes reach the device's input first; a purge that ran too early would miss them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(device->Purge(PURGE_RXABORT | PURGE_RXCLEAR));
    std::uint8_t buffer[4];
    EXPECT_EQ(device->Read(buffer), 0);

    const std::uint8_t hello[] = {'h', 'i'};
    EXPECT_EQ(device->Write(hello), 2);
    EXPECT_TRUE(device->Flush());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // An exact match also shows that the three 9s were not echoed to the master.
    EXPECT_EQ(pty.Drain(), (std::vector<std::uint8_t>{'h', 'i'}));

    // Closing the master hangs up the slave. Both directions must then give -1, so a lost line is
    // not taken for a time-out.
    pty.CloseMaster();
    EXPECT_EQ(device->Write(hello), -1);
    EXPECT_EQ(device->Read(buffer), -1);
}

}  // namespace
