// The printer's status reply as the printer link passes it on.
#pragma once

#include <array>
#include <cstdint>

namespace svc {

/// Length of a status reply.
inline constexpr int kStatusLength = 5;
using StatusBytes = std::array<std::uint8_t, kStatusLength>;
/// What the receivers are given while the printer does not answer.
inline constexpr StatusBytes kOfflineStatus = {0x98, 0x81, 0x00, 0x00, 0x00};

}  // namespace svc
