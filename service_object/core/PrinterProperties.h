// Every OPOS property of the POSPrinter service object: defaults, PIDX access with its rules, status reports.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "service_object/core/CommonProperties.h"
#include "service_object/core/PropertyCommandHook.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/core/SavedBitmapInfo.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

/// The values of the device entry that the printer properties keep across resets (read at OpenService).
struct PrinterEntryValues {
    std::u16string keyPath;   ///< the entry's key in the configuration store
    std::u16string portName;  ///< "Interface"
    long priority = 0;        ///< 0 high speed, else high quality
    long paperSetting = 0;    ///< "PaperPrinterWidth", 0 to 9
    long baudRate = 0;
    long model = 0;
    long portType = 0;
    long flowControl = 0;
};

/// The printer's properties. Held by value by the printer service object for its whole life.
///
/// Threads: the Control Object's thread reads and writes through the PIDX operations; the printer link's
/// status thread calls OnStatus; the output worker reads values and writes State and the error properties.
/// Every number is one atomic word. Texts are guarded by the common text lock. The station font state is
/// guarded by its own lock for single reads and writes; read-modify-write sequences of it happen under the
/// printer link's command lock (SetPropertyNumber and the model's output both hold it).
class CPrinterProperties : public CCommonProperties {
public:
    static constexpr long kServiceObjectVersion = 1012020;
    static inline const std::u16string kDeviceDescription = u"Tarnwick Thermal Printer";
    static inline const std::u16string kDeviceName = u"KT5500";
    static inline const std::u16string kServiceObjectDescription =
        u"Tarnwick OPOS Service Object. Ver: 1.012.020";

    CPrinterProperties();
    ~CPrinterProperties() override;

