// A simulated network board set of either family on a UDP port.
#include "BoardSimulator.h"

#include <chrono>
#include <cstring>
#include <string_view>

namespace sim {
namespace {

// Plays a group of network boards that share one UDP socket. Start binds the socket and spawns a
// thread; there Run receives each datagram and passes it to Handle, which counts a find and calls
// Answer, or writes a save into the matching board. Answer builds its datagrams with ReplyRecord
// and sends them. The board list, the modes and the find counter are shared with calling threads
// under m_mutex, while the socket belongs to the thread until Stop has joined it.
constexpr std::string_view kOrlenaFind = "FIND";
constexpr std::string_view kOrlenaReply = "IMIN";
constexpr std::string_view kOrlenaSave = "SETT";
constexpr std::string_view kTamsinFind = "VX6300FIND";
constexpr std::string_view kTamsinReply = "VX6300FOUND";
constexpr std::string_view kTamsinSave = "VX6300SAVE";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view keyword) {
    return bytes.size() >= keyword.size() && std::memcmp(bytes.data(), keyword.data(), keyword.size()) == 0;
}

void PutAddress(std::vector<std::uint8_t>& out, const platform::Ipv4Address& a) {
    out.insert(out.end(), a.bytes.begin(), a.bytes.end());
}

// Does no bounds check: the caller must have made sure that offset + 4 lies within m, as Handle
// does by its exact size test.
platform::Ipv4Address GetAddress(const std::vector<std::uint8_t>& m, std::size_t offset) {
    platform::Ipv4Address a;
    std::memcpy(a.bytes.data(), m.data() + offset, 4);
    return a;
}

}  // namespace

