// Reading and checking a virtual serial port's configuration record.
#include "tools/portd/PortTarget.h"

#include <arpa/inet.h>

#include <array>

#include "common/ports/PortsManager.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace portd {
namespace {

// Turns a port's binary configuration record into a PortTarget, or into a log reason why it is
// refused. ReadPortTarget finds the record in the registry store by port name and hands its bytes
// to ParseRecord, which checks the length, then the connection type and the fields that belong to
// it. A result carries a target or a reason, not both, because the target is assigned after the
// last check. Describe turns an accepted target into a log line.
constexpr std::size_t kUsbTextOffset = 16;

std::u16string TextAt(const std::uint8_t* bytes, std::size_t offset, std::size_t end) {
    std::u16string text;
    // Stops at a NUL or at the end of the field, so a full field needs no terminator. Testing at +
    // 1 keeps the high byte inside the field: from 8 to 520 at most 256 units are read.
    for (std::size_t at = offset; at + 1 < end; at += 2) {
        const auto c = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
        if (c == u'\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

bool IsIpAddress(const std::string& text) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are
    // dropped; just the outcome counts. inet_pton looks up no names, so a host name is refused.
    std::array<unsigned char, 16> buffer{};
    return ::inet_pton(AF_INET, text.c_str(), buffer.data()) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), buffer.data()) == 1;
}

// n of "LPTn" (letter case ignored, an ending ':' allowed, n in 1..255); 0 otherwise.
unsigned ParallelIndex(std::u16string_view name) {
    if (name.ends_with(u':')) {
        name.remove_suffix(1);
    }
    // Three letters and one to three digits, which also keeps index at 999 or less. "LPT12:" has
    // lost its colon by now and counts as five.
    if (name.size() < 4 || name.size() > 6) {
        return 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const char16_t c = name[i] >= u'a' && name[i] <= u'z' ? static_cast<char16_t>(name[i] - u'a' + u'A') : name[i];
        if (c != u"LPT"[i]) {
            return 0;
        }
    }
    unsigned index = 0;
    for (const char16_t c : name.substr(3)) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        index = index * 10 + static_cast<unsigned>(c - u'0');
    }
    // LPT0 and LPT256 become 0, which ParseRecord refuses; LPT007 gives 7.
    return index >= 1 && index <= 255 ? index : 0;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + platform::Utf16ToUtf8(text) + "\"";
}

}  // namespace

ReadResult ParseRecord(const std::uint8_t* bytes, std::size_t size) {
    ReadResult result;
    // The fixed offsets below reach byte 521, so no byte is read until the length is known to be
    // right.
    if (size != common::kConfigRecordSize) {
        result.reason = "the record is " + std::to_string(size) + " bytes long, not " +
                        std::to_string(common::kConfigRecordSize);
        return result;
    }
    // Little-endian whatever the host's byte order or the alignment of the buffer: 01 02 00 00
    // gives 0x201.
    auto dword = [bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    PortTarget target;
    target.model = dword(4) != 0;
    const std::u16string address = TextAt(bytes, 8, 520);
    switch (dword(0)) {
        case common::kConnectionEthernet: {
            target.kind = PortTarget::Kind::Ethernet;
            target.address = platform::Utf16ToUtf8(address);
            // Low byte first: 8C 23 is 0x238C, port 9100.
            target.tcpPort = static_cast<std::uint16_t>(bytes[520] | (bytes[521] << 8));
            if (!IsIpAddress(target.address)) {
                result.reason = "the address " + Quoted(address) + " is not an IP address";
                return result;
            }
            if (target.tcpPort == 0) {
                result.reason = "the TCP port is 0";
                return result;
            }
            break;
        }
        case common::kConnectionParallel:
            target.kind = PortTarget::Kind::Parallel;
            target.parallelIndex = ParallelIndex(address);
            if (target.parallelIndex == 0) {
                result.reason = "the target port " + Quoted(address) + " is not a parallel port (LPTn)";
                return result;
            }
            break;
        case common::kConnectionUsb:
            target.kind = PortTarget::Kind::Usb;
            // The text of a USB record starts at byte 16, not 8. The comparison is exact, and a
            // different text is not refused: it leaves anyUsbPrinter false.
            target.anyUsbPrinter = TextAt(bytes, kUsbTextOffset, 520) == u"Any";
            break;
        default:
            result.reason = "unknown connection type " + std::to_string(dword(0));
            return result;
    }
    result.target = target;
    return result;
}

ReadResult ReadPortTarget(std::u16string_view portName) {
    ReadResult result;
    platform::RegistryKey key;
    const std::u16string path = common::CPortsManager::ConfigKeyPath(portName);
    if (key.Open(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ) != platform::ERROR_SUCCESS) {
        result.reason = "no record";
        return result;
    }
    platform::DWORD type = platform::REG_NONE;
    platform::DWORD size = 0;
    // Asks for the type without a buffer first, so that a value of the wrong type gets its own
    // reason in the log rather than a general read failure.
    if (platform::RegQueryValueEx(key.Get(), common::kConfigValueName.data(), nullptr, &type, nullptr, &size) !=
        platform::ERROR_SUCCESS) {
        result.reason = "no \"Config\" value";
        return result;
    }
    if (type != platform::REG_BINARY) {
        result.reason = "\"Config\" is of type " + std::to_string(type) + ", not binary";
        return result;
    }
    const std::optional<std::vector<platform::BYTE>> bytes = key.QueryBinary(common::kConfigValueName);
    if (!bytes) {
        result.reason = "\"Config\" cannot be read";
        return result;
    }
    return ParseRecord(bytes->data(), bytes->size());
}

std::string Describe(const PortTarget& target) {
    switch (target.kind) {
        case PortTarget::Kind::Ethernet:
            // IPv6 text contains colons, so brackets set it apart from the port: ::1 with port
            // 9100 becomes [::1]:9100.
            return "Ethernet " +
                   (target.address.find(':') != std::string::npos ? "[" + target.address + "]" : target.address) +
                   ":" + std::to_string(target.tcpPort);
        case PortTarget::Kind::Parallel:
            return "parallel LPT" + std::to_string(target.parallelIndex);
        case PortTarget::Kind::Usb:
            return target.anyUsbPrinter ? "USB any printer" : "USB printer with the maker's ids";
    }
    return "?";
}

}  // namespace portd
