// Addresses and ports of the board protocol from the configuration store.
#include "NetBoardSettings.h"

#include <charconv>
#include <optional>

#include "platform/Registry.h"
#include "platform/Socket.h"

namespace netboard {
namespace {

// Reads the board protocol's network settings from one registry key and lays them over the
// defaults of NetBoardSettings. Each value goes through Narrow, which turns UTF-16 into ASCII, and
// then through a check for its kind, so an absent or malformed value leaves its default in place.
// The waits are not read here and keep their defaults.
std::optional<std::string> Narrow(const std::optional<std::u16string>& text) {
    if (!text) return std::nullopt;
    std::string out;
    for (char16_t c : *text) {
        if (c > 0x7F) return std::nullopt;  // addresses and numbers are ASCII
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The whole text must be one decimal number up to 65535: "1460" gives 1460, while "", " 1460",
// "1460x" and "70000" give nullopt.
std::optional<std::uint16_t> Port(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

NetBoardSettings LoadNetBoardSettings() {
    NetBoardSettings s;
    platform::RegistryKey key;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarnwick\\OPOS Printer Setup\\Network Boards") !=
        platform::ERROR_SUCCESS)
        return s;
    if (auto d = Narrow(key.QueryString(u"Destination")); d && platform::Ipv4Address::Parse(*d)) s.destination = *d;
    if (auto p = Port(Narrow(key.QueryString(u"BoardPort")))) s.boardPort = *p;
    if (auto p = Port(Narrow(key.QueryString(u"SourcePort")))) s.sourcePort = *p;
    if (auto list = Narrow(key.QueryString(u"LocalAddresses"))) {
        std::vector<std::string> addresses;
        bool ok = true;
        std::size_t start = 0;
        while (start <= list->size() && !list->empty()) {
            std::size_t comma = list->find(',', start);
            if (comma == std::string::npos) comma = list->size();
            std::string item = list->substr(start, comma - start);
            while (!item.empty() && item.front() == ' ') item.erase(item.begin());
            while (!item.empty() && item.back() == ' ') item.pop_back();
            // One bad item rejects the whole list, so a partly valid list is never used.
            if (!platform::Ipv4Address::Parse(item)) ok = false;
            addresses.push_back(item);
            start = comma + 1;
        }
        if (ok) s.localAddresses = std::move(addresses);
    }
    return s;
}

}  // namespace netboard
