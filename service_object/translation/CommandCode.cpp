// One entry of parsed print data.
#include "service_object/translation/CommandCode.h"

#include <algorithm>
#include <cstring>

namespace svc {

// Clears and fills the record the parser reuses for each sequence; SetBytes changes only the
// command bytes and length, so Reset must come first.
void CCommandCode::Reset() {
    text.clear();
    buffer.fill(0);
    length = 0;
    passThrough = 0;
    kind = 0;
}

int CCommandCode::SetBytes(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, kBufferSize);
    // With count 0 the pointer is not read, so it may be null.
    if (n > 0) std::memcpy(buffer.data(), bytes, n);
    length = static_cast<int>(n);
    return length;
}

}  // namespace svc
