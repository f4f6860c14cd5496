// Splits the byte stream a printer receives into status requests and everything else (the print data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

/// Recognises the status request of both command dialects: 1D F8 31, and the same inside the dialect-0
/// framing 1D F9 20 30 .. 1D F9 1F 31 [1B 74 t]. Bytes that may still become a request are held back until
/// the next byte decides (or Flush). Not thread-safe.
class CStatusRequestFilter {
public:
    struct Result {
        std::vector<std::uint8_t> data;  ///< bytes that are not part of a status request, in order
        std::size_t requests = 0;        ///< complete status requests removed
    };

    /// Feeds received bytes; answers what they decided.
    Result Feed(const std::uint8_t* bytes, std::size_t count);
    /// Decides the held-back bytes as if the stream had ended (used after a quiet spell).
    Result Flush();
    /// The bytes held back, undecided.
    const std::vector<std::uint8_t>& Pending() const { return m_pending; }

private:
    void Push(std::uint8_t byte, Result& result);

    std::vector<std::uint8_t> m_pending;
};

}  // namespace sim
