// Discovery and configuration of network boards.
#include "BoardFinder.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "platform/Socket.h"

namespace netboard {

// Finds network boards by sending a message from one local address after another, and sends
// changed settings the same way. CountAdapters and the settings give the number of passes,
// LocalAddressesFor gives the addresses, and each pass binds a new socket by its pass number.
// FindBoards gathers the answers of all passes in one list, where AddBoardReplies drops repeats.
// The waits run the caller's pump and can be ended by its stop function.
int CountAdapters() {
    const auto adapters = platform::GetNetworkInterfaces()->Adapters();
    if (!adapters) return 0;
    std::set<std::string> keys;
    for (const platform::NetworkAdapter& a : *adapters) {
        std::string key;
        char part[8];
        for (int i = 0; i < 6; ++i) {
            // Each part is two hex digits, one separator and the closing zero, 4 of the 8 bytes.
            std::snprintf(part, sizeof part, i < 5 ? "%.2X-" : "%.2X\n", a.mac[static_cast<std::size_t>(i)]);
            key += part;
        }
        // The line breaks keep neighbouring fields apart, so that different adapters cannot join
        // into the same key.
        key += a.address + "\n" + a.mask + "\n" + a.gateway;
        keys.insert(std::move(key));
    }
    return static_cast<int>(keys.size());
}

std::vector<platform::Ipv4Address> LocalAddressesFor(const NetBoardSettings& settings) {
    std::vector<platform::Ipv4Address> result;
    // A list in the settings replaces the machine's own addresses entirely; entries that do not
    // parse are left out.
    if (!settings.localAddresses.empty()) {
        for (const std::string& text : settings.localAddresses)
            if (auto a = platform::Ipv4Address::Parse(text)) result.push_back(*a);
        return result;
    }
    if (auto list = platform::GetNetworkInterfaces()->LocalAddresses()) result = std::move(*list);
    return result;
}

int PassCount(const NetBoardSettings& settings) {
    if (!settings.localAddresses.empty()) return static_cast<int>(settings.localAddresses.size());
    // Without a readable adapter there is still one pass.
    return std::max(CountAdapters(), 1);
}

BoardList FindBoards(BoardFamily family, const NetBoardSettings& settings, const PumpFunction& pump,
                     const StopFunction& stop) {
    using Clock = std::chrono::steady_clock;
    BoardList result;
    const std::vector<std::uint8_t> find = FindMessage(family);
    const int replySize = ReplySize(family);
    const std::vector<platform::Ipv4Address> addresses = LocalAddressesFor(settings);
    const int passes = PassCount(settings);
    for (int pass = 0; pass < passes && !(stop && stop()); ++pass) {
        InputSocket socket;
        // An address that cannot be bound costs only its own pass; the same goes for a failed send
        // below.
        if (!socket.BindToLocalAddress(settings.sourcePort, pass, addresses)) continue;
        if (socket.SendTo(find, settings.destination, settings.boardPort, settings.reconnectWait,
                          settings.writableLimit, pump) < 0)
            continue;
        const auto end = Clock::now() + std::chrono::milliseconds(settings.passLimit);
        // Counts empty polls and failed reads in a row: 5 down to 0 gives six of them, and -1 ends
        // the pass. Received data sets it back to 5, so a talking network is held only by the time
        // limit.
        int tries = 5;
        while (Clock::now() < end && tries >= 0) {
            const int n = socket.PendingBytes();
            if (n < 0) break;
            if (n == 0) {
                // Nothing pending, or an empty datagram at the head of the queue, where it would hide the
                // replies behind it: take whatever waits now.
                std::vector<std::uint8_t> buffer(static_cast<std::size_t>(platform::kSocketReceiveBuffer));
                const int got = socket.ReceiveNow(buffer);
                // An empty datagram was taken off the queue. It costs no try, as a reply may be
                // waiting right behind it.
                if (got == 0) continue;
                if (got > 0) {
                    tries = 5;
                    AddBoardReplies(family, std::span(buffer).first(static_cast<std::size_t>(got)), result);
                    continue;
                }
                // A stopped wait leaves the pass, and the outer loop then ends on its own check of
                // stop.
                if (!WaitPumping(settings.emptyPollWait, pump, stop)) break;
                --tries;
            } else if (n < replySize) {
                // Shorter than a record: ignored, and taken off the queue, where it would hide the replies
                // queued behind it.
                std::uint8_t ignored[1];
                // One byte is enough: reading a datagram into a short buffer discards the rest of
                // it. The result does not matter for the same reason.
                socket.ReceiveNow(ignored);
                if (family == BoardFamily::Orlena) WaitPumping(settings.orlenaShortWait, pump);
            } else {
                std::vector<std::uint8_t> buffer(static_cast<std::size_t>(n));
                const int got = socket.Receive(buffer);
                if (got <= 0) {
                    WaitPumping(settings.failedReadWait, pump);
                    --tries;
                } else {
                    tries = 5;
                    // Only the bytes received are parsed, not the whole buffer.
                    AddBoardReplies(family, std::span(buffer).first(static_cast<std::size_t>(got)), result);
                }
            }
        }
        socket.Close();
    }
    return result;
}

void SendBoardSettings(const TypeBoardInfo& board, const NetBoardSettings& settings, const PumpFunction& pump,
                       const StopFunction& stop) {
    // Built once, as each pass sends the same bytes.
    const std::vector<std::uint8_t> message = board.SaveMessage();
    const std::vector<platform::Ipv4Address> addresses = LocalAddressesFor(settings);
    const int passes = PassCount(settings);
    for (int pass = 0; pass < passes; ++pass) {
        AbstractSocket socket;
        if (!socket.BindToLocalAddress(settings.sourcePort, pass, addresses)) continue;
        socket.SendTo(message, settings.destination, settings.boardPort, settings.reconnectWait,
                      settings.writableLimit, pump);
        for (int i = 0; i < settings.sendPassWaits; ++i)
            if (!WaitPumping(settings.sendPassWait, pump, stop)) return;
        socket.Close();
    }
    // The wait is cut into short pieces so that stop is noticed between them.
    for (int i = 0; i < settings.restartWaits; ++i)
        if (!WaitPumping(settings.restartWait, pump, stop)) return;
}

}  // namespace netboard
