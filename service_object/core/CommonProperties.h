// The properties every OPOS device of the library shares: state flags, result codes, power and the texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "service_object/base/Object.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

class IStatusEventSink;

/// Common properties of the printer and cash drawer service objects, and the status receiver that the
/// printer link hands every status report to.
///
/// Threads: written by the Control Object's thread; status reports arrive on the printer link's status
/// thread and the output worker reads and writes a few values (State, ResultCode, error properties).
/// Every numeric value is one atomic word written whole; the texts are guarded by m_textMutex.
class CCommonProperties : public CObject {
public:
    /// Bits of the flag word.
    static constexpr long kFlagOpened = 0x1;
    static constexpr long kFlagClaimed = 0x2;
    static constexpr long kFlagDeviceEnabled = 0x4;

    /// Indexes of the three spare texts (not reachable through GetPropertyString).
    static constexpr long kSpareText1 = -1;
    static constexpr long kSpareText2 = -2;
    static constexpr long kSpareText3 = -3;

    CCommonProperties();
    ~CCommonProperties() override;
    CCommonProperties(const CCommonProperties&) = delete;
    CCommonProperties& operator=(const CCommonProperties&) = delete;

    /// Appends the device's initialisation (settings) bytes to buffer; answers their count. Common: 0.
    virtual long BuildInitSequence(std::vector<std::uint8_t>& buffer);
    /// The mode command the printer link sends for its primary receiver; answers the count. Common: 0.
    virtual long BuildModeCommand(std::vector<std::uint8_t>& buffer);
    /// A text property by its PIDX. Common: empty.
    virtual std::u16string GetPropertyText(long index);
    /// Handles one status report of the printer (status bytes as they arrived) and raises StatusUpdate
    /// events through sink (may be null: nothing is raised). Called on the printer link's status thread.
    /// Common: does nothing and answers false.
    virtual bool OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink);
    /// True for the printer's properties (the printer link prefers a printer as its primary receiver).
    virtual bool IsPrinter() const { return false; }
    /// The text attributes in force at the device (the printer link restores the character size and font
    /// from them when the printer answers again). Common: every field unchanged.
    virtual CPrinterFontState GetCurrentFontState() const { return CPrinterFontState(); }

    /// Common defaults; the flag word and Model are kept.
    void ResetCommon();

    // State flags (Opened, Claimed, DeviceEnabled).
    long GetFlags() const { return m_flags.load(); }
    bool IsOpened() const { return (m_flags.load() & kFlagOpened) != 0; }
    bool IsClaimed() const { return (m_flags.load() & kFlagClaimed) != 0; }
    bool IsDeviceEnabled() const { return (m_flags.load() & kFlagDeviceEnabled) != 0; }
    void SetOpened(bool on) { SetFlag(kFlagOpened, on); }
    void SetClaimed(bool on) { SetFlag(kFlagClaimed, on); }
    void SetDeviceEnabled(bool on) { SetFlag(kFlagDeviceEnabled, on); }
    /// State check: OPOS_E_ILLEGAL not Opened, OPOS_E_NOTCLAIMED not Claimed, OPOS_E_DISABLED not
    /// DeviceEnabled, else 0.
    long StateCheck() const;

    /// Sets the result: ResultCode := code, ResultCodeExtended := extended; answers code.
    long SetResult(long code, long extended = 0);
    long GetResultCode() const { return m_resultCode.load(); }
    long GetResultCodeExtended() const { return m_resultCodeExtended.load(); }

    // Stored common numbers.
    long GetState() const { return m_state.load(); }
    void SetState(long state) { m_state.store(state); }
    long GetPowerState() const { return m_powerState.load(); }
    void SetPowerState(long state) { m_powerState.store(state); }
    long GetPowerNotify() const { return m_powerNotify.load(); }
    void SetPowerNotify(long value) { m_powerNotify.store(value); }
    long GetFreezeEvents() const { return m_freezeEvents.load(); }
    void SetFreezeEvents(long value) { m_freezeEvents.store(value); }
    long GetOutputID() const { return m_outputId.load(); }
    void SetOutputID(long id) { m_outputId.store(id); }
    long GetDataEventEnabled() const { return m_dataEventEnabled.load(); }
    void SetDataEventEnabled(long value) { m_dataEventEnabled.store(value); }
    long GetAutoDisable() const { return m_autoDisable.load(); }
    void SetAutoDisable(long value) { m_autoDisable.store(value); }
    long GetBinaryConversion() const { return m_binaryConversion.load(); }
    long GetDataCount() const { return m_dataCount.load(); }
    long GetCapPowerReporting() const { return m_capPowerReporting.load(); }
    long GetCapStatisticsReporting() const { return m_capStatisticsReporting.load(); }
    long GetCapUpdateStatistics() const { return m_capUpdateStatistics.load(); }
    long GetCapCompareFirmwareVersion() const { return m_capCompareFirmwareVersion.load(); }
    long GetCapUpdateFirmware() const { return m_capUpdateFirmware.load(); }

    /// The printer model: the table row of the device entry's Model value; kept across resets.
    const CPrinterModelInfo& GetModel() const { return *m_model.load(); }
    /// Takes the row of a device entry's Model value.
    void SetModel(long model) { m_model.store(&PrinterModelInfo(model)); }
    /// The code page of commands and text (the printer's CharacterSet property).
    long GetCharacterSet() const { return m_characterSet.load(); }
    void SetCharacterSet(long codePage) { m_characterSet.store(codePage); }

    /// A stored text by its PIDX (or a kSpareText index); empty when none was stored.
    std::u16string GetText(long index) const;
    void SetText(long index, std::u16string text);
    std::u16string GetCheckHealthText() const;
    void SetCheckHealthText(std::u16string text);

private:
    void SetFlag(long bit, bool on);

    std::atomic<long> m_flags{0};
    std::atomic<long> m_resultCode{0};
    std::atomic<long> m_resultCodeExtended{0};
    std::atomic<long> m_autoDisable{0};
    std::atomic<long> m_capCompareFirmwareVersion{0};
    std::atomic<long> m_capPowerReporting{0};
    std::atomic<long> m_capStatisticsReporting{0};
    std::atomic<long> m_capUpdateFirmware{0};
    std::atomic<long> m_capUpdateStatistics{0};
    std::atomic<long> m_dataCount{0};
    std::atomic<long> m_dataEventEnabled{0};
    std::atomic<long> m_freezeEvents{0};
    std::atomic<long> m_outputId{0};
    std::atomic<long> m_powerNotify{0};
    std::atomic<long> m_powerState{0};
    std::atomic<long> m_state{0};
    std::atomic<long> m_binaryConversion{0};
    std::atomic<long> m_characterSet{0};
    std::atomic<const CPrinterModelInfo*> m_model{&PrinterModelInfo(0)};

    mutable std::mutex m_textMutex;
    std::map<long, std::u16string> m_texts;  ///< guarded by m_textMutex
};

}  // namespace svc
