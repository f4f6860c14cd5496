// The ordered list of entries that the escape sequence parser makes of print data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_object/translation/CommandCode.h"

namespace svc {

/// Owns its entries. Not thread-safe: one request's parse result, used by one thread at a time.
class CCommandCodeArray {
public:
    /// Appends a text entry (empty text too) whose passThrough is flag.
    void AddText(std::u16string_view text, int flag);
    /// Appends a command entry with the first 256 bytes (at most) and passThrough = flag.
    void AddCommand(const std::uint8_t* bytes, int length, int flag);

    bool IsText(int i) const;
    bool IsCommand(int i) const;
    /// Appends the bytes of command entry i to out and returns their count; 0 for another entry or index.
    int GetCommandBytes(int i, std::vector<std::uint8_t>& out) const;
    /// The text of text entry i; empty for another entry or index.
    const std::u16string& GetText(int i) const;
    /// The passThrough flag of entry i (1: a bitmap or barcode sequence kept as text); 0 outside the list.
    int GetFlag(int i) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void RemoveAll() { m_entries.clear(); }
    /// Makes room for count entries in all.
    void Reserve(int count) {
        if (count > 0) m_entries.reserve(static_cast<std::size_t>(count));
    }

private:
    bool InRange(int i) const { return i >= 0 && i < GetCount(); }

    std::vector<CCommandCode> m_entries;
};

}  // namespace svc
