// The status poll's hand-off on its own: a sender that holds the command lock makes the poll between two
// pieces, a stuck sender makes it fail, a freed lock lets the status thread poll itself, and a stop wakes a
// sender waiting between pieces.
#include "service_object/link/PollHandOff.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace svc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// The command lock as a flag: taken by one holder at a time, given back by whoever the test says.
class CTimedLock : public ICommandLock {
public:
    bool LockCommand(platform::DWORD milliseconds) override {
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            bool free = false;
            if (m_taken.compare_exchange_strong(free, true)) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    void UnlockCommand() override { m_taken = false; }

private:
    std::atomic<bool> m_taken{false};
};

constexpr StatusBytes kReply = {0x11, 0x22, 0x33, 0x44, 0x55};

class PollHandOffTest : public ::testing::Test {
protected:
    /// The status thread's poll while the sender holds the lock; counts the polls it makes itself.
    int Ask(StatusBytes& out) {
        return m_handOff.Ask(out.data(), m_lock, [this](std::uint8_t* into) {
            ++m_ownPolls;
            std::copy(kReply.begin(), kReply.end(), into);
            return 1;
        });
    }

    CTimedLock m_lock;
    CPollHandOff m_handOff;
    std::atomic<int> m_ownPolls{0};
};

TEST_F(PollHandOffTest, ASenderBetweenPiecesMakesThePollAndHandsTheReplyBack) {
    ASSERT_TRUE(m_lock.LockCommand(0));
    std::atomic<bool> done{false};
    std::atomic<int> served{0};
    std::thread sender([&] {
        const std::atomic<int> noStop{0};
        while (!done) {
            m_handOff.WaitBetweenPieces(50'000, [&] { return noStop.load() > 0; });
            if (m_handOff.TakeRequest()) {
                ++served;
                m_handOff.Answer(1, kReply);
            }
        }
        m_lock.UnlockCommand();
    });
    for (int i = 0; i < 3; ++i) {
        StatusBytes out{};
        EXPECT_EQ(Ask(out), 1);
        EXPECT_EQ(out, kReply);
    }
    done = true;
    sender.join();
    EXPECT_EQ(served.load(), 3);
    EXPECT_EQ(m_ownPolls.load(), 0);
    EXPECT_FALSE(m_handOff.IsSenderStuck());
}

TEST_F(PollHandOffTest, ASenderThatTakesNoPollFailsItAndTheNextFailsSooner) {
    ASSERT_TRUE(m_lock.LockCommand(0));  // held by a sender stuck in a write: it never serves
    StatusBytes out{};
    const auto start = Clock::now();
    EXPECT_EQ(Ask(out), 0);
    const auto first = Clock::now() - start;
    EXPECT_TRUE(m_handOff.IsSenderStuck());
    const auto again = Clock::now();
    EXPECT_EQ(Ask(out), 0);
    const auto second = Clock::now() - again;
    EXPECT_GE(first, CPollHandOff::kServeWait);
    EXPECT_LT(second, first) << "a sender known to be stuck is not waited for as long";
    EXPECT_EQ(m_ownPolls.load(), 0);
    m_lock.UnlockCommand();
}

TEST_F(PollHandOffTest, TheStatusThreadPollsItselfOnceTheLockIsFree) {
    ASSERT_TRUE(m_lock.LockCommand(0));
    std::thread sender([&] {
        std::this_thread::sleep_for(30ms);  // ends its write without taking the request
        m_lock.UnlockCommand();
    });
    StatusBytes out{};
    EXPECT_EQ(Ask(out), 1);
    EXPECT_EQ(out, kReply);
    EXPECT_EQ(m_ownPolls.load(), 1);
    sender.join();
    // The request was withdrawn: a sender coming later finds nothing to serve.
    EXPECT_FALSE(m_handOff.TakeRequest());
}

TEST_F(PollHandOffTest, AStopWakesASenderWaitingBetweenPieces) {
    std::atomic<int> stops{0};
    std::atomic<bool> woke{false};
    std::thread sender([&] {
        m_handOff.WaitBetweenPieces(10'000'000, [&] { return stops.load() > 0; });
        woke = true;
    });
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    m_handOff.WakeForStop([&] { stops.fetch_add(1); });
    sender.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(Clock::now() - start, 5s) << "the ten-second wait ended at the stop";
}

}  // namespace
}  // namespace svc
