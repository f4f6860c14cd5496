// The printer link's parts on the simulator: the paced writer's pieces and its stop, and transfers (their
// positions, what they wrote, one at a time, and sends after them).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatorTest.h"
#include "platform/SerialDevice.h"
#include "service_object/link/LinkTransfer.h"
#include "service_object/link/PacedWriter.h"
#include "service_object/link/VX6100DLL.h"
#include "tests/support/ForwardingSerialDevice.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

/// Records the size of every write that reaches the port.
class CWriteLog {
public:
    // The log is locked because a write may come from a thread of the link while the test reads
    // the sizes.
    void Add(std::size_t size) {
        std::lock_guard guard(m_mutex);
        m_sizes.push_back(size);
    }
    // Returns a copy made under the lock, so the caller can go through it while further writes
    // arrive.
    std::vector<std::size_t> Sizes() {
        std::lock_guard guard(m_mutex);
        return m_sizes;
    }
    void Clear() {
        std::lock_guard guard(m_mutex);
        m_sizes.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::size_t> m_sizes;
};

// Sits between the link and the real port and logs each write before passing it on. It holds the
// log by reference, so the log must outlive every device made with it.
class CLoggingDevice : public testing::CForwardingSerialDevice {
public:
    explicit CLoggingDevice(CWriteLog& log) : m_log(log) {}
    int Write(std::span<const std::uint8_t> bytes) override {
        // Logs the size asked for, not the count the port accepted.
        m_log.Add(bytes.size());
        return Port().Write(bytes);
    }

private:
    CWriteLog& m_log;
};

/// A gap between pieces that counts the polls it is offered and can ask for a stop after some pieces.
class CCountingGap : public IPieceGap {
public:
    // Only counts the offer and makes no poll.
    void ServePendingPoll() override { ++m_offers; }
    // Cuts each pause to 20 ms at most: a wait of 100,000 us becomes 20,000 us, so the tests do
    // not take the full line time.
    void WaitBetweenPieces(long long us) override {
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(us, 20'000LL)));
    }
    bool PrinterHolds() const override { return false; }
    // With m_stopAfter at 2 the stop shows from the third offer on; the default of -1 never stops.
    bool Stopping() const override { return m_stopAfter >= 0 && m_offers > m_stopAfter; }

    int m_offers = 0;
    int m_stopAfter = -1;
};

// Runs through A to Z and starts over, so index 26 is A again. Pieces that are lost or swapped
// then show up when the received bytes are compared.
Bytes Numbered(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    return bytes;
}

class LinkPartsTest : public testing::CSimulatorTest {
protected:
    LinkPartsTest() : CSimulatorTest("linkparts") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CSimulatorTest::SetUp());
        // Has to be in place before the link opens its port, since that is when the device is
        // made.
        platform::SetSerialDeviceFactory([this] { return std::make_unique<CLoggingDevice>(m_writes); });
    }
    void TearDown() override {
        // The link is closed first, while the simulator and the write log that its device uses
        // still exist.
        m_link->CloseLink();
        CSimulatorTest::TearDown();
        platform::SetSerialDeviceFactory(nullptr);
    }
    void Open(int baudRate) {
        // The simulator and the link must run at the same rate. The log is cleared after opening,
        // so that only the writes of the test are counted.
        m_printer->SetBaudRate(baudRate);
        ASSERT_TRUE(m_link->OpenLink(PrinterPath(), baudRate, 0, kPortTypeSerial));
        m_writes.Clear();
    }

    CWriteLog m_writes;
};

TEST_F(LinkPartsTest, ThePacedWriterWritesPiecesOfAboutAHundredMillisecondsAndOffersAPollBeforeEach) {
    Open(9600);  // about 96 bytes a piece
    CCountingGap gap;
    CPacedWriter writer(m_link->Port(), gap);
    const Bytes job = Numbered(1000);
    int sent = 0;
    ASSERT_TRUE(writer.Write(job.data(), static_cast<int>(job.size()), sent, true, false));
    EXPECT_EQ(sent, 1000);
    const std::vector<std::size_t> sizes = m_writes.Sizes();
    // At ten bits a character, 9600 baud is 960 characters a second, or about 96 in 100 ms. A job
    // of 1000 bytes thus needs about eleven pieces.
    ASSERT_GE(sizes.size(), 10u);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 100'000u / writer.CharUs());
    EXPECT_GE(gap.m_offers, static_cast<int>(sizes.size())) << "a poll may go between any two pieces";
    ASSERT_TRUE(m_printer->WaitForData(job.size(), 5s));
    EXPECT_EQ(m_printer->DataBytes(), job);

    // keepTail: less than a piece left stays for later.
    sent = -1;
    // Ten bytes are far less than a piece, so the call succeeds with nothing sent. Starting from
    // -1 shows that the count was really set to 0.
    EXPECT_TRUE(writer.Write(job.data(), 10, sent, true, false, true));
    EXPECT_EQ(sent, 0);
}

