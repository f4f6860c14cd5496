// BSTR allocation and GUID formatting.
#include <cstdlib>
#include <cstring>

#include "platform/Com.h"

namespace platform {

namespace {

// A BSTR block: 32-bit byte length, the characters, then two zero bytes (one terminating char16_t even for
// an odd byte length, plus a spare byte so the terminator stays aligned).
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// At this limit the block takes kPrefix + 0x7FFFFFF0 + 3 = 0x7FFFFFF7 bytes, so the size sum stays
// below 2 GB and cannot wrap.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// Returns a pointer just past the length prefix, so the block must go back through SysFreeString,
// not free(). Null data gives zeroed content of the requested length; a refused size or failed
// malloc gives null.
BSTR AllocBytes(const void* data, UINT bytes) {
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + 3));
    if (!block) return nullptr;
    const std::uint32_t len = bytes;
    std::memcpy(block, &len, kPrefix);
    if (data) {
        std::memcpy(block + kPrefix, data, bytes);
    } else {
        std::memset(block + kPrefix, 0, bytes);
    }
    // With 3 content bytes the zeros land at offsets 3, 4 and 5, and the aligned char16_t at 4 is
    // the terminator.
    std::memset(block + kPrefix + bytes, 0, 3);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

void* BlockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - kPrefix;
}

std::size_t TerminatedLength(const OLECHAR* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    const std::size_t n = TerminatedLength(text);
    // Checked before the cast, which could otherwise cut n * 2 down to a short length.
    if (n > kMaxBytes / 2) return nullptr;
    return AllocBytes(text, static_cast<UINT>(n * 2));
}

BSTR SysAllocString(std::u16string_view text) {
    if (text.size() > kMaxBytes / 2) return nullptr;
    // An empty view may carry a null data pointer; the result is still a valid empty string.
    return AllocBytes(text.empty() ? nullptr : text.data(), static_cast<UINT>(text.size() * 2));
}

// Copies exactly length characters, embedded zeros included. Null text yields a zero-filled string
// of that length for the caller to fill.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > kMaxBytes / 2) return nullptr;
    return AllocBytes(text, length * 2);
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) {
    return AllocBytes(data, bytes);
}

void SysFreeString(BSTR text) {
    if (text) std::free(BlockOf(text));
}

// Reads the stored prefix instead of searching for a terminator, so embedded zeros count. Null
// reads as empty.
UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t len = 0;
    std::memcpy(&len, BlockOf(text), kPrefix);
    return len;
}

UINT SysStringLen(BSTR text) {
    // An odd trailing byte is dropped: 5 bytes count as 2 characters.
    return SysStringByteLen(text) / 2;
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target) return FALSE_;
    if (!text) {
        // Null text leaves *target null, not an empty string, and still counts as success.
        SysFreeString(std::exchange(*target, nullptr));
        return TRUE_;
    }
    return SysReAllocStringLen(target, text, static_cast<UINT>(TerminatedLength(text)));
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (!target) return FALSE_;
    // Allocate first: text may point into *target.
    BSTR fresh = SysAllocStringLen(text, length);
    // On failure *target keeps its old string, still owned by the caller.
    if (!fresh) return FALSE_;
    SysFreeString(*target);
    *target = fresh;
    return TRUE_;
}

std::u16string GuidToString(REFGUID guid) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    // 32 hex digits, four hyphens and two braces.
    out.reserve(38);
    // Writes the highest digit first, keeping leading zeros: put(0x1A, 4) gives 001A through
    // shifts 12, 8, 4 and 0.
    auto put = [&](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out.push_back(kHex[(value >> shift) & 0xF]);
    };
    out.push_back(u'{');
    put(guid.Data1, 8);
    out.push_back(u'-');
    put(guid.Data2, 4);
    out.push_back(u'-');
    put(guid.Data3, 4);
    out.push_back(u'-');
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    out.push_back(u'-');
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    out.push_back(u'}');
    return out;
}

}  // namespace platform
