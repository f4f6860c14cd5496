// What one virtual serial port leads to, read from its configuration record, with the reason a record is
// refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace portd {

/// The far end of one port.
struct PortTarget {
    enum class Kind { Usb, Ethernet, Parallel };
    Kind kind = Kind::Ethernet;
    bool model = false;          ///< the record's model flag
    std::string address;         ///< Ethernet: the printer's IP address (dotted IPv4 or IPv6 text)
    std::uint16_t tcpPort = 0;   ///< Ethernet: the raw printing port
    unsigned parallelIndex = 0;  ///< Parallel: 1 for LPT1
    bool anyUsbPrinter = false;  ///< USB: the record says "Any" (else only printers with the maker's ids)

    bool operator==(const PortTarget&) const = default;
};

/// The port's record read and checked; nullopt with a reason (one line, for the log) when it cannot be served.
struct ReadResult {
    std::optional<PortTarget> target;
    std::string reason;
};

/// Checks a record's bytes: exactly 528 of them, a known connection type, and for Ethernet an IP address and
/// a TCP port other than 0, for parallel a target port "LPTn".
ReadResult ParseRecord(const std::uint8_t* bytes, std::size_t size);

/// Reads the port's "Config" record from the configuration store and checks it.
ReadResult ReadPortTarget(std::u16string_view portName);

/// A one-line description of a target for the log ("Ethernet 127.0.0.1:9100", "parallel LPT1", "USB Any").
std::string Describe(const PortTarget& target);

}  // namespace portd
