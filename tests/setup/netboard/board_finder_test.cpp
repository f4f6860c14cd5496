// Discovery and configuration of boards on loopback with simulated boards, and the socket's retries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BoardFinder.h"
#include "BoardSimulator.h"
#include "FakeSocket.h"
#include "platform/Registry.h"

namespace netboard {
namespace {

using Clock = std::chrono::steady_clock;
const platform::Ipv4Address kLoopback{{127, 0, 0, 1}};

// The same number ends the MAC and the IP address, so a test can tell from either one which board
// it has. Board(0x21) has the address 192.168.0.33.
sim::SimBoard Board(std::uint8_t last, std::uint16_t port = 9100) {
    sim::SimBoard b;
    b.mac = {0x00, 0x50, 0xC2, 0x10, 0x20, last};
    b.ip = {{192, 168, 0, last}};
    b.gateway = {{192, 168, 0, 1}};
    b.port = port;
    return b;
}

// Settings that keep every message on loopback: the simulated boards listen on 127.0.0.1, the host sends from
// 127.0.0.1 (and 127.0.0.2 where a test wants two local addresses) on a free port, and the waits are short.
NetBoardSettings LoopbackSettings(std::uint16_t boardPort, std::vector<std::string> local = {"127.0.0.1"}) {
    NetBoardSettings s;
    s.destination = "127.0.0.1";
    s.boardPort = boardPort;
    s.sourcePort = 0;
    s.localAddresses = std::move(local);
    // The tests calculate with these waits. Six empty polls of 80 ms give a pass 480 ms to wait
    // for replies, and the restart and send waits set the shortest time that the settings test
    // accepts.
    s.emptyPollWait = 80;
    s.failedReadWait = 40;
    s.sendPassWait = 10;
    s.restartWait = 30;
    s.reconnectWait = 10;
    return s;
}

struct Found {
    std::uint8_t mac;
    std::string ip;
    std::uint16_t port;
};

std::vector<Found> Describe(const BoardList& boards) {
    std::vector<Found> out;
    for (const auto& b : boards) {
        char ip[16];
        std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", b->IpByte(0), b->IpByte(1), b->IpByte(2), b->IpByte(3));
        out.push_back({b->MacByte(5), ip, b->TcpPort()});
    }
    return out;
}

std::vector<std::uint8_t> Macs(const BoardList& boards) {
    std::vector<std::uint8_t> out;
    for (const auto& b : boards) out.push_back(b->MacByte(5));
    return out;
}

TEST(FindBoardsTest, BoardsAnsweringOneFindAreListedOnceInTheOrderTheirRepliesCame) {
    struct Case {
        const char* name;
        sim::BoardSimFamily family;
        sim::ReplyMode mode;
        bool packed;
        std::vector<std::string> local;
        // One find message is expected for each local address. With two addresses each board hears
        // two, and the result must still list it once.
        int findsExpected;
    };
    const Case cases[] = {
        {"Orlena, two boards", sim::BoardSimFamily::Orlena, sim::ReplyMode::Normal, false, {"127.0.0.1"}, 1},
        {"Tamsin, two boards", sim::BoardSimFamily::Tamsin, sim::ReplyMode::Normal, false, {"127.0.0.1"}, 1},
        {"Orlena, two records in one datagram", sim::BoardSimFamily::Orlena, sim::ReplyMode::Normal, true,
         {"127.0.0.1"}, 1},
        {"Tamsin, reached through two local addresses", sim::BoardSimFamily::Tamsin, sim::ReplyMode::Normal, false,
         {"127.0.0.1", "127.0.0.2"}, 2},
        {"Orlena, every reply twice", sim::BoardSimFamily::Orlena, sim::ReplyMode::Twice, false, {"127.0.0.1"}, 1},
        {"Orlena, garbage before the replies", sim::BoardSimFamily::Orlena, sim::ReplyMode::Garbage, false,
         {"127.0.0.1"}, 1},
        {"Tamsin, garbage before the replies", sim::BoardSimFamily::Tamsin, sim::ReplyMode::Garbage, false,
         {"127.0.0.1"}, 1},
        {"Tamsin, late replies within the empty polls", sim::BoardSimFamily::Tamsin, sim::ReplyMode::Late, false,
         {"127.0.0.1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a new simulator, so its find count begins at zero. Port 0 lets the
        // system choose a free port, which is why the settings are made from Port() only after
        // Start.
        sim::CBoardSimulator boards(c.family, kLoopback, 0);
        // The higher MAC byte is added first, so a result sorted by address instead of by arrival
        // would fail the checks below.
        boards.AddBoard(Board(0x21, 9100));
        boards.AddBoard(Board(0x12, 4001));
        // The 120 is longer than one empty poll of 80 ms and shorter than the six that end a pass
        // (480 ms), so a late reply comes after at least one empty poll but before the search
        // gives up.
        boards.SetReplyMode(c.mode, 120);
        boards.SetPacked(c.packed);
        ASSERT_TRUE(boards.Start());
        const BoardFamily family =
            c.family == sim::BoardSimFamily::Orlena ? BoardFamily::Orlena : BoardFamily::Tamsin;
        const BoardList found = FindBoards(family, LoopbackSettings(boards.Port(), c.local));
        const auto got = Describe(found);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].mac, 0x21);
        EXPECT_EQ(got[0].ip, "192.168.0.33");
        EXPECT_EQ(got[0].port, 9100);
        EXPECT_EQ(got[1].mac, 0x12);
        EXPECT_EQ(got[1].port, 4001);
        EXPECT_EQ(boards.FindCount(), c.findsExpected);
    }
}

TEST(FindBoardsTest, OnlyTheChosenFamilyAnswers) {
    sim::CBoardSimulator boards(sim::BoardSimFamily::Orlena, kLoopback, 0);
    boards.AddBoard(Board(1));
    ASSERT_TRUE(boards.Start());
    EXPECT_TRUE(FindBoards(BoardFamily::Tamsin, LoopbackSettings(boards.Port())).empty());
    // The search comes back empty because the simulator did not take the message as a find of its
    // own family, not because a reply was lost.
    EXPECT_EQ(boards.FindCount(), 0);
}

TEST(FindBoardsTest, ASilentNetworkEndsEachPassAfterSixEmptyPolls) {
    sim::CBoardSimulator boards(sim::BoardSimFamily::Tamsin, kLoopback, 0);
    boards.AddBoard(Board(1));
    boards.SetReplyMode(sim::ReplyMode::Silent);
    ASSERT_TRUE(boards.Start());
    NetBoardSettings s = LoopbackSettings(boards.Port(), {"127.0.0.1", "127.0.0.2"});
    s.emptyPollWait = 100;  // 350 ms in the field: 2.1 s a pass
    const auto t0 = Clock::now();
    EXPECT_TRUE(FindBoards(BoardFamily::Tamsin, s).empty());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    // The board heard one find for each of the two local addresses, so the empty result comes from
    // its silence and not from messages that never arrived.
    EXPECT_EQ(boards.FindCount(), 2);
    // Two passes of six polls at 100 ms take at least 1200 ms. The upper limit leaves one more
    // second for a busy machine, yet would catch a search that keeps polling.
    EXPECT_GE(ms, 2 * 6 * 100);
    EXPECT_LT(ms, 2 * 6 * 100 + 1000);
}

TEST(SendBoardSettingsTest, TheBoardTakesItsNewSettingsAndTheNextSearchShowsThem) {
    for (auto family : {sim::BoardSimFamily::Orlena, sim::BoardSimFamily::Tamsin}) {
        const bool orlena = family == sim::BoardSimFamily::Orlena;
        SCOPED_TRACE(orlena ? "Orlena" : "Tamsin");
        const BoardFamily f = orlena ? BoardFamily::Orlena : BoardFamily::Tamsin;
        sim::CBoardSimulator boards(family, kLoopback, 0);
        sim::SimBoard dhcpBoard = Board(5, 4000);
        dhcpBoard.dhcp = true;
        boards.AddBoard(Board(4, 4000));
        boards.AddBoard(dhcpBoard);
        // The 150 ms restart is shorter than the ten restart waits of 30 ms, so the board is back
        // when SendBoardSettings returns and the second search can find it.
        boards.SetRestartDelay(150);
        ASSERT_TRUE(boards.Start());
        const NetBoardSettings s = LoopbackSettings(boards.Port());
        BoardList found = FindBoards(f, s);
        ASSERT_EQ(Macs(found), (std::vector<std::uint8_t>{4, 5}));

        // A reference into the list found, which therefore has to live until the sent message is
        // compared with SaveMessage below.
        TypeBoardInfo& second = *found[1];
        second.SetIp({10, 0, 0, 50});
        second.SetMask({255, 0, 0, 0});
        second.SetGateway({10, 0, 0, 1});
        second.SetTcpPort(9100);
        // For Orlena the flag is left alone, so the board that started with DHCP on must still
        // have it on after the save.
        if (!orlena) second.SetDhcp(false);
        const auto t0 = Clock::now();
        SendBoardSettings(second, s);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        // Four waits of 10 ms and ten of 30 ms make 340 ms. There is no upper limit, so a slow
        // machine does not fail the test.
        EXPECT_GE(ms, 4 * 10 + 10 * 30) << "four waits after the message, ten for the restart";

        const auto saves = boards.SaveMessages();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0], second.SaveMessage());
        // The port stands at byte 23 of an Orlena message and at byte 30 of a Tamsin message. It
        // is sent high byte first: 9100 is 0x238C, hence 0x23 and then 0x8C.
        const std::size_t port = orlena ? 4 + 19 : 10 + 20;
        EXPECT_EQ(saves[0][port], 0x23);
        EXPECT_EQ(saves[0][port + 1], 0x8C);
        const auto after = boards.Boards();
        EXPECT_EQ(after[0].ip.ToString(), "192.168.0.4") << "the other board is untouched";
        EXPECT_EQ(after[1].ip.ToString(), "10.0.0.50");
        EXPECT_EQ(after[1].port, 9100);
        EXPECT_EQ(after[1].dhcp, orlena) << "Orlena keeps the board's own flag, Tamsin takes the choice";

