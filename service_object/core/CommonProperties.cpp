// The properties every OPOS device of the library shares.
#include "service_object/core/CommonProperties.h"

#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"

namespace svc {

// Keeps the values that every device of the library has: numbers as atomics, texts in one map
// behind a mutex. Construction runs ResetCommon, which restores the defaults but leaves the
// opened, claimed and enabled bits and the model alone. The virtual methods answer 0, empty or
// false, so a derived class overrides just what its device has. StateCheck turns the flag bits
// into an OPOS code, which a caller can record with SetResult.
CCommonProperties::CCommonProperties() {
    ResetCommon();
}

CCommonProperties::~CCommonProperties() = default;

long CCommonProperties::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    (void)buffer;
    return 0;
}

long CCommonProperties::BuildModeCommand(std::vector<std::uint8_t>& buffer) {
    (void)buffer;
    return 0;
}

std::u16string CCommonProperties::GetPropertyText(long index) {
    (void)index;
    return {};
}

bool CCommonProperties::OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) {
    (void)status;
    (void)length;
    (void)sink;
    return false;
}

void CCommonProperties::ResetCommon() {
    m_autoDisable = 0;
    m_capCompareFirmwareVersion = 0;
    m_capPowerReporting = OPOS_PR_STANDARD;
    m_capStatisticsReporting = 1;
    m_capUpdateFirmware = 0;
    m_capUpdateStatistics = 0;
    m_dataCount = 0;
    m_dataEventEnabled = 0;
    m_freezeEvents = 0;
    m_outputId = 0;
    m_powerNotify = OPOS_PN_ENABLED;
    m_powerState = PWR_S_UNKNOWN;
    m_state = OPOS_S_IDLE;
    m_resultCode = OPOS_SUCCESS;
    m_resultCodeExtended = 0;
    m_binaryConversion = 0;
    m_characterSet = 437;
    // Only the texts need the lock, as the numbers above are atomics. std::mutex is not recursive,
    // so SetText, which takes it too, cannot be called below.
    std::lock_guard lock(m_textMutex);
    for (long index : {PIDX_CheckHealthText, PIDX_DeviceDescription, PIDX_DeviceName,
                       PIDX_ServiceObjectDescription, kSpareText1, kSpareText2, kSpareText3}) {
        m_texts[index].clear();
    }
}

long CCommonProperties::SetResult(long code, long extended) {
    m_resultCode = code;
    m_resultCodeExtended = extended;
    return code;
}

std::u16string CCommonProperties::GetText(long index) const {
    std::lock_guard lock(m_textMutex);
    auto it = m_texts.find(index);
    return it == m_texts.end() ? std::u16string() : it->second;
}

void CCommonProperties::SetText(long index, std::u16string text) {
    std::lock_guard lock(m_textMutex);
    m_texts[index] = std::move(text);
}

std::u16string CCommonProperties::GetCheckHealthText() const {
    return GetText(PIDX_CheckHealthText);
}

void CCommonProperties::SetCheckHealthText(std::u16string text) {
    SetText(PIDX_CheckHealthText, std::move(text));
}

void CCommonProperties::SetFlag(long bit, bool on) {
    if (on) {
        m_flags.fetch_or(bit);
    } else {
        // Clears one bit and keeps the others in a single atomic step: 0x7 with 0x4 switched off
        // gives 0x3.
        m_flags.fetch_and(~bit);
    }
}

long CCommonProperties::StateCheck() const {
    // The order picks the code when several flags are missing: with only Opened set (0x1) the
    // answer is OPOS_E_NOTCLAIMED, not OPOS_E_DISABLED.
    if (!IsOpened()) {
        return OPOS_E_ILLEGAL;
    }
    if (!IsClaimed()) {
        return OPOS_E_NOTCLAIMED;
    }
    if (!IsDeviceEnabled()) {
        return OPOS_E_DISABLED;
    }
    return 0;
}

}  // namespace svc
