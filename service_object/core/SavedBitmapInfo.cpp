// The stored bitmaps and logos.
#include "service_object/core/SavedBitmapInfo.h"

#include "service_object/base/Opos.h"

namespace svc {

// Keeps bitmap records per station and number, and the two logo texts, in memory. Setters and
// getters take the object's mutex and copy values in or out, so no pointer into the tables leaves
// the class. Both Find overloads take no lock themselves: the caller must hold m_mutex for the
// call and for as long as it uses the result.
CBitmapInfo* CSavedBitmapInfo::Find(long number, long station) {
    return const_cast<CBitmapInfo*>(static_cast<const CSavedBitmapInfo*>(this)->Find(number, station));
}

const CBitmapInfo* CSavedBitmapInfo::Find(long number, long station) const {
    if (number < kFirstNumber || number > kLastNumber) return nullptr;
    // The number is used as the index unchanged; 20 reaches the last of the 21 records.
    const auto index = static_cast<std::size_t>(number);
    if (station == PTR_S_RECEIPT) return &m_receipt[index];
    if (station == PTR_S_SLIP) return &m_slip[index];
    return nullptr;
}

bool CSavedBitmapInfo::SetBitmapInfo(long number, long station, const std::u16string& fileName, long width,
                                     long alignment) {
    // Taken before Find and held through the write; Find must not lock again, as std::mutex is not
    // recursive.
    const std::lock_guard lock(m_mutex);
    CBitmapInfo* info = Find(number, station);
    if (info == nullptr) return false;
    *info = CBitmapInfo{alignment, width, fileName};
    return true;
}

bool CSavedBitmapInfo::GetBitmapInfo(long number, long station, std::u16string& fileName, long& width,
                                     long& alignment) const {
    const std::lock_guard lock(m_mutex);
    const CBitmapInfo* info = Find(number, station);
    // On failure the three output arguments keep the caller's values.
    if (info == nullptr) return false;
    fileName = info->fileName;
    width = info->width;
    alignment = info->alignment;
    return true;
}

void CSavedBitmapInfo::Clear() {
    const std::lock_guard lock(m_mutex);
    m_receipt.fill(CBitmapInfo{});
    m_slip.fill(CBitmapInfo{});
}

bool CSavedLogo::SetLogo(long location, const std::u16string& data) {
    const std::lock_guard lock(m_mutex);
    if (location == PTR_L_TOP) {
        m_top = data;
    } else if (location == PTR_L_BOTTOM) {
        m_bottom = data;
    } else {
        return false;
    }
    return true;
}

std::u16string CSavedLogo::GetTopLogo() const {
    const std::lock_guard lock(m_mutex);
    // The returned copy is made before the lock is released.
    return m_top;
}

std::u16string CSavedLogo::GetBottomLogo() const {
    const std::lock_guard lock(m_mutex);
    return m_bottom;
}

void CSavedLogo::Clear() {
    const std::lock_guard lock(m_mutex);
    m_top.clear();
    m_bottom.clear();
}

}  // namespace svc
