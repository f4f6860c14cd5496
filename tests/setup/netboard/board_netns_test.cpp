// Discovery and update over a real broadcast, inside two network namespaces joined by a virtual Ethernet pair
// that the test creates and removes itself. Runs only as root with iproute2; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "BoardFinder.h"

namespace netboard {
namespace {

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Two namespaces: the host side "a" (10.213.7.1/24) and the board side "b" (10.213.7.2/24, its default route on
// the link), one veth link.
class NamespacePair {
public:
    NamespacePair()
        : m_a("trwnb-a-" + std::to_string(getpid())), m_b("trwnb-b-" + std::to_string(getpid())) {
        m_ok = Shell("ip netns add " + m_a) == 0 && Shell("ip netns add " + m_b) == 0 &&
               Shell("ip -n " + m_a + " link add va type veth peer name vb netns " + m_b) == 0 &&
               Shell("ip -n " + m_a + " addr add 10.213.7.1/24 dev va") == 0 &&
               Shell("ip -n " + m_b + " addr add 10.213.7.2/24 dev vb") == 0 &&
               Shell("ip -n " + m_a + " link set va up") == 0 && Shell("ip -n " + m_b + " link set vb up") == 0 &&
               // A board bound to every address sends its broadcast answers along this route.
               Shell("ip -n " + m_b + " route add default dev vb") == 0;
    }
    ~NamespacePair() {
        Shell("ip netns del " + m_a);  // the veth pair goes with its namespaces
        Shell("ip netns del " + m_b);
    }
    bool Ok() const { return m_ok; }
    const std::string& A() const { return m_a; }
    const std::string& B() const { return m_b; }

private:
    std::string m_a, m_b;
    bool m_ok = false;
};

// Runs `body` on a thread that has joined the namespace (a thread's own network namespace; the test's other
// threads stay where they are).
template <class F>
void InNamespace(const std::string& name, F body) {
    std::thread t([&] {
        const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        close(fd);
        body();
    });
    t.join();
}

TEST(BoardNetnsTest, DiscoveryAndUpdateOverARealBroadcast) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces and a veth pair";
    if (Shell("ip -V") != 0) GTEST_SKIP() << "needs iproute2 (the ip command)";
    NamespacePair ns;
    // Root without the right to make namespaces (a container without CAP_SYS_ADMIN / CAP_NET_ADMIN) skips too.
    if (!ns.Ok()) GTEST_SKIP() << "cannot create network namespaces and a veth pair here (ip netns add failed)";

    // Two boards on the far end of the link, listening on every address at the boards' own port: one answers
    // the finder's address, the other the broadcast address (twice, to be sure it is listed once).
    struct Board {
        pid_t pid = -1;
        FILE* out = nullptr;
    };
    auto start = [&](const char* board, bool broadcast) {
        Board b;
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        b.pid = fork();
        if (b.pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (broadcast)
                execlp("ip", "ip", "netns", "exec", ns.B().c_str(), TRW_BOARD_SIM, "--family", "orlena", "--listen",
                       "0.0.0.0", "--port", "1460", "--answer-by-broadcast", "--reply", "twice", "--board", board,
                       static_cast<char*>(nullptr));
            else
                execlp("ip", "ip", "netns", "exec", ns.B().c_str(), TRW_BOARD_SIM, "--family", "orlena", "--listen",
                       "0.0.0.0", "--port", "1460", "--restart-delay", "200", "--board", board,
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        b.out = fdopen(out[0], "r");
        char line[256] = {};
        EXPECT_NE(fgets(line, sizeof line, b.out), nullptr);
        EXPECT_NE(std::string(line).find("listening on 0.0.0.0:1460"), std::string::npos) << line;
        return b;
    };
    const Board unicast = start("00:50:C2:77:00:01/192.168.1.50/255.255.255.0/192.168.1.1/9100", false);
    const Board broadcast = start("00:50:C2:77:00:02/192.168.1.51/255.255.255.0/192.168.1.1/9100", true);

    // The host side with the protocol's own addresses and ports: 255.255.255.255 port 1460 from port 5001,
    // the local address from the namespace's interface list.
    NetBoardSettings s;
    s.emptyPollWait = 100;
    s.sendPassWait = 50;
    s.restartWait = 50;
    BoardList first, second;
    InNamespace(ns.A(), [&] {
        EXPECT_EQ(CountAdapters(), 1);
        first = FindBoards(BoardFamily::Orlena, s);
        ASSERT_EQ(first.size(), 2u);
        TypeBoardInfo& own = first[0]->MacByte(5) == 1 ? *first[0] : *first[1];
        own.SetIp({10, 213, 7, 60});
        SendBoardSettings(own, s);
        second = FindBoards(BoardFamily::Orlena, s);
    });
    for (const Board& b : {unicast, broadcast}) {
        kill(b.pid, SIGTERM);
        waitpid(b.pid, nullptr, 0);
        fclose(b.out);
    }

    // Each board once, whichever way it answered.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->MacByte(5) + first[1]->MacByte(5), 3);
    ASSERT_EQ(second.size(), 2u);
    const auto& updated = second[0]->MacByte(5) == 1 ? second[0] : second[1];
    EXPECT_EQ(updated->IpByte(0), 10);
    EXPECT_EQ(updated->IpByte(3), 60);
    EXPECT_EQ(updated->TcpPort(), 9100);
}

}  // namespace
}  // namespace netboard