        const BoardList again = FindBoards(f, s);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[1]->IpByte(0), 10);
        EXPECT_EQ(again[1]->TcpPort(), 9100);
    }
}

TEST(BoardSocketTest, ALostConnectionRecreatesTheSocketForUpToThreeAttempts) {
    auto network = std::make_shared<platform::FakeNetwork>();
    platform::ScopedFakeNetwork guard(network, nullptr);
    const std::vector<platform::Ipv4Address> local = {{{10, 0, 0, 2}}};
    const std::uint8_t find[4] = {'F', 'I', 'N', 'D'};
    struct Case {
        const char* name;
        platform::SocketError error;
        int faults;
        int result;
        // One socket is created per attempt. After a single reset the second attempt succeeds,
        // which makes two sockets and a result of 4, the length of the message. Three faults use
        // up the three attempts and give -1, and an error that is not a lost connection is not
        // tried again.
        int creates;  // including the first
    };
    const Case cases[] = {
        {"no fault", platform::SocketError::None, 0, 4, 1},
        {"reset once", platform::SocketError::ConnectionReset, 1, 4, 2},
        {"aborted twice", platform::SocketError::ConnectionAborted, 2, 4, 3},
        {"not connected three times", platform::SocketError::NotConnected, 3, -1, 3},
        {"another error", platform::SocketError::Other, 1, -1, 1},
    };
    for (const Case& c : cases) {
        // The count runs on over all cases, so it is noted before the socket exists and the first
        // creation is included in the difference.
        const int before = network->CreateCount();
        AbstractSocket socket;  // the sending socket (an InputSocket also makes its receive socket)
        ASSERT_TRUE(socket.BindToLocalAddress(5001, 0, local));
        // The faults are set up after binding, so that they meet the send that is being tested.
        network->FailSends(c.error, c.faults);
        EXPECT_EQ(socket.SendTo(find, "255.255.255.255", 1460, 1, 10), c.result) << c.name;
        EXPECT_EQ(network->CreateCount() - before, c.creates) << c.name;
        network->FailSends(platform::SocketError::None, 0);
    }
    InputSocket socket;
    // The list has one address, so index 1 must be refused. The same socket can then still be
    // bound with index 0.
    EXPECT_FALSE(socket.BindToLocalAddress(5001, 1, local)) << "no local address 1";
    ASSERT_TRUE(socket.BindToLocalAddress(5001, 0, local));
    EXPECT_EQ(socket.BindAddress(), "10.0.0.2:5001");
    EXPECT_EQ(socket.SendTo(find, "not an address", 1460, 1, 10), -1);
    EXPECT_TRUE(network->Sent().back().broadcastOn);
}

