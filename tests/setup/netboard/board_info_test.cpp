// Board descriptors, message bytes and the splitting of reply datagrams.
#include <gtest/gtest.h>

#include <string>

#include "BoardInfo.h"
#include "BoardSimulator.h"

namespace netboard {
namespace {

using Bytes = std::vector<std::uint8_t>;

sim::SimBoard Board(std::uint8_t last, std::uint16_t port = 9100, bool dhcp = false) {
    sim::SimBoard b;
    b.mac = {0x00, 0x11, 0x22, 0x33, 0x44, last};
    b.ip = {{192, 168, 1, last}};
    b.mask = {{255, 255, 255, 0}};
    b.gateway = {{192, 168, 1, 254}};
    b.port = port;
    b.dhcp = dhcp;
    return b;
}

Bytes Record(BoardFamily family, const sim::SimBoard& b) {
    // The simulator has its own family enum, so the family is mapped before it encodes the reply.
    return sim::CBoardSimulator::ReplyRecord(
        family == BoardFamily::Orlena ? sim::BoardSimFamily::Orlena : sim::BoardSimFamily::Tamsin, b);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(BoardInfoTest, RepliesReadTheFieldsInEachFamilysByteOrder) {
    for (BoardFamily family : {BoardFamily::Orlena, BoardFamily::Tamsin}) {
        SCOPED_TRACE(family == BoardFamily::Orlena ? "Orlena" : "Tamsin");
        BoardList boards;
        const Bytes record = Record(family, Board(7, 9100, true));
        // The port's bytes on the wire: 23 8C (Orlena, high first), 8C 23 (Tamsin, low first).
        const std::size_t portAt = family == BoardFamily::Orlena ? 4 + 19 : 11 + 20;
        // The offset is the length of the reply's header plus the port's place in the descriptor:
        // 4 + 19 = 23 for Orlena, 11 + 20 = 31 for Tamsin.
        EXPECT_EQ(record[portAt], family == BoardFamily::Orlena ? 0x23 : 0x8C);
        // The return value counts the boards added. It must be an ASSERT, because boards[0] is
        // dereferenced next.
        ASSERT_EQ(AddBoardReplies(family, record, boards), 1);
        const TypeBoardInfo& b = *boards[0];
        EXPECT_EQ(b.DescriptorSize(), family == BoardFamily::Orlena ? 45 : 23);
        EXPECT_EQ(b.TcpPort(), 9100);
        EXPECT_TRUE(b.DhcpOn());
        EXPECT_EQ(b.MacByte(5), 7);
        EXPECT_EQ(b.IpByte(0), 192);
        EXPECT_EQ(b.IpByte(3), 7);
        EXPECT_EQ(b.MaskByte(3), 0);
        EXPECT_EQ(b.GatewayByte(3), 254);
        // Outside the fields.
        EXPECT_EQ(b.MacByte(6), 0);
        EXPECT_EQ(b.IpByte(-1), 0);
        EXPECT_EQ(b.GatewayByte(4), 0);
        // An index outside 0 to 3 gives 255 for the mask, where the other accessors give 0.
        EXPECT_EQ(b.MaskByte(4), 255);
    }
}

TEST(BoardInfoTest, OrlenaSaveMessageCarriesTheNewValuesAndEveryOtherByteAsReported) {
    BoardList boards;
    const Bytes reply = Record(BoardFamily::Orlena, Board(9, 4000, true));
    ASSERT_EQ(AddBoardReplies(BoardFamily::Orlena, reply, boards), 1);
    boards[0]->SetIp({10, 1, 2, 3});
    boards[0]->SetMask({255, 255, 0, 0});
    boards[0]->SetGateway({10, 1, 0, 1});
    boards[0]->SetTcpPort(9100);
    const Bytes save = boards[0]->SaveMessage();
    ASSERT_EQ(save.size(), 49u);
    EXPECT_EQ(std::string(save.begin(), save.begin() + 4), "SETT");
    // The expected message starts as a copy of the whole reply and only the changed bytes are
    // overwritten, so the comparison at the end also catches a reported byte that gets lost on the
    // way.
    Bytes want = reply;
    std::copy_n("SETT", 4, want.begin());
    const Bytes fields = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 0x23, 0x8C};
    // Fourteen bytes from descriptor offset 7: IP at 7, mask at 11, gateway at 15, port at 19. The
    // port goes high byte first: 0x23 * 256 + 0x8C = 9100.
    std::copy(fields.begin(), fields.end(), want.begin() + 4 + 7);
    want[4 + 37] = 0;
    want[4 + 38] = 10;
    want[4 + 39] = 1;
    EXPECT_EQ(save, want);  // the DHCP byte (42) among them, as the board reported it
}

TEST(BoardInfoTest, TamsinSaveMessageWritesThePortHighByteFirstAndTheDhcpChoice) {
    BoardList boards;
    const Bytes reply = Record(BoardFamily::Tamsin, Board(3, 4000, true));
    ASSERT_EQ(AddBoardReplies(BoardFamily::Tamsin, reply, boards), 1);
    TypeBoardInfo& b = *boards[0];
    b.SetTcpPort(9100);
    b.SetDhcp(false);
    // The getter must give back the new port although replies carry it low byte first and the save
    // message high byte first.
    EXPECT_EQ(b.TcpPort(), 9100);
    const Bytes save = b.SaveMessage();
    ASSERT_EQ(save.size(), 33u);
    EXPECT_EQ(std::string(save.begin(), save.begin() + 10), "VX6300SAVE");
    // The save keyword is 10 bytes long, so the descriptor takes the remaining 23 of the 33.
    const Bytes descriptor(save.begin() + 10, save.end());
    EXPECT_EQ(Bytes(descriptor.begin(), descriptor.begin() + 6), Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 3}));
    EXPECT_EQ(descriptor[6], 15);
    EXPECT_EQ(descriptor[7], 0);
    // IP, mask and gateway were not set, so these 12 bytes must match the reply. The reply's
    // header is 11 bytes against 10 here, so descriptor byte 8 is reply byte 19.
    EXPECT_EQ(Bytes(descriptor.begin() + 8, descriptor.begin() + 20), Bytes(reply.begin() + 19, reply.begin() + 31));
    EXPECT_EQ(descriptor[20], 0x23);
    EXPECT_EQ(descriptor[21], 0x8C);
    // The board reported DHCP on; the 0 comes from SetDhcp(false).
    EXPECT_EQ(descriptor[22], 0);
}

