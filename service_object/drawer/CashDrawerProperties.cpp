// The cash drawer's properties: the common ones, the printer entry it drives, and the drawer sensor state.
#include "service_object/drawer/CashDrawerProperties.h"

#include <limits>

#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/events/StatusEventSink.h"

namespace svc {
namespace {

// Turns raw printer status reports into the drawer's open or closed state and answers property and
// state queries about it. SetEntryValues must supply PinOpen before reports can be read correctly,
// since OnStatus combines it with the sensor level. OnStatus then stamps the report time, which
// StatusAgeMs measures against, and signals a sink when the state changes. State shared with the
// status thread is held in atomics.
constexpr std::uint8_t kOfflinePattern[5] = {0x98, 0x81, 0x00, 0x00, 0x00};

// Reads five bytes unconditionally, so the caller must check pointer and length first.
bool IsOfflinePattern(const std::uint8_t* status) {
    for (int i = 0; i < 5; ++i) {
        if (status[i] != kOfflinePattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

CCashDrawerProperties::CCashDrawerProperties() {
    Reset();
}

void CCashDrawerProperties::Reset() {
    ResetCommon();
    m_capStatus = 1;
    m_capStatusMultiDrawerDetect = 0;
    m_drawerOpened = 0;
}

void CCashDrawerProperties::SetEntryValues(const EntryValues& values) {
    {
        std::lock_guard lock(m_entryMutex);
        m_entry = values;
    }
    // Copied outside the entry so that OnStatus can read it without taking m_entryMutex.
    m_pinOpen = values.pinOpen;
    SetModel(values.model);
}

CCashDrawerProperties::EntryValues CCashDrawerProperties::GetEntryValues() const {
    std::lock_guard lock(m_entryMutex);
    return m_entry;
}

void CCashDrawerProperties::ForgetStatusTime() {
    m_lastStatusTick = kNoStatus;
}

std::uint64_t CCashDrawerProperties::StatusAgeMs() const {
    const std::uint64_t last = m_lastStatusTick.load();
    if (last == kNoStatus) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const std::uint64_t now = platform::GetTickCount64();
    // The comparison keeps the unsigned subtraction from wrapping: last 5000 and now 5250 give
    // 250, an equal tick gives 0.
    return now > last ? now - last : 0;
}

bool CCashDrawerProperties::IsOpenLevel(int level, long pinOpen) {
    // A PinOpen other than 0 or 1 never counts as open, whatever the level.
    return (pinOpen == 1 && level == kSensorHigh) || (pinOpen == 0 && level == kSensorLow);
}

std::u16string CCashDrawerProperties::GetPropertyText(long index) {
    switch (index) {
        case PIDX_CheckHealthText:
            return GetCheckHealthText();
        case PIDX_DeviceDescription:
            return kDeviceDescription;
        case PIDX_DeviceName:
            return kDeviceName;
        case PIDX_ServiceObjectDescription: {
            const std::string digits = std::to_string(kServiceObjectVersion);
            return std::u16string(digits.begin(), digits.end());
        }
        default:
            return {};
    }
}

bool CCashDrawerProperties::OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) {
    // The offline pattern must be rejected here: its second byte 0x81 has bit 4 clear, which with
    // PinOpen 0 would read as an open drawer.
    if (status == nullptr || length < 5 || !IsDeviceEnabled() || IsOfflinePattern(status)) {
        return false;
    }
    // A tick of 0 would read as "no report"; the monotonic clock is far past it after boot anyway.
    const std::uint64_t now = platform::GetTickCount64();
    m_lastStatusTick = now == kNoStatus ? 1 : now;
    const int level = (status[1] & 0x10) != 0 ? kSensorHigh : kSensorLow;
    const long open = IsOpenLevel(level, m_pinOpen.load()) ? 1 : 0;
    // The exchange stores and compares in one step, so repeated reports of the same state raise
    // nothing.
    if (m_drawerOpened.exchange(open) != open && sink != nullptr) {
        sink->RaiseStatusUpdate(open != 0 ? CASH_SUE_DRAWEROPEN : CASH_SUE_DRAWERCLOSED, false);
    }
    return true;
}

long CCashDrawerProperties::DrawerStateCheck() const {
    if (!IsOpened()) {
        return OPOS_E_ILLEGAL;
    }
    if (!IsDeviceEnabled()) {
        return OPOS_E_DISABLED;
    }
    return 0;
}

}  // namespace svc