TEST(BoardSocketTest, AdaptersAreCountedByAddressAndPassesUseTheInterfaceList) {
    auto interfaces = std::make_shared<platform::FakeNetworkInterfaces>();
    platform::ScopedFakeNetwork guard(nullptr, interfaces);
    const platform::NetworkAdapter eth0{"eth0", {0, 1, 2, 3, 4, 5}, "10.0.0.2", "255.0.0.0", ""};
    platform::NetworkAdapter eth0again = eth0;
    eth0again.name = "eth0:1";
    platform::NetworkAdapter wlan = eth0;
    wlan.mac[5] = 6;
    // The three adapters share one IP address. The first two also share a MAC address under
    // different names and the third differs in its last byte, so a count of 2 shows that the MAC
    // address decides.
    interfaces->SetAdapters(std::vector{eth0, eth0again, wlan});
    EXPECT_EQ(CountAdapters(), 2);
    NetBoardSettings s;
    EXPECT_EQ(PassCount(s), 2);
    // Without an adapter list the count is 0, but the number of passes stays at 1, so a search is
    // still made.
    interfaces->SetAdapters(std::nullopt);
    EXPECT_EQ(CountAdapters(), 0);
    EXPECT_EQ(PassCount(s), 1) << "at least one pass";
    interfaces->SetLocalAddresses(std::vector<platform::Ipv4Address>{{{10, 0, 0, 2}}, {{192, 168, 5, 1}}});
    EXPECT_EQ(LocalAddressesFor(s).size(), 2u);
    // An address given in the settings takes the place of the two from the interface list, so one
    // pass is left.
    s.localAddresses = {"127.0.0.1"};
    EXPECT_EQ(PassCount(s), 1);
    EXPECT_EQ(LocalAddressesFor(s)[0], kLoopback);
}

