// Fuzz target: the replies of network boards to a find message, as the setup program's Ethernet dialog
// collects them. Input (as netboard::ReplayBoardReplies takes it): one byte choosing the family (even:
// Orlena, odd: Tamsin), then datagrams, each a two-byte length (high byte first) and its bytes, the last one
// cut where the input ends.
// Checks, besides memory safety: the list holds exactly the boards of the leading keyword records of each
// datagram, each hardware address once, in the order first seen, each with the descriptor it sent; the
// settings a dialog changes read back as set and go into the save message, whose other bytes are the
// family's fixed bytes or the board's own; a copy of a board makes the same save message.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "BoardInfo.h"

namespace {

using netboard::BoardFamily;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "board_reply: %s\n", what);
        std::abort();
    }
}

std::vector<std::uint8_t> DescriptorOf(const netboard::TypeBoardInfo& board) {
    if (board.Family() == BoardFamily::Orlena) {
        const auto& d = static_cast<const netboard::TypeOrlenaBoardInfo&>(board).Descriptor();
        return {d.begin(), d.end()};
    }
    const auto& d = static_cast<const netboard::TypeTamsinBoardInfo&>(board).Descriptor();
    return {d.begin(), d.end()};
}

/// The descriptors a datagram must add to a list already holding `seen` (hardware addresses).
std::vector<std::vector<std::uint8_t>> ExpectedBoards(BoardFamily family, std::span<const std::uint8_t> datagram,
                                                      std::vector<std::array<std::uint8_t, 6>>& seen) {
    const std::string_view keyword = family == BoardFamily::Orlena ? netboard::TypeOrlenaBoardInfo::kReplyKeyword
                                                                   : netboard::TypeTamsinBoardInfo::kReplyKeyword;
    const std::size_t record = static_cast<std::size_t>(netboard::ReplySize(family));
    std::vector<std::vector<std::uint8_t>> boards;
    for (std::size_t pos = 0; pos + record <= datagram.size(); pos += record) {
        if (std::memcmp(datagram.data() + pos, keyword.data(), keyword.size()) != 0) break;
        const std::uint8_t* descriptor = datagram.data() + pos + keyword.size();
        std::array<std::uint8_t, 6> mac{};
        std::copy(descriptor, descriptor + 6, mac.begin());
        if (std::find(seen.begin(), seen.end(), mac) != seen.end()) continue;
        seen.push_back(mac);
        boards.emplace_back(descriptor, datagram.data() + pos + record);
    }
    return boards;
}

