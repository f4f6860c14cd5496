// UDP sockets on loopback, the interface list, and the fake network.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeSocket.h"
#include "platform/Socket.h"

namespace platform {
namespace {

// Checks address parsing, real UDP sockets on loopback, the host's interface list and a fake
// network. The real sockets bind port 0 and pass the port they were given, read from LocalPort, to
// the sender, so no fixed port is needed. The interface test checks only what must be absent,
// since a host's addresses vary. In the fake test ScopedFakeNetwork must be set up before the
// sockets are made, because CreateUdpSocket and GetNetworkInterfaces then work on the fake.
const Ipv4Address kLoopback{{127, 0, 0, 1}};

TEST(Ipv4AddressTest, ParsesOnlyFourDecimalParts) {
    struct Case {
        const char* text;
        bool ok;
        Ipv4Address want;
    };
    // Leading zeros do not mean octal: "010" gives 10, not 8. A part has at most three digits, so
    // "0004" fails although its value would fit.
    const Case cases[] = {
        {"192.168.0.10", true, {{192, 168, 0, 10}}},
        {"255.255.255.255", true, {{255, 255, 255, 255}}},
        {"0.0.0.0", true, {{0, 0, 0, 0}}},
        {"010.001.000.009", true, {{10, 1, 0, 9}}},
        {"256.1.1.1", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.4 ", false, {}},
        {"1..3.4", false, {}},
        {"1.2.3.0004", false, {}},
        {"", false, {}},
        {"a.b.c.d", false, {}},
    };
    for (const Case& c : cases) {
        const auto got = Ipv4Address::Parse(c.text);
        // Must be an ASSERT: the next step dereferences the optional.
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*got, c.want) << c.text;
        }
    }
    EXPECT_EQ((Ipv4Address{{10, 0, 200, 255}}).ToString(), "10.0.200.255");
    EXPECT_TRUE((Ipv4Address{{255, 255, 255, 255}}).IsLimitedBroadcast());
}


TEST(PosixUdpSocketTest, CreateBindsAFreePortAndDatagramsCarryTheSender) {
    auto a = CreatePosixUdpSocket();
    auto b = CreatePosixUdpSocket();
    ASSERT_TRUE(a->Create(kLoopback, 0));
    ASSERT_TRUE(b->Create(kLoopback, 0));
    ASSERT_NE(a->LocalPort(), 0);
    EXPECT_EQ(b->PendingBytes(), 0);
    Ipv4Address from;
    std::uint16_t fromPort = 0;
    std::uint8_t buffer[8];
    // An empty queue is reported at once as WouldBlock; the call does not wait for a datagram.
    EXPECT_EQ(b->ReceiveFrom(buffer, from, fromPort), -1);
    EXPECT_EQ(b->LastError(), SocketError::WouldBlock);

    const std::uint8_t longer[12] = {'F', 'I', 'N', 'D', 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(a->WaitWritable(100000));
    ASSERT_EQ(a->SendTo(longer, kLoopback, b->LocalPort()), 12);
    // Delivery is polled for at most 200 * 5 = 1000 ms.
    for (int i = 0; i < 200 && b->PendingBytes() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(b->PendingBytes(), 12);
    // A datagram longer than the buffer gives what fits and the rest is gone.
    ASSERT_EQ(b->ReceiveFrom(buffer, from, fromPort), 8);
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, a->LocalPort());
    // The eighth byte sent is 4; the bytes 5 to 8 did not fit.
    EXPECT_EQ(buffer[7], 4);
    EXPECT_EQ(b->PendingBytes(), 0);
}

TEST(PosixUdpSocketTest, TwoSocketsShareAPortAndBadBindsFail) {
    auto a = CreatePosixUdpSocket();
    auto b = CreatePosixUdpSocket();
    ASSERT_TRUE(a->Create(kLoopback, 0));
    EXPECT_TRUE(b->Create(kLoopback, a->LocalPort())) << "SO_REUSEADDR lets a second pass rebind the source port";
    // An address this machine does not have (TEST-NET-1) cannot be bound.
    auto c = CreatePosixUdpSocket();
    EXPECT_FALSE(c->Create(Ipv4Address{{192, 0, 2, 77}}, 0));
    // A failed Create leaves the socket closed, so the calls below return -1.
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->SendTo(std::span<const std::uint8_t>{}, kLoopback, 9), -1);
    EXPECT_EQ(c->PendingBytes(), -1);
    a->Close();
    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(a->LocalPort(), 0);
}

TEST(PosixNetworkInterfacesTest, ListsNoLoopbackAddress) {
    auto interfaces = CreatePosixNetworkInterfaces();
    const auto addresses = interfaces->LocalAddresses();
    ASSERT_TRUE(addresses.has_value());
    for (const Ipv4Address& a : *addresses) EXPECT_NE(a.bytes[0], 127) << a.ToString();
    const auto adapters = interfaces->Adapters();
    ASSERT_TRUE(adapters.has_value());
    for (const NetworkAdapter& n : *adapters) EXPECT_NE(n.name, "lo");
}

TEST(FakeNetworkTest, BroadcastReachesEveryBoundPortAndFaultsAreInjected) {
    auto network = std::make_shared<FakeNetwork>();
    auto interfaces = std::make_shared<FakeNetworkInterfaces>();
    interfaces->SetLocalAddresses(std::vector<Ipv4Address>{{{10, 0, 0, 2}}});
    ScopedFakeNetwork guard(network, interfaces);
    EXPECT_EQ(GetNetworkInterfaces()->LocalAddresses()->size(), 1u);

    auto board1 = CreateUdpSocket();
    auto board2 = CreateUdpSocket();
    auto host = CreateUdpSocket();
    ASSERT_TRUE(board1->Create(Ipv4Address{{10, 0, 0, 7}}, 1460));
    ASSERT_TRUE(board2->Create(Ipv4Address{{10, 0, 0, 8}}, 1460));
    ASSERT_TRUE(host->Create(Ipv4Address{{10, 0, 0, 2}}, 5001));
    const std::uint8_t find[4] = {'F', 'I', 'N', 'D'};
    const Ipv4Address broadcast{{255, 255, 255, 255}};
    EXPECT_EQ(host->SendTo(find, broadcast, 1460), -1) << "broadcast needs SO_BROADCAST";
    ASSERT_TRUE(host->SetBroadcast(true));
    EXPECT_EQ(host->SendTo(find, broadcast, 1460), 4);
    EXPECT_EQ(board1->PendingBytes(), 4);
    EXPECT_EQ(board2->PendingBytes(), 4);

    network->FailSends(SocketError::ConnectionReset);
    // The injected fault hits one send only; the next send goes through.
    EXPECT_EQ(host->SendTo(find, broadcast, 1460), -1);
    EXPECT_EQ(host->LastError(), SocketError::ConnectionReset);
    EXPECT_EQ(host->SendTo(find, Ipv4Address{{10, 0, 0, 7}}, 1460), 4);
    // Two datagrams of 4 bytes now wait at board1, yet the answer is 4 and not 8: the count covers
    // the next datagram only.
    EXPECT_EQ(board1->PendingBytes(), 4);
    network->FailCreates();
    EXPECT_FALSE(host->Create(Ipv4Address{{10, 0, 0, 2}}, 5001));
    // The refused broadcast and the injected failure are not recorded. The broadcast that reached
    // two boards counts once, and the single-address send makes two.
    EXPECT_EQ(network->Sent().size(), 2u);
}

}  // namespace
}  // namespace platform