TEST_F(LinkPartsTest, APacedWriteStopsBetweenPiecesAndCountsWhatWentOut) {
    Open(9600);
    CCountingGap gap;
    // The stop appears at the third offer, well before the eleven or so pieces of the whole job
    // are out.
    gap.m_stopAfter = 2;
    CPacedWriter writer(m_link->Port(), gap);
    const Bytes job = Numbered(1000);
    int sent = 0;
    EXPECT_FALSE(writer.Write(job.data(), static_cast<int>(job.size()), sent, true, false));
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1000);
    ASSERT_TRUE(m_printer->WaitForData(static_cast<std::size_t>(sent), 5s));
    // Together with the wait above this pins the count from both sides: all the bytes reported as
    // sent arrive, and not one more.
    EXPECT_FALSE(m_printer->WaitForData(static_cast<std::size_t>(sent) + 1, 200ms));
    EXPECT_EQ(m_printer->DataBytes(), Bytes(job.begin(), job.begin() + sent));
}

TEST_F(LinkPartsTest, ATransferGathersSmallSendsAndTellsPositionsAndWhatWentOut) {
    Open(115200);
    // A position of -1 means that no transfer is open, while an open one without any sends stands
    // at 0.
    EXPECT_EQ(m_link->TransferPosition(), -1);
    Bytes all;
    long long written = -1;
    {
        CLinkTransfer transfer(*m_link);
        EXPECT_EQ(transfer.Position(), 0);
        for (int i = 0; i < 50; ++i) {
            // The sizes go from 7 to 11 and repeat, so fifty sends make 450 bytes.
            const Bytes part = Numbered(7 + i % 5);
            ASSERT_TRUE(m_link->SendData(part.data(), static_cast<int>(part.size())));
            all.insert(all.end(), part.begin(), part.end());
            // The position counts bytes as soon as they are accepted, whether or not they have
            // reached the port.
            EXPECT_EQ(transfer.Position(), static_cast<long long>(all.size()));
            EXPECT_EQ(m_link->TransferPosition(), transfer.Position());
        }
        {
            // Made while this one is open: takes nothing, its sends go into the open one.
            CLinkTransfer inner(*m_link);
            const Bytes part = Numbered(3);
            ASSERT_TRUE(m_link->SendData(part.data(), 3));
            all.insert(all.end(), part.begin(), part.end());
            // The inner transfer shows the position of the outer one, 453 after these three bytes,
            // but reports 0 written because the bytes are not its own.
            EXPECT_EQ(inner.Position(), static_cast<long long>(all.size()));
            long long innerWritten = -1;
            EXPECT_TRUE(inner.End(innerWritten));
            EXPECT_EQ(innerWritten, 0);
        }
        EXPECT_EQ(m_link->TransferPosition(), static_cast<long long>(all.size()));
        EXPECT_TRUE(transfer.End(written));
        // End closes the transfer at once, without waiting for the object to leave its scope.
        EXPECT_EQ(m_link->TransferPosition(), -1);
    }
    EXPECT_EQ(written, static_cast<long long>(all.size()));
    // The integer division gives 10, so the 51 sends may cause nine writes at most.
    EXPECT_LT(m_writes.Sizes().size(), 51u / 5) << "fewer writes than sends";
    ASSERT_TRUE(m_printer->WaitForData(all.size(), 5s));
    EXPECT_EQ(m_printer->DataBytes(), all);

    // After the transfer a send writes at once again.
    m_writes.Clear();
    const Bytes after = Numbered(4);
    ASSERT_TRUE(m_link->SendData(after.data(), 4));
    EXPECT_EQ(m_writes.Sizes(), (std::vector<std::size_t>{4}));
}

TEST_F(LinkPartsTest, ATransferLeftWithoutEndWritesItsBytesAndGivesTheLockBack) {
    Open(115200);
    const Bytes part = Numbered(20);
    {
        // End is never called here, so leaving the block has to write the gathered bytes and
        // release the lock.
        CLinkTransfer transfer(*m_link);
        ASSERT_TRUE(m_link->SendData(part.data(), 20));
    }
    ASSERT_TRUE(m_printer->WaitForData(20, 5s));
    EXPECT_EQ(m_printer->DataBytes(), part);
    // The command lock is free: another thread takes it.
    std::atomic<bool> taken{false};
    // The check needs a second thread, because a lock that allows re-entry would let the first one
    // in even while it was still held.
    std::thread other([&] {
        m_link->LockCommand();
        taken = true;
        m_link->UnlockCommand();
    });
    other.join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace svc
