// One entry of parsed print data: a text piece, printer command bytes, or an ignored sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace svc {

/// A plain record owned by its CCommandCodeArray (or a parser's working entry).
class CCommandCode {
public:
    static constexpr int kBufferSize = 256;
    static constexpr int kKindIgnored = -1;
    static constexpr int kKindText = 0;
    static constexpr int kKindCommand = 1;

    CCommandCode() { Reset(); }

    /// Empty text, zero bytes, length, passThrough and kind 0.
    void Reset();

    /// Replaces the command bytes with the first kBufferSize of bytes (or fewer); returns the stored length.
    int SetBytes(const std::uint8_t* bytes, std::size_t count);

    std::u16string text;                           ///< the text of a text entry
    std::array<std::uint8_t, kBufferSize> buffer;  ///< the command bytes of a command entry
    int length = 0;                                ///< valid bytes in buffer, 0..kBufferSize
    /// While interpreting: 1 for a bitmap or barcode sequence left in the data as text. On list entries: the
    /// flag given to AddText or AddCommand.
    int passThrough = 0;
    int kind = 0;  ///< kKindText, kKindCommand or kKindIgnored
};

}  // namespace svc