    // Receiver and builder operations.
    /// Appends the NormalAttributes bytes for the current Model, CharacterSet, station font state,
    /// RecLineChars and paper class; answers the count.
    long BuildInitSequence(std::vector<std::uint8_t>& buffer) override;
    /// Appends the InitialCommands bytes (the mode command of the printer link); answers the count.
    long BuildModeCommand(std::vector<std::uint8_t>& buffer) override;
    /// GetPropertyString.
    std::u16string GetPropertyText(long index) override;
    /// Status report handling: PowerState, CoverOpen, RecEmpty, RecNearEnd and their StatusUpdate events.
    bool OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) override;
    bool IsPrinter() const override { return true; }
    /// The station font state.
    CPrinterFontState GetCurrentFontState() const override { return GetStationFontState(); }

    /// Common defaults, printer defaults, then the paper setting. The flag word, Model and the values of
    /// the device entry are kept; the station font state starts anew.
    void Reset();
    /// Keeps the device entry's values (and its Model) for this and later resets.
    void SetEntryValues(const PrinterEntryValues& values);
    const PrinterEntryValues& GetEntryValues() const { return m_entry; }

    // PIDX access.
    /// GetPropertyNumber: never fails (0 for an unknown index). Reading CapCompareFirmwareVersion while
    /// not Opened sets ResultCode OPOS_E_CLOSED.
    long GetPropertyNumber(long index);
    /// SetPropertyNumber with its rules; the outcome is in ResultCode. Bytes that a change sends go through
    /// hook under its command lock; FreezeEvents freezes or releases events (may be null).
    void SetPropertyNumber(long index, long value, CPropertyCommandHook& hook, IStatusEventSink* events);
    std::u16string GetPropertyString(long index) { return GetPropertyText(index); }
    /// Only PageModePrintArea is accepted (OPOS_SUCCESS); any other index sets OPOS_E_ILLEGAL.
    void SetPropertyString(long index, const std::u16string& text);

    /// Raw stored value of a printer number (8001..8050) or capability (8501..8561); no rules, no
    /// conversion; 0 for an index outside them. CharacterSet reads the common CharacterSet.
    long GetNumber(long index) const;
    /// Stores a printer number or capability as it is (for the pipeline and the model); false for an
    /// index outside them.
    bool StoreNumber(long index, long value);

    // Checks used by the life cycle and the output front ends.
    /// Busy: State OPOS_S_BUSY and AsyncMode false.
    bool IsBusy() const;
    /// Printer condition check for a station value: 108 off or offline, 201 cover open, then per station
    /// bit 202/203/204 paper empty; else 0.
    long StationCheck(long station) const;
    /// The receipt station check answers 108, 201 or 203.
    bool IsPrinterNotReady() const;
    /// True when a status reply says the printer cannot print now: off line, cover open or paper out. Such
    /// a printer takes no print data until its status changes.
    static bool StatusStopsPrinting(const std::uint8_t* status, int length);
    bool IsValidStation(long station) const;
    bool IsBarcodeStation(long station) const;
    bool IsBitmapStation(long station) const;
    /// The supported symbologies: CBarcodeBuilder::IsSupportedSymbology, the one rule of the barcode bytes.
    static bool IsValidSymbology(long symbology);
    bool IsValidAlignment(long station, long alignment) const;
    static bool IsValidTextPosition(long position);
    bool IsValidRotation(long rotation) const;

    // Paper setting and line characters.
    long GetPaperSetting() const { return m_entry.paperSetting; }
    /// ':', 'L', 'P' or 'R'; '\0' for an unknown paper setting.
    char GetPaperClass() const { return m_paperClass.load(); }
    /// Printing width of the paper setting in millimetres (0 for an unknown setting).
    long GetPrintingWidth() const { return m_printingWidth.load(); }
    /// The numbers of RecLineCharsList in list order.
    std::vector<long> GetRecLineCharsList() const;
    /// Line character counts for the character size of font (the model uses them when print data changes
    /// the size); 0 for an unknown paper class.
    long DoubleWideCount(const CPrinterFontState& font) const;
    /// The Model's paper row of the applied paper setting; nullptr for an unknown setting.
    const CPaperRow* CurrentPaperRow() const;
    /// A snapshot of the properties for an output request; its parse font state is unchanged (all -1).
    CPrinterState Snapshot() const;
    long SingleWidthCount(const CPrinterFontState& font) const;
    long SmallFontCount(const CPrinterFontState& font) const;
    long NormalFontCount(const CPrinterFontState& font) const;
    /// Adjusts font (small font, double wide, double high) to a RecLineChars value of the paper class.
    void ApplyLineCharsToFont(long lineChars, CPrinterFontState& font) const;

    /// MapMode conversion of a length to printer dots and back (8 dots a millimetre, rounded half up).
    static long ToDots(long value, long mapMode);
    static long FromDots(long dots, long mapMode);

    /// The bitmaps stored with SetBitmap and the logos stored with SetLogo (each guarded by its own lock).
    CSavedBitmapInfo& SavedBitmaps() { return m_savedBitmaps; }
    CSavedLogo& SavedLogo() { return m_savedLogo; }

    // Station font state: the attributes in force at the printer for the receipt station.
    CPrinterFontState GetStationFontState() const;
    void SetStationFontState(const CPrinterFontState& font);

    // Frequently used values.
    long GetAsyncMode() const { return GetNumber(PIDXPtr_AsyncMode); }
    long GetMapMode() const { return GetNumber(PIDXPtr_MapMode); }
    long GetRecLineChars() const { return GetNumber(PIDXPtr_RecLineChars); }
    long GetRecLineHeight() const { return GetNumber(PIDXPtr_RecLineHeight); }
    long GetRecLineSpacing() const { return GetNumber(PIDXPtr_RecLineSpacing); }
    long GetRecLineWidth() const { return GetNumber(PIDXPtr_RecLineWidth); }
    long GetRecLetterQuality() const { return GetNumber(PIDXPtr_RecLetterQuality); }
    long GetCoverOpen() const { return GetNumber(PIDXPtr_CoverOpen); }
    long GetRecEmpty() const { return GetNumber(PIDXPtr_RecEmpty); }
    long GetRecNearEnd() const { return GetNumber(PIDXPtr_RecNearEnd); }
    long GetFlagWhenIdle() const { return GetNumber(PIDXPtr_FlagWhenIdle); }
    /// The rotation set by RotatePrint (not a PIDX property).
    long GetCurrentRotation() const { return m_currentRotation.load(); }
    void SetCurrentRotation(long rotation) { m_currentRotation.store(rotation); }

private:
    static constexpr long kNumberBase = 8000;
    static constexpr long kNumberCount = 51;  // 8001..8050
    static constexpr long kCapBase = 8500;
    static constexpr long kCapCount = 62;  // 8501..8561

    void ResetPrinter();
    void ApplyPaperSetting();
    bool IsInCharacterSetList(long value) const;
    /// What a change of index does before its value is stored: events frozen, refusals, the bytes that a
    /// CharacterSet, RecLineChars or RecLineHeight change sends (and RecLineHeight's value in steps). False
    /// when the change ends there (ResultCode is set where it says so).
    bool ActBeforeStoring(long index, long& value, CPropertyCommandHook& hook, IStatusEventSink* events);
    /// The storing rule of one index; false when the value is not accepted.
    bool StoreByRule(long index, long value);
    /// Converts the nine stored line metrics from one MapMode to another.
    void ConvertLineMetrics(long fromMode, long toMode);
    bool StationHas(long station, long recCap, long slpCap) const;

    std::array<std::atomic<long>, kNumberCount> m_numbers{};
    std::array<std::atomic<long>, kCapCount> m_caps{};
    std::atomic<long> m_currentRotation{0};
    std::atomic<char> m_paperClass{'\0'};
    std::atomic<long> m_printingWidth{0};
    CSavedBitmapInfo m_savedBitmaps;
    CSavedLogo m_savedLogo;
    PrinterEntryValues m_entry;  ///< written at OpenService on the Control Object's thread only

    mutable std::mutex m_fontMutex;
    CPrinterFontState m_stationFont;  ///< guarded by m_fontMutex
};

}  // namespace svc
