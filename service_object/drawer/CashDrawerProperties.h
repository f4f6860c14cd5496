// The cash drawer's properties: the common ones, the printer entry it drives, and the drawer sensor state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "service_object/core/CommonProperties.h"

namespace svc {

// Cash drawer property indexes.
inline constexpr long PIDXCash_DrawerOpened = 1001;
inline constexpr long PIDXCash_CapStatus = 1501;
inline constexpr long PIDXCash_CapStatusMultiDrawerDetect = 1502;

/// Properties of a CashDrawer service object, and its status receiver at the printer link.
///
/// Threads: written by the Control Object's thread; OnStatus runs on the printer link's status thread and
/// writes the last status time and DrawerOpened (atomic words). The entry texts are written at OpenService
/// and read on the Control Object's thread only; m_entryMutex guards them anyway, so a status thread never
/// sees half a text.
class CCashDrawerProperties : public CCommonProperties {
public:
    static constexpr const char16_t* kPrinterKeyPrefix = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\";
    static constexpr const char16_t* kDeviceDescription = u"Tarnwick OPOS CashDrawer";
    static constexpr const char16_t* kDeviceName = u"Tarnwick.OPOS.KT5500CD";
    static constexpr long kServiceObjectVersion = 1012001;
    /// Sensor levels of the drawer signal: second status byte bit 4 set, or clear.
    static constexpr int kSensorHigh = 16;
    static constexpr int kSensorLow = 1;

    /// What OpenService reads from the drawer entry and its printer entry.
    struct EntryValues {
        std::u16string printer;      ///< LDN of the printer entry
        std::u16string pulseOnTime;  ///< kept as text
        long pinOpen = 0;
        std::u16string interfaceName;  ///< port name of the printer entry
        long baudRate = 0;
        long model = 0;
        long portType = 0;
        long flowCtrl = 1;
    };

    CCashDrawerProperties();

    /// Common defaults plus CapStatus 1, CapStatusMultiDrawerDetect 0, DrawerOpened 0.
    void Reset();
    void SetEntryValues(const EntryValues& values);
    EntryValues GetEntryValues() const;
    long GetPinOpen() const { return m_pinOpen.load(); }

    long GetCapStatus() const { return m_capStatus.load(); }
    long GetCapStatusMultiDrawerDetect() const { return m_capStatusMultiDrawerDetect.load(); }
    long GetDrawerOpened() const { return m_drawerOpened.load(); }
    void SetDrawerOpened(long opened) { m_drawerOpened.store(opened); }

    /// Sets the last status time to a time long past, so that only a report after now counts as fresh.
    void ForgetStatusTime();
    /// Milliseconds since the last status report (rounded down); a very large value when there was none.
    std::uint64_t StatusAgeMs() const;

    /// Whether the drawer counts as open for a sensor level (kSensorHigh or kSensorLow) and PinOpen.
    static bool IsOpenLevel(int level, long pinOpen);

    /// The descriptive texts by PIDX (CheckHealthText, DeviceDescription, DeviceName,
    /// ServiceObjectDescription); empty for any other index.
    std::u16string GetPropertyText(long index) override;
    /// Derives DrawerOpened from the second status byte (bit 4, PinOpen) and raises StatusUpdate
    /// CASH_SUE_DRAWEROPEN / CASH_SUE_DRAWERCLOSED through sink on a change. Does nothing while not
    /// DeviceEnabled. The link's offline pattern (98 81 00 00 00, a printer that does not answer) says
    /// nothing about the drawer: it neither counts as a fresh report nor changes DrawerOpened.
    bool OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) override;

    /// The drawer state check: not Opened 106, not DeviceEnabled 105, else 0 (Claimed is not needed; the full
    /// check is StateCheck).
    long DrawerStateCheck() const;

private:
    static constexpr std::uint64_t kNoStatus = 0;

    std::atomic<long> m_pinOpen{0};
    std::atomic<long> m_capStatus{1};
    std::atomic<long> m_capStatusMultiDrawerDetect{0};
    std::atomic<long> m_drawerOpened{0};
    /// Tick (GetTickCount64) of the last fresh report; kNoStatus for a time long past.
    std::atomic<std::uint64_t> m_lastStatusTick{kNoStatus};

    mutable std::mutex m_entryMutex;
    EntryValues m_entry;  ///< guarded by m_entryMutex
};

}  // namespace svc