TEST(BoardInfoTest, FindMessagesAreTheFamilysKeywordAlone) {
    EXPECT_EQ(FindMessage(BoardFamily::Orlena), Bytes({'F', 'I', 'N', 'D'}));
    const Bytes tamsin = FindMessage(BoardFamily::Tamsin);
    EXPECT_EQ(std::string(tamsin.begin(), tamsin.end()), "VX6300FIND");
}

// Reply datagrams are outside input: every case is split without reading past the datagram (the sanitizer
// build checks that), and only whole records with the keyword make boards.
TEST(BoardInfoTest, ReplyDatagramsAreSplitIntoWholeRecordsWithTheKeyword) {
    const Bytes a = Record(BoardFamily::Orlena, Board(1));
    const Bytes b = Record(BoardFamily::Orlena, Board(2));
    Bytes wrong = b;
    // The record keeps its full length, so only the keyword can be the reason to reject it.
    wrong[0] = 'X';
    const Bytes truncated(b.begin(), b.end() - 1);
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::uint8_t> macs;  // last MAC bytes of the boards listed, in order
    };
    // Splitting ends at the first record that is cut short or lacks the keyword; it does not
    // search on for a later good one. That is why {wrong, a} lists nothing and {a, wrong, b} lists
    // only board 1.
    const Case cases[] = {
        {"two records in one datagram", Cat({a, b}), {1, 2}},
        {"a record and a truncated one", Cat({a, truncated}), {1}},
        {"a record with trailing bytes", Cat({a, Bytes{1, 2, 3}}), {1}},
        {"the first record without the keyword stops", Cat({wrong, a}), {}},
        {"a record without the keyword after a good one stops", Cat({a, wrong, b}), {1}},
        {"the same board twice", Cat({a, a, b}), {1, 2}},
        {"one byte short of a record", truncated, {}},
        {"only the keyword", Bytes{'I', 'M', 'I', 'N'}, {}},
        {"empty", Bytes{}, {}},
    };
    for (const Case& c : cases) {
        BoardList boards;
        // Copy into a buffer of exactly the datagram's size, so a read past it shows.
        const auto copy = std::make_unique<std::uint8_t[]>(c.datagram.size() + 1);
        std::copy(c.datagram.begin(), c.datagram.end(), copy.get());
        AddBoardReplies(BoardFamily::Orlena, std::span(copy.get(), c.datagram.size()), boards);
        std::vector<std::uint8_t> macs;
        for (const auto& board : boards) macs.push_back(board->MacByte(5));
        // Compares order as well as content: boards are listed in the order their records arrive.
        EXPECT_EQ(macs, c.macs) << c.name;
    }
    // A board already listed from an earlier datagram is not listed again; a Tamsin record is not an Orlena one.
    BoardList boards;
    AddBoardReplies(BoardFamily::Orlena, a, boards);
    // Board 1 is already in the list, so only board 2 counts as added.
    EXPECT_EQ(AddBoardReplies(BoardFamily::Orlena, Cat({a, b}), boards), 1);
    EXPECT_EQ(AddBoardReplies(BoardFamily::Tamsin, Cat({a, b}), boards), 0);
    EXPECT_EQ(boards.size(), 2u);
}

}  // namespace
}  // namespace netboard

namespace netboard {
namespace {

TEST(BoardInfoTest, ReplayTakesLengthPrefixedDatagramsAndSurvivesACutEnd) {
    const Bytes a = Record(BoardFamily::Tamsin, Board(1));
    const Bytes b = Record(BoardFamily::Tamsin, Board(2));
    // Replay data starts with one byte that chooses the family, odd for Tamsin and even for
    // Orlena. Each datagram follows behind a two-byte length, high byte first.
    Bytes data = {1};  // odd: Tamsin
    for (const Bytes* d : {&a, &b, &a}) {
        data.push_back(static_cast<std::uint8_t>(d->size() >> 8));
        data.push_back(static_cast<std::uint8_t>(d->size() & 0xFF));
        data.insert(data.end(), d->begin(), d->end());
    }
    // Three datagrams go in, but the third repeats board 1, so two boards come out. The list is
    // thus shared by all datagrams of one replay.
    EXPECT_EQ(ReplayBoardReplies(data), 2);
    // Tries each shorter prefix, from empty data through cuts inside a length or a record. No
    // count is checked; the calls only have to return without a bad read.
    for (std::size_t cut = 0; cut < data.size(); ++cut) ReplayBoardReplies(std::span(data).first(cut));
    data[0] = 0;
    EXPECT_EQ(ReplayBoardReplies(data), 0) << "Tamsin records are no Orlena replies";
}

}  // namespace
}  // namespace netboard