void CheckSettings(const netboard::TypeBoardInfo& original, std::uint8_t seed) {
    const std::unique_ptr<netboard::TypeBoardInfo> board = original.Clone();
    Check(board->SaveMessage() == original.SaveMessage(), "a copy makes another save message");
    const std::array<std::uint8_t, 4> ip{10, seed, 0, 7};
    const std::array<std::uint8_t, 4> mask{255, 255, seed, 0};
    const std::array<std::uint8_t, 4> gateway{seed, 0, 0, 1};
    const std::uint16_t port = static_cast<std::uint16_t>(0x2300 | seed);
    board->SetIp(ip);
    board->SetMask(mask);
    board->SetGateway(gateway);
    board->SetTcpPort(port);
    board->SetDhcp((seed & 1) != 0);
    for (int i = 0; i < 4; ++i) {
        Check(board->IpByte(i) == ip[i] && board->MaskByte(i) == mask[i] && board->GatewayByte(i) == gateway[i],
              "an address does not read back as set");
    }
    Check(board->IpByte(4) == 0 && board->MaskByte(-1) == 255 && board->GatewayByte(4) == 0 &&
              board->MacByte(6) == 0,
          "a byte outside a field is not the neutral value");
    Check(board->TcpPort() == port && board->DhcpOn() == ((seed & 1) != 0), "port or DHCP does not read back");
    Check(board->SameMac(original), "setting the addresses changed the hardware address");

    const std::vector<std::uint8_t> message = board->SaveMessage();
    const std::string_view keyword = board->Family() == BoardFamily::Orlena
                                         ? netboard::TypeOrlenaBoardInfo::kSaveKeyword
                                         : netboard::TypeTamsinBoardInfo::kSaveKeyword;
    Check(message.size() == keyword.size() + static_cast<std::size_t>(board->DescriptorSize()) &&
              std::equal(keyword.begin(), keyword.end(), message.begin()),
          "save message of the wrong size or keyword");
    const std::size_t ipAt = keyword.size() + (board->Family() == BoardFamily::Orlena ? 7 : 8);
    const std::size_t portAt = keyword.size() + (board->Family() == BoardFamily::Orlena ? 19 : 20);
    Check(std::equal(ip.begin(), ip.end(), message.begin() + static_cast<std::ptrdiff_t>(ipAt)) &&
              std::equal(mask.begin(), mask.end(), message.begin() + static_cast<std::ptrdiff_t>(ipAt + 4)) &&
              std::equal(gateway.begin(), gateway.end(), message.begin() + static_cast<std::ptrdiff_t>(ipAt + 8)),
          "the save message does not carry the addresses");
    Check(message[portAt] == (port >> 8) && message[portAt + 1] == (port & 0xFF),
          "the save message does not carry the port high byte first");
    Check(std::equal(message.begin() + static_cast<std::ptrdiff_t>(keyword.size()),
                     message.begin() + static_cast<std::ptrdiff_t>(keyword.size() + 6),
                     DescriptorOf(original).begin()),
          "the save message does not name the board's hardware address");
    // Every other byte is the board's own, except the family's fixed bytes (Orlena 37..39, Tamsin 6 and 7)
    // and the DHCP flag.
    const std::vector<std::uint8_t> own = DescriptorOf(original);
    const bool orlena = board->Family() == BoardFamily::Orlena;
    const std::size_t fieldsStart = ipAt - keyword.size();
    for (std::size_t i = 0; i < own.size(); ++i) {
        const bool set = (i >= fieldsStart && i < fieldsStart + 12) || i == portAt - keyword.size() ||
                         i == portAt - keyword.size() + 1;
        const bool fixed = orlena ? (i >= 37 && i <= 39) || i == 42 : i == 6 || i == 7 || i == 22;
        if (!set && !fixed) Check(message[keyword.size() + i] == own[i], "the save message lost a byte of the board");
    }
    Check(orlena ? message[keyword.size() + 37] == 0 && message[keyword.size() + 38] == 10 &&
                       message[keyword.size() + 39] == 1
                 : message[keyword.size() + 6] == 15 && message[keyword.size() + 7] == 0,
          "the save message lacks the family's fixed bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const BoardFamily family = (data[0] & 1) == 0 ? BoardFamily::Orlena : BoardFamily::Tamsin;

    netboard::BoardList boards;
    std::vector<std::array<std::uint8_t, 6>> seen;
    std::vector<std::vector<std::uint8_t>> expected;
    for (std::size_t pos = 1; pos < size;) {
        std::size_t length = static_cast<std::size_t>(data[pos]) << 8;
        if (pos + 1 < size) length |= data[pos + 1];
        pos = std::min(pos + 2, size);
        length = std::min(length, size - pos);
        const auto datagram = input.subspan(pos, length);
        // The datagram as a receive buffer holds it: nothing readable beyond its end.
        const std::vector<std::uint8_t> copy(datagram.begin(), datagram.end());
        const auto more = ExpectedBoards(family, copy, seen);
        const int added = netboard::AddBoardReplies(family, copy, boards);
        Check(added == static_cast<int>(more.size()), "boards added do not match the datagram's records");
        expected.insert(expected.end(), more.begin(), more.end());
        pos += length;
    }
    Check(boards.size() == expected.size(), "list size");
    for (std::size_t i = 0; i < boards.size(); ++i) {
        Check(boards[i]->Family() == family, "a board of the other family");
        Check(DescriptorOf(*boards[i]) == expected[i], "a board does not hold the descriptor it sent");
        for (std::size_t j = 0; j < i; ++j) Check(!boards[i]->SameMac(*boards[j]), "a hardware address twice");
        CheckSettings(*boards[i], static_cast<std::uint8_t>(i));
    }
    Check(netboard::ReplayBoardReplies(input) == static_cast<int>(boards.size()),
          "the replay hook lists another number of boards");
    return 0;
}
