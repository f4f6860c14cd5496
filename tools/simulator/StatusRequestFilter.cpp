// Status request recognition for the simulated printer's byte stream.
#include "tools/simulator/StatusRequestFilter.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr std::array<std::uint8_t, 3> kRequest{0x1D, 0xF8, 0x31};
// The request inside the dialect-0 framing; the code page selection 1B 74 t that may follow is optional.
constexpr std::array<std::uint8_t, 11> kFramed{0x1D, 0xF9, 0x20, 0x30, 0x1D, 0xF8,
                                               0x31, 0x1D, 0xF9, 0x1F, 0x31};
constexpr std::size_t kFramedWithCodePage = kFramed.size() + 3;

bool IsPrefixOfRequest(const std::vector<std::uint8_t>& held) {
    return held.size() <= kRequest.size() && std::equal(held.begin(), held.end(), kRequest.begin());
}

bool IsPrefixOfFramed(const std::vector<std::uint8_t>& held) {
    const std::size_t head = std::min(held.size(), kFramed.size());
    if (held.size() > kFramedWithCodePage ||
        !std::equal(held.begin(), held.begin() + head, kFramed.begin())) {
        return false;
    }
    if (held.size() > kFramed.size() && held[kFramed.size()] != 0x1B) {
        return false;
    }
    return held.size() <= kFramed.size() + 1 || held[kFramed.size() + 1] == 0x74;
}

bool IsFramedWithoutCodePage(const std::vector<std::uint8_t>& held) {
    return held.size() == kFramed.size() && std::equal(held.begin(), held.end(), kFramed.begin());
}

}  // namespace

void CStatusRequestFilter::Push(std::uint8_t byte, Result& result) {
    m_pending.push_back(byte);
    for (;;) {
        if (m_pending.size() == kRequest.size() && IsPrefixOfRequest(m_pending)) {
            m_pending.clear();
            ++result.requests;
            return;
        }
        if (m_pending.size() == kFramedWithCodePage && IsPrefixOfFramed(m_pending)) {
            m_pending.clear();
            ++result.requests;
            return;
        }
        if (m_pending.empty() || IsPrefixOfRequest(m_pending) || IsPrefixOfFramed(m_pending)) {
            return;
        }
        // The held bytes cannot become a request any more.
        std::vector<std::uint8_t> rest;
        if (m_pending.size() > kFramed.size() &&
            IsFramedWithoutCodePage(
                std::vector<std::uint8_t>(m_pending.begin(), m_pending.begin() + kFramed.size()))) {
            ++result.requests;  // a framed request without code page selection, followed by other bytes
            rest.assign(m_pending.begin() + kFramed.size(), m_pending.end());
        } else {
            result.data.push_back(m_pending.front());
            rest.assign(m_pending.begin() + 1, m_pending.end());
        }
        m_pending.clear();
        for (std::uint8_t b : rest) {
            Push(b, result);
        }
        return;
    }
}

CStatusRequestFilter::Result CStatusRequestFilter::Feed(const std::uint8_t* bytes, std::size_t count) {
    Result result;
    for (std::size_t i = 0; i < count; ++i) {
        Push(bytes[i], result);
    }
    return result;
}

CStatusRequestFilter::Result CStatusRequestFilter::Flush() {
    Result result;
    if (IsFramedWithoutCodePage(m_pending)) {
        ++result.requests;
        m_pending.clear();
        return result;
    }
    // Only the first held byte is certain not to start a request once the stream ends; the rest are re-fed,
    // then whatever stays held is given up as data.
    while (!m_pending.empty()) {
        std::vector<std::uint8_t> rest(m_pending.begin() + 1, m_pending.end());
        result.data.push_back(m_pending.front());
        m_pending.clear();
        for (std::uint8_t b : rest) {
            Push(b, result);
        }
        if (IsFramedWithoutCodePage(m_pending)) {
            ++result.requests;
            m_pending.clear();
        }
    }
    return result;
}

}  // namespace sim