TEST(NetBoardSettingsTest, StoreValuesReplaceTheDefaultsWhenTheyParse) {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place with the name it chose.
    char dir[] = "/tmp/trw-netboard-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the first load, so that the defaults are read from a new store and not from one
    // already on the machine.
    platform::SetRegistryStorePath(std::string(dir) + "/store.db");
    const NetBoardSettings defaults = LoadNetBoardSettings();
    EXPECT_EQ(defaults.destination, "255.255.255.255");
    EXPECT_EQ(defaults.boardPort, 1460);
    EXPECT_EQ(defaults.sourcePort, 5001);
    EXPECT_TRUE(defaults.localAddresses.empty());
    {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarnwick\\OPOS Printer Setup\\Network Boards"),
                  platform::ERROR_SUCCESS);
        key.SetString(u"Destination", u"127.0.0.1");
        // Both ports are stored as text. 70000 is above the highest port, 65535, so the default
        // 1460 stays, while the 0 for the source port is accepted.
        key.SetString(u"BoardPort", u"70000");
        key.SetString(u"SourcePort", u"0");
        // The blank after the comma must not become part of the second address.
        key.SetString(u"LocalAddresses", u"127.0.0.1, 127.0.0.2");
    }
    const NetBoardSettings s = LoadNetBoardSettings();
    EXPECT_EQ(s.destination, "127.0.0.1");
    EXPECT_EQ(s.boardPort, 1460) << "70000 is no port";
    EXPECT_EQ(s.sourcePort, 0);
    EXPECT_EQ(s.localAddresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    // The store path is changed before the folder is deleted, so later tests do not go on using a
    // store inside it.
    platform::SetRegistryStorePath("");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace netboard
