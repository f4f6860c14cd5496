// The ordered list of entries that the escape sequence parser makes of print data.
#include "service_object/translation/CommandCodeArray.h"

namespace svc {

void CCommandCodeArray::AddText(std::u16string_view text, int flag) {
    CCommandCode& entry = m_entries.emplace_back();
    entry.kind = CCommandCode::kKindText;
    entry.text.assign(text);
    entry.passThrough = flag;
}

void CCommandCodeArray::AddCommand(const std::uint8_t* bytes, int length, int flag) {
    CCommandCode& entry = m_entries.emplace_back();
    entry.kind = CCommandCode::kKindCommand;
    entry.SetBytes(bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
    entry.passThrough = flag;
}

bool CCommandCodeArray::IsText(int i) const {
    return InRange(i) && m_entries[static_cast<std::size_t>(i)].kind == CCommandCode::kKindText;
}

bool CCommandCodeArray::IsCommand(int i) const {
    return InRange(i) && m_entries[static_cast<std::size_t>(i)].kind == CCommandCode::kKindCommand;
}

int CCommandCodeArray::GetCommandBytes(int i, std::vector<std::uint8_t>& out) const {
    if (!IsCommand(i)) return 0;
    const CCommandCode& entry = m_entries[static_cast<std::size_t>(i)];
    out.insert(out.end(), entry.buffer.begin(), entry.buffer.begin() + entry.length);
    return entry.length;
}

const std::u16string& CCommandCodeArray::GetText(int i) const {
    static const std::u16string kEmpty;
    return IsText(i) ? m_entries[static_cast<std::size_t>(i)].text : kEmpty;
}

int CCommandCodeArray::GetFlag(int i) const {
    return InRange(i) ? m_entries[static_cast<std::size_t>(i)].passThrough : 0;
}

}  // namespace svc
