// The ordered list of entries that the escape sequence parser makes of print data.
#include "service_object/translation/CommandCodeArray.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace svc {

// Stores parsed pieces as small entries that point into two shared buffers, one for characters and
// one for command bytes. Each add notes the buffer's current size as the entry's offset before
// appending, so entries of one kind lie end to end in list order. The getters use offset and
// length to cut the piece out again and answer empty or 0 for a wrong kind or index.
void CCommandCodeArray::AddText(std::u16string_view text, int flag) {
    // A text beyond the length an entry records (no caller's data comes near it) goes into several entries.
    constexpr std::size_t kMaxLength = std::numeric_limits<std::uint32_t>::max();
    // The body runs once even for empty text, so that it too gets an entry.
    do {
        const std::size_t count = std::min(text.size(), kMaxLength);
        Entry& entry = m_entries.emplace_back();
        entry.kind = CCommandCode::kKindText;
        entry.flag = static_cast<std::int8_t>(flag);
        entry.offset = m_texts.size();
        entry.length = static_cast<std::uint32_t>(count);
        m_texts.append(text.substr(0, count));
        text.remove_prefix(count);
    } while (!text.empty());
}

void CCommandCodeArray::AddCommand(const std::uint8_t* bytes, int length, int flag) {
    // A negative length counts as 0 and still adds an entry, with no bytes.
    const std::size_t count = std::min<std::size_t>(length > 0 ? static_cast<std::size_t>(length) : 0,
                                                    CCommandCode::kBufferSize);
    Entry& entry = m_entries.emplace_back();
    entry.kind = CCommandCode::kKindCommand;
    entry.flag = static_cast<std::int8_t>(flag);
    entry.offset = m_bytes.size();
    entry.length = static_cast<std::uint32_t>(count);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

// Growing the last entry works because its bytes are the end of m_bytes; text goes to the other
// buffer and cannot come between.
void CCommandCodeArray::AppendCommand(const std::uint8_t* bytes, std::size_t length, int flag) {
    while (true) {
        Entry* last = m_entries.empty() ? nullptr : &m_entries.back();
        if (last == nullptr || last->kind != CCommandCode::kKindCommand || last->flag != flag ||
            last->length >= kMaxPieceBytes) {
            last = &m_entries.emplace_back();
            last->kind = CCommandCode::kKindCommand;
            last->flag = static_cast<std::int8_t>(flag);
            last->offset = m_bytes.size();
        }
        // Fills the last entry and takes the rest round the loop: if it holds 1048570 bytes and 10
        // arrive, 6 go in and 4 open a new entry.
        const std::size_t count = std::min(length, kMaxPieceBytes - last->length);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        last->length += static_cast<std::uint32_t>(count);
        bytes += count;
        length -= count;
        if (length == 0) return;
    }
}

bool CCommandCodeArray::IsText(int i) const {
    return InRange(i) && m_entries[static_cast<std::size_t>(i)].kind == CCommandCode::kKindText;
}

bool CCommandCodeArray::IsCommand(int i) const {
    return InRange(i) && m_entries[static_cast<std::size_t>(i)].kind == CCommandCode::kKindCommand;
}

int CCommandCodeArray::GetCommandBytes(int i, std::vector<std::uint8_t>& out) const {
    if (!IsCommand(i)) return 0;
    const Entry& entry = m_entries[static_cast<std::size_t>(i)];
    const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset);
    out.insert(out.end(), begin, begin + entry.length);
    return static_cast<int>(entry.length);
}

std::u16string_view CCommandCodeArray::GetText(int i) const {
    if (!IsText(i)) return {};
    const Entry& entry = m_entries[static_cast<std::size_t>(i)];
    // The view points into m_texts, so adding text or RemoveAll can invalidate it.
    return std::u16string_view(m_texts).substr(entry.offset, entry.length);
}

int CCommandCodeArray::GetFlag(int i) const {
    return InRange(i) ? m_entries[static_cast<std::size_t>(i)].flag : 0;
}

}  // namespace svc
