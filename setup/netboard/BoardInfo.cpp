// Descriptors of the Ethernet interface boards of both families and the bytes of their messages.
#include "BoardInfo.h"

#include <algorithm>
#include <cstring>

namespace netboard {
namespace {

// Orlena descriptor offsets.
constexpr int kOrlenaIp = 7;
// The address, mask and gateway take four bytes each and follow one another: 7, 11, 15, and then
// the port at 19.
constexpr int kOrlenaMask = 11;
constexpr int kOrlenaGateway = 15;
constexpr int kOrlenaPort = 19;
constexpr int kOrlenaDhcp = 42;

// Tamsin descriptor offsets.
constexpr int kTamsinIp = 8;
// Same order as above but one byte later. The port fills 20 and 21, directly before the DHCP byte
// at 22.
constexpr int kTamsinMask = 12;
constexpr int kTamsinGateway = 16;
constexpr int kTamsinPort = 20;
constexpr int kTamsinDhcp = 22;

// The index counts within the field, and one outside it yields the given value instead of a
// neighbour's byte. For the Orlena mask, index 4 gives 255 and not d[15], the first gateway byte.
template <std::size_t N>
std::uint8_t At(const std::array<std::uint8_t, N>& d, int offset, int i, int count, std::uint8_t outside) {
    return i >= 0 && i < count ? d[static_cast<std::size_t>(offset + i)] : outside;
}

// Does not check the offset: four bytes from there must lie inside the descriptor.
template <std::size_t N>
void Put(std::array<std::uint8_t, N>& d, int offset, const std::array<std::uint8_t, 4>& value) {
    std::copy(value.begin(), value.end(), d.begin() + offset);
}

// The descriptor follows the keyword directly, with no terminating zero between them.
std::vector<std::uint8_t> Message(std::string_view keyword, std::span<const std::uint8_t> descriptor) {
    std::vector<std::uint8_t> m(keyword.begin(), keyword.end());
    m.insert(m.end(), descriptor.begin(), descriptor.end());
    return m;
}

}  // namespace

// Compares through MacByte, so it does not depend on how a family stores its descriptor.
bool TypeBoardInfo::SameMac(const TypeBoardInfo& other) const {
    for (int i = 0; i < 6; ++i)
        if (MacByte(i) != other.MacByte(i)) return false;
    return true;
}

// The fixed-size span makes the length part of the type. The bytes are copied, so the board can
// outlive the datagram it came from.
TypeOrlenaBoardInfo::TypeOrlenaBoardInfo(std::span<const std::uint8_t, kDescriptorSize> descriptor) {
    std::copy(descriptor.begin(), descriptor.end(), m_descriptor.begin());
}

std::uint8_t TypeOrlenaBoardInfo::MacByte(int i) const { return At(m_descriptor, 0, i, 6, 0); }
std::uint8_t TypeOrlenaBoardInfo::GatewayByte(int i) const { return At(m_descriptor, kOrlenaGateway, i, 4, 0); }
std::uint8_t TypeOrlenaBoardInfo::IpByte(int i) const { return At(m_descriptor, kOrlenaIp, i, 4, 0); }
// The mask answers 255 for an index outside 0 to 3, where the other fields answer 0.
std::uint8_t TypeOrlenaBoardInfo::MaskByte(int i) const { return At(m_descriptor, kOrlenaMask, i, 4, 255); }
std::uint16_t TypeOrlenaBoardInfo::TcpPort() const {
    // High byte first: 0x23 0x8C gives 0x238C, which is 9100.
    return static_cast<std::uint16_t>(m_descriptor[kOrlenaPort] << 8 | m_descriptor[kOrlenaPort + 1]);
}
// Any value but 0 counts as on, while SetDhcp writes exactly 1.
bool TypeOrlenaBoardInfo::DhcpOn() const { return m_descriptor[kOrlenaDhcp] != 0; }
void TypeOrlenaBoardInfo::SetIp(const std::array<std::uint8_t, 4>& ip) { Put(m_descriptor, kOrlenaIp, ip); }
void TypeOrlenaBoardInfo::SetMask(const std::array<std::uint8_t, 4>& mask) { Put(m_descriptor, kOrlenaMask, mask); }
void TypeOrlenaBoardInfo::SetGateway(const std::array<std::uint8_t, 4>& gateway) {
    Put(m_descriptor, kOrlenaGateway, gateway);
}
void TypeOrlenaBoardInfo::SetTcpPort(std::uint16_t port) {
    m_descriptor[kOrlenaPort] = static_cast<std::uint8_t>(port >> 8);
    m_descriptor[kOrlenaPort + 1] = static_cast<std::uint8_t>(port & 0xFF);
}
void TypeOrlenaBoardInfo::SetDhcp(bool on) { m_descriptor[kOrlenaDhcp] = on ? 1 : 0; }

std::vector<std::uint8_t> TypeOrlenaBoardInfo::SaveMessage() const {
    // The fixed bytes go into a copy, so building a message leaves the board's own descriptor as
    // it was.
    std::array<std::uint8_t, kDescriptorSize> d = m_descriptor;
    d[37] = 0;
    d[38] = 10;
    d[39] = 1;
    return Message(kSaveKeyword, d);
}

std::unique_ptr<TypeBoardInfo> TypeOrlenaBoardInfo::Clone() const {
    return std::make_unique<TypeOrlenaBoardInfo>(*this);
}

// The port is read low byte first and kept in m_port, apart from the descriptor, because
// SaveMessage writes it in the other order. 0x8C 0x23 in a reply gives 9100.
TypeTamsinBoardInfo::TypeTamsinBoardInfo(std::span<const std::uint8_t, kDescriptorSize> descriptor)
    : m_port(static_cast<std::uint16_t>(descriptor[kTamsinPort] | descriptor[kTamsinPort + 1] << 8)) {
    std::copy(descriptor.begin(), descriptor.end(), m_descriptor.begin());
}

std::uint8_t TypeTamsinBoardInfo::MacByte(int i) const { return At(m_descriptor, 0, i, 6, 0); }
std::uint8_t TypeTamsinBoardInfo::GatewayByte(int i) const { return At(m_descriptor, kTamsinGateway, i, 4, 0); }
std::uint8_t TypeTamsinBoardInfo::IpByte(int i) const { return At(m_descriptor, kTamsinIp, i, 4, 0); }
std::uint8_t TypeTamsinBoardInfo::MaskByte(int i) const { return At(m_descriptor, kTamsinMask, i, 4, 255); }
bool TypeTamsinBoardInfo::DhcpOn() const { return m_descriptor[kTamsinDhcp] != 0; }
void TypeTamsinBoardInfo::SetIp(const std::array<std::uint8_t, 4>& ip) { Put(m_descriptor, kTamsinIp, ip); }
void TypeTamsinBoardInfo::SetMask(const std::array<std::uint8_t, 4>& mask) { Put(m_descriptor, kTamsinMask, mask); }
void TypeTamsinBoardInfo::SetGateway(const std::array<std::uint8_t, 4>& gateway) {
    Put(m_descriptor, kTamsinGateway, gateway);
}
void TypeTamsinBoardInfo::SetDhcp(bool on) { m_descriptor[kTamsinDhcp] = on ? 1 : 0; }

std::vector<std::uint8_t> TypeTamsinBoardInfo::SaveMessage() const {
    std::array<std::uint8_t, kDescriptorSize> d = m_descriptor;
    // Bytes 6 and 7 lie between the hardware address and the IP address; the message carries fixed
    // values there whatever the reply held.
    d[6] = 15;
    d[7] = 0;
    // High byte first, from m_port: 9100 goes out as 0x23 0x8C. The port bytes in m_descriptor
    // still have the order of the reply and are replaced here.
    d[kTamsinPort] = static_cast<std::uint8_t>(m_port >> 8);
    d[kTamsinPort + 1] = static_cast<std::uint8_t>(m_port & 0xFF);
    return Message(kSaveKeyword, d);
}

// The copy has its own descriptor and port, so editing it leaves the original alone.
std::unique_ptr<TypeBoardInfo> TypeTamsinBoardInfo::Clone() const {
    return std::make_unique<TypeTamsinBoardInfo>(*this);
}

std::vector<std::uint8_t> FindMessage(BoardFamily family) {
    const std::string_view text =
        family == BoardFamily::Orlena ? TypeOrlenaBoardInfo::kFind : TypeTamsinBoardInfo::kFind;
    return {text.begin(), text.end()};
}

int ReplySize(BoardFamily family) {
    return family == BoardFamily::Orlena ? TypeOrlenaBoardInfo::kReplySize : TypeTamsinBoardInfo::kReplySize;
}

// Adds the boards of one datagram that are not yet in the list and answers how many were new. A
// datagram may hold several records in a row.
int AddBoardReplies(BoardFamily family, std::span<const std::uint8_t> datagram, BoardList& boards) {
    const std::string_view keyword =
        family == BoardFamily::Orlena ? TypeOrlenaBoardInfo::kReplyKeyword : TypeTamsinBoardInfo::kReplyKeyword;
    const std::size_t record = static_cast<std::size_t>(ReplySize(family));
    int added = 0;
    // pos grows only after a whole record was found, so the subtraction cannot wrap below zero. A
    // rest shorter than a record is ignored.
    for (std::size_t pos = 0; datagram.size() - pos >= record; pos += record) {
        const auto bytes = datagram.subspan(pos, record);
        // The first record with another keyword ends the datagram; boards added from records
        // before it stay.
        if (std::memcmp(bytes.data(), keyword.data(), keyword.size()) != 0) break;
        // A record must be at least as long as the keyword and the descriptor together, or taking
        // the first kDescriptorSize bytes would be out of range.
        const auto descriptor = bytes.subspan(keyword.size());
        std::unique_ptr<TypeBoardInfo> board;
        if (family == BoardFamily::Orlena)
            board = std::make_unique<TypeOrlenaBoardInfo>(
                descriptor.first<TypeOrlenaBoardInfo::kDescriptorSize>());
        else
            board = std::make_unique<TypeTamsinBoardInfo>(
                descriptor.first<TypeTamsinBoardInfo::kDescriptorSize>());
        const bool listed = std::any_of(boards.begin(), boards.end(),
                                        [&](const auto& b) { return b->SameMac(*board); });
        // The first answer of a board wins: a later one with the same hardware address does not
        // update its entry.
        if (listed) continue;
        boards.push_back(std::move(board));
        ++added;
    }
    return added;
}

// Parses a recorded byte block: the lowest bit of the first byte picks the family, then come
// chunks of a two-byte length, high byte first, and that many datagram bytes. Answers the number
// of different boards.
int ReplayBoardReplies(std::span<const std::uint8_t> data) {
    if (data.empty()) return 0;
    const BoardFamily family = (data[0] & 1) == 0 ? BoardFamily::Orlena : BoardFamily::Tamsin;
    BoardList boards;
    for (std::size_t pos = 1; pos < data.size();) {
        std::size_t size = data[pos] << 8;
        if (pos + 1 < data.size()) size |= data[pos + 1];
        // A lone length byte at the end would put pos past the data; the limit leaves an empty
        // chunk there.
        pos = std::min(pos + 2, data.size());
        // A length beyond the data is cut to what is left: in 00 00 03 AA BB the chunk asks for 3
        // bytes and gets 2.
        size = std::min(size, data.size() - pos);
        // One list serves all chunks, so a board repeated in a later chunk is counted once.
        AddBoardReplies(family, data.subspan(pos, size), boards);
        pos += size;
    }
    // The sum itself is not used; adding it up reads the fields of each parsed board and builds
    // its save message.
    unsigned sink = 0;
    for (const auto& b : boards) {
        for (int i = 0; i < 6; ++i) sink += b->MacByte(i);
        for (int i = 0; i < 4; ++i) sink += b->IpByte(i) + b->MaskByte(i) + b->GatewayByte(i);
        sink += b->TcpPort() + (b->DhcpOn() ? 1u : 0u) + b->SaveMessage().size();
    }
    static_cast<void>(sink);
    return static_cast<int>(boards.size());
}

}  // namespace netboard