// Byte i has its digits at i * 3 and i * 3 + 1, and its separator just before them. On false, mac
// may already hold the bytes parsed before the bad character.
bool ParseMac(const std::string& text, std::array<std::uint8_t, 6>& mac) {
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0 && text[i * 3 - 1] != ':' && text[i * 3 - 1] != '-') return false;
        unsigned v = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = text[i * 3 + k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        mac[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// The offsets noted below count from the end of the keyword, the same base as d in Handle, so both
// must change together. Orlena gives 4 + 45 = 49 bytes, Tamsin 11 + 23 = 34.
std::vector<std::uint8_t> CBoardSimulator::ReplyRecord(BoardSimFamily family, const SimBoard& b) {
    std::vector<std::uint8_t> r;
    if (family == BoardSimFamily::Orlena) {
        r.assign(kOrlenaReply.begin(), kOrlenaReply.end());
        r.insert(r.end(), b.mac.begin(), b.mac.end());       // 0..5
        r.push_back(static_cast<std::uint8_t>(0x60 ^ b.mac[5]));  // 6
        PutAddress(r, b.ip);                                  // 7..10
        PutAddress(r, b.mask);                                // 11..14
        PutAddress(r, b.gateway);                             // 15..18
        r.push_back(static_cast<std::uint8_t>(b.port >> 8));  // 19..20, high byte first
        r.push_back(static_cast<std::uint8_t>(b.port & 0xFF));
        // The cast keeps the low eight bits: with a last hardware byte of 0xFF, i = 21 gives 128 +
        // 21 + 255 = 404, stored as 404 - 256 = 148.
        for (int i = 21; i < 42; ++i) r.push_back(static_cast<std::uint8_t>(0x80 + i + b.mac[5]));  // 21..41
        r.push_back(b.dhcp ? 1 : 0);                          // 42
        r.push_back(0xC3);                                    // 43
        r.push_back(b.mac[4]);                                // 44
    } else {
        r.assign(kTamsinReply.begin(), kTamsinReply.end());
        r.insert(r.end(), b.mac.begin(), b.mac.end());       // 0..5
        r.push_back(0x0F);                                    // 6
        r.push_back(0x00);                                    // 7
        PutAddress(r, b.ip);                                  // 8..11
        PutAddress(r, b.mask);                                // 12..15
        PutAddress(r, b.gateway);                             // 16..19
        // Port 9100 is 0x238C, so 0x8C goes out before 0x23; the Orlena branch sends 0x23 first.
        r.push_back(static_cast<std::uint8_t>(b.port & 0xFF));  // 20..21, low byte first in replies
        r.push_back(static_cast<std::uint8_t>(b.port >> 8));
        r.push_back(b.dhcp ? 1 : 0);                          // 22
    }
    return r;
}

CBoardSimulator::CBoardSimulator(BoardSimFamily family, platform::Ipv4Address listen, std::uint16_t port)
    : m_family(family), m_listen(listen), m_requestedPort(port) {}

CBoardSimulator::~CBoardSimulator() { Stop(); }

void CBoardSimulator::AddBoard(const SimBoard& board) {
    std::lock_guard lock(m_mutex);
    m_boards.push_back(Entry{board, 0});
}

void CBoardSimulator::SetReplyMode(ReplyMode mode, int lateMilliseconds) {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    m_late = lateMilliseconds;
}

void CBoardSimulator::SetPacked(bool packed) {
    std::lock_guard lock(m_mutex);
    m_packed = packed;
}

void CBoardSimulator::SetAnswerByBroadcast(bool on) {
    std::lock_guard lock(m_mutex);
    m_broadcastAnswers = on;
}

void CBoardSimulator::SetRestartDelay(int milliseconds) {
    std::lock_guard lock(m_mutex);
    m_restartDelay = milliseconds;
}

bool CBoardSimulator::Start() {
    // A second call while the thread runs changes nothing; assigning to a joinable std::thread
    // would end the program.
    if (m_thread.joinable()) return true;
    m_socket = platform::CreatePosixUdpSocket();
    if (!m_socket->Create(m_listen, m_requestedPort)) return false;
    m_socket->SetBroadcast(true);
    // Read back from the socket, since a requested port of 0 leaves the choice to the system.
    m_port = m_socket->LocalPort();
    // Cleared before the thread exists, or a start after Stop would leave Run's loop at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Joins before closing, so Run cannot be using the socket when it goes. The join waits for an
// answer in progress, including its late delay. A repeated call finds nothing to join.
void CBoardSimulator::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_socket) m_socket->Close();
}

std::vector<SimBoard> CBoardSimulator::Boards() const {
    std::lock_guard lock(m_mutex);
    std::vector<SimBoard> out;
    for (const Entry& e : m_boards) out.push_back(e.board);
    return out;
}

std::vector<std::vector<std::uint8_t>> CBoardSimulator::SaveMessages() const {
    std::lock_guard lock(m_mutex);
    return m_saves;
}

int CBoardSimulator::FindCount() const {
    std::lock_guard lock(m_mutex);
    return m_finds;
}

void CBoardSimulator::Run() {
    std::vector<std::uint8_t> buffer(65536);
    while (!m_stop) {
        platform::Ipv4Address from;
        std::uint16_t fromPort = 0;
        const int n = m_socket->ReceiveFrom(buffer, from, fromPort);
        // The pause keeps the loop from spinning. A length of 0 is no error: it reaches Handle as
        // an empty message, which matches neither keyword.
        if (n < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        Handle(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), from, fromPort);
    }
}

void CBoardSimulator::Handle(const std::vector<std::uint8_t>& m, const platform::Ipv4Address& from,
                             std::uint16_t port) {
    const bool orlena = m_family == BoardSimFamily::Orlena;
    const std::string_view find = orlena ? kOrlenaFind : kTamsinFind;
    const std::string_view save = orlena ? kOrlenaSave : kTamsinSave;
    // Keyword plus descriptor: 4 + 45 for Orlena, 10 + 23 for Tamsin. The exact match also keeps
    // every m[d + n] below within the message.
    const std::size_t saveSize = orlena ? 49 : 33;
    if (m.size() == find.size() && StartsWith(m, find)) {
        {
            // This lock must end before Answer, which takes the same non-recursive mutex itself.
            // The find counts even if no board will reply.
            std::lock_guard lock(m_mutex);
            ++m_finds;
        }
        Answer(from, port);
        return;
    }
    if (m.size() != saveSize || !StartsWith(m, save)) return;
    const std::size_t d = save.size();  // descriptor offset in the message
    std::lock_guard lock(m_mutex);
    // The loop goes on after a match, so entries with the same hardware address all take the
    // settings. A save is never answered.
    for (Entry& e : m_boards) {
        if (std::memcmp(e.board.mac.data(), m.data() + d, 6) != 0) continue;
        m_saves.push_back(m);
        if (orlena) {
            e.board.ip = GetAddress(m, d + 7);
            e.board.mask = GetAddress(m, d + 11);
            e.board.gateway = GetAddress(m, d + 15);
            e.board.port = static_cast<std::uint16_t>(m[d + 19] << 8 | m[d + 20]);
            e.board.dhcp = m[d + 42] != 0;
        } else {
            e.board.ip = GetAddress(m, d + 8);
            e.board.mask = GetAddress(m, d + 12);
            e.board.gateway = GetAddress(m, d + 16);
            e.board.port = static_cast<std::uint16_t>(m[d + 20] << 8 | m[d + 21]);  // high byte first in saves
            e.board.dhcp = m[d + 22] != 0;
        }
        // From here Answer skips the board until the delay is over; a further save in that time is
        // still taken and starts the delay anew.
        e.silentUntil = NowMs() + m_restartDelay;
    }
}

void CBoardSimulator::Answer(const platform::Ipv4Address& to, std::uint16_t port) {
    std::vector<std::vector<std::uint8_t>> datagrams;
    ReplyMode mode;
    int late;
    platform::Ipv4Address destination = to;
    {
        // Settings and records are copied under the lock and sent after it, so a late delay holds
        // up no caller of the setters. A mode changed meanwhile counts from the next find.
        std::lock_guard lock(m_mutex);
        mode = m_mode;
        late = m_late;
        if (m_broadcastAnswers) destination = platform::Ipv4Address{{255, 255, 255, 255}};
        const std::int64_t now = NowMs();
        std::vector<std::uint8_t> packed;
        for (const Entry& e : m_boards) {
            if (e.silentUntil > now) continue;
            auto record = ReplyRecord(m_family, e.board);
            if (m_packed) packed.insert(packed.end(), record.begin(), record.end());
            else datagrams.push_back(std::move(record));
        }
        if (!packed.empty()) datagrams.push_back(std::move(packed));
    }
    if (mode == ReplyMode::Silent) return;
    if (mode == ReplyMode::Late) std::this_thread::sleep_for(std::chrono::milliseconds(late));
    // With no board answering there is nothing to spoil, and front() needs an element. When
    // packed, front() holds all the records and only the last one is cut short.
    if (mode == ReplyMode::Garbage && !datagrams.empty()) {
        std::vector<std::vector<std::uint8_t>> garbage;
        auto wrong = datagrams.front();
        wrong[0] ^= 0x20;  // keyword in the other case
        garbage.push_back(wrong);
        garbage.push_back({'I', 'M', 'I', 'N', 'V', 'X'});                       // short
        garbage.push_back({});                                                  // empty
        auto truncated = datagrams.front();
        truncated.pop_back();
        garbage.push_back(truncated);                                           // one byte short of a record
        datagrams.insert(datagrams.begin(), garbage.begin(), garbage.end());
    }
    for (const auto& datagram : datagrams) {
        m_socket->SendTo(datagram, destination, port);
        if (mode == ReplyMode::Twice) m_socket->SendTo(datagram, destination, port);
    }
}

}  // namespace sim
