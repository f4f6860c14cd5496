// The ordered list of entries that the escape sequence parser makes of print data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_object/translation/CommandCode.h"

namespace svc {

/// Owns its entries. Not thread-safe: one request's parse result, used by one thread at a time.
/// Memory stays linear in what the entries hold: an entry is a kind and a place in one of two shared buffers
/// (the characters of every text entry, the bytes of every command entry), so a list of many small entries
/// costs a few bytes an entry over its content.
class CCommandCodeArray {
public:
    /// The most bytes AppendCommand gathers into one command entry.
    static constexpr std::size_t kMaxPieceBytes = std::size_t{1} << 20;

    /// Appends a text entry (empty text too) whose passThrough is flag.
    void AddText(std::u16string_view text, int flag);
    /// Appends a command entry with the first 256 bytes (at most) and passThrough = flag.
    void AddCommand(const std::uint8_t* bytes, int length, int flag);
    /// Appends command bytes to the last entry when that is a command entry with this flag (and has room
    /// below kMaxPieceBytes), else as a new command entry: consecutive commands form one raw piece.
    void AppendCommand(const std::uint8_t* bytes, std::size_t length, int flag);

    bool IsText(int i) const;
    bool IsCommand(int i) const;
    /// Appends the bytes of command entry i to out and returns their count; 0 for another entry or index.
    int GetCommandBytes(int i, std::vector<std::uint8_t>& out) const;
    /// The text of text entry i; empty for another entry or index. Valid until the list changes.
    std::u16string_view GetText(int i) const;
    /// The passThrough flag of entry i (1: a bitmap or barcode sequence kept as text); 0 outside the list.
    int GetFlag(int i) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void RemoveAll() {
        m_entries.clear();
        m_bytes.clear();
        m_texts.clear();
    }
    /// Makes room for count entries in all.
    void Reserve(int count) {
        if (count > 0) m_entries.reserve(static_cast<std::size_t>(count));
    }

private:
    bool InRange(int i) const { return i >= 0 && i < GetCount(); }

    struct Entry {
        std::size_t offset = 0;    // a text's characters m_texts[offset, offset + length), a command's bytes
        std::uint32_t length = 0;  // m_bytes[offset, offset + length)
        std::int8_t kind = CCommandCode::kKindText;
        std::int8_t flag = 0;
    };

    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_bytes;  // the bytes of every command entry, in order
    std::u16string m_texts;             // the characters of every text entry, in order
};

}  // namespace svc
