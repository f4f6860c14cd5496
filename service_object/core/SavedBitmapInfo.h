// The bitmaps stored with SetBitmap (per station, numbers 1 to 20) and the logos stored with SetLogo.
#pragma once

#include <array>
#include <mutex>
#include <string>

namespace svc {

/// One stored bitmap: only the name is kept; the file is read when the bitmap is printed.
struct CBitmapInfo {
    long alignment = 0;
    long width = 0;
    std::u16string fileName;
};

/// The stored bitmaps of the receipt (PTR_S_RECEIPT) and slip (PTR_S_SLIP) stations, numbers 1 to 20.
/// Thread-safe (one lock for both tables); the front ends use it on the Control Object's thread.
class CSavedBitmapInfo {
public:
    static constexpr long kFirstNumber = 1;
    static constexpr long kLastNumber = 20;

    /// False when the number is outside 1..20 or the station is not the receipt or the slip alone.
    bool SetBitmapInfo(long number, long station, const std::u16string& fileName, long width, long alignment);
    /// False for the same cases as SetBitmapInfo; a number never set gives an empty name.
    bool GetBitmapInfo(long number, long station, std::u16string& fileName, long& width,
                       long& alignment) const;
    /// Forgets every stored bitmap.
    void Clear();

private:
    CBitmapInfo* Find(long number, long station);
    const CBitmapInfo* Find(long number, long station) const;

    mutable std::mutex m_mutex;
    std::array<CBitmapInfo, kLastNumber + 1> m_receipt;  ///< guarded by m_mutex; record 0 is never used
    std::array<CBitmapInfo, kLastNumber + 1> m_slip;     ///< guarded by m_mutex
};

/// The top and bottom logo data, stored exactly as SetLogo was given it. Thread-safe.
class CSavedLogo {
public:
    /// location PTR_L_TOP (1) or PTR_L_BOTTOM (2); false for any other.
    bool SetLogo(long location, const std::u16string& data);
    std::u16string GetTopLogo() const;
    std::u16string GetBottomLogo() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::u16string m_top;     ///< guarded by m_mutex
    std::u16string m_bottom;  ///< guarded by m_mutex
};

}  // namespace svc
