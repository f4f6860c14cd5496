// Every OPOS property of the POSPrinter service object: defaults and PIDX access with its rules (the checks
// and status reports are in PrinterPropertiesChecks.cpp, the paper setting in PrinterPropertiesPaper.cpp).
#include "service_object/core/PrinterProperties.h"

#include <algorithm>
#include <string_view>

#include "service_object/base/Opos.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {
namespace {

/// Reads a decimal number at the start of text (optional sign, leading digits; 0 when there are none).
long LeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    // Blanks are skipped because a list may have them after its commas; "48, 32" has to give 48
    // and 32, not 48 and 0.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long value = 0;
    // Reading stops at the first character that is no digit and the rest is ignored, so "48 x"
    // gives 48.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The test comes before the multiplication, so value ends at 1000000009 at most (100000000
        // * 10 + 9) and fits even a 32-bit long.
        if (value > 100000000) {
            break;  // far beyond any line character count
        }
        value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

// Keeps list order and duplicates. An empty list gives no numbers, but an empty entry gives a 0:
// "48,,32" becomes 48, 0, 32, and a trailing comma adds a final 0.
std::vector<long> SplitNumbers(const std::u16string& list) {
    std::vector<long> numbers;
    if (list.empty()) {
        return numbers;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(u',', start);
        // For the last entry comma is npos, so comma - start is a huge unsigned count; substr cuts
        // it to the end of the text. A start equal to the text's length is still valid and gives
        // an empty view.
        numbers.push_back(LeadingNumber(std::u16string_view(list).substr(start, comma - start)));
        if (comma == std::u16string::npos) {
            break;
        }
        start = comma + 1;
    }
    return numbers;
}

void Send(CPropertyCommandHook& hook, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) {
        hook.SendData(bytes);
    }
}

}  // namespace

CPrinterProperties::CPrinterProperties() {
    Reset();
}

CPrinterProperties::~CPrinterProperties() = default;

// Only the entry values and the Model change here. Property values derived from them, such as
// RecLetterQuality and the default RecLineChars, follow at the next Reset.
void CPrinterProperties::SetEntryValues(const PrinterEntryValues& values) {
    m_entry = values;
    SetModel(values.model);
}

// The order matters: ResetPrinter zeroes all printer numbers, clears the paper class and empties
// RecLineCharsList, so the paper setting has to be applied after it or its results would be lost.
void CPrinterProperties::Reset() {
    ResetCommon();
    ResetPrinter();
    ApplyPaperSetting();
}

void CPrinterProperties::ResetPrinter() {
    const CPrinterModelInfo& info = GetModel();
    // Everything is cleared first, so the code below names only the values that do not start at 0.
    // Each store is atomic but the reset as a whole is not; a thread reading meanwhile can see a 0
    // that is about to be replaced.
    for (auto& n : m_numbers) {
        n = 0;
    }
    for (auto& c : m_caps) {
        c = 0;
    }
    m_currentRotation = 0;
    m_paperClass = '\0';  // the paper setting gives it; an unknown setting leaves none

    // CharacterSet lives in the common properties, so the clearing loops above do not touch it.
    SetCharacterSet(850);
    StoreNumber(PIDXPtr_ErrorLevel, PTR_EL_NONE);
    StoreNumber(PIDXPtr_MapMode, PTR_MM_DOTS);
    StoreNumber(PIDXPtr_RotateSpecial, PTR_RP_NORMAL);
    StoreNumber(PIDXPtr_RecCartridgeState, PTR_CART_OK);
    StoreNumber(PIDXPtr_SlpCartridgeState, PTR_CART_OK);
    StoreNumber(PIDXPtr_RecLetterQuality, m_entry.priority != 0 ? 1 : 0);
    StoreNumber(PIDXPtr_RecLineChars, info.defaultRecLineChars);
    // Height and spacing are in dots, matching the MapMode stored above: 24 dots are 3 mm at 8
    // dots a millimetre. The same pair, 24 and 34, is what a RecLineHeight change restores for
    // normal height.
    StoreNumber(PIDXPtr_RecLineHeight, 24);
    StoreNumber(PIDXPtr_RecLineSpacing, 34);
    StoreNumber(PIDXPtr_RecLinesToPaperCut, 1);

    StoreNumber(PIDXPtr_CapCharacterSet, PTR_CCS_ASCII);
    StoreNumber(PIDXPtr_CapCoverSensor, 1);
    StoreNumber(PIDXPtr_CapRec2Color, info.capRec2Color);
    // Plain yes/no capabilities that hold for every Model; those that depend on the Model are
    // taken from info. A capability not set in this method stays 0 and reads as absent.
    for (long cap :
         {PIDXPtr_CapRecBarCode, PIDXPtr_CapRecBitmap, PIDXPtr_CapRecBold, PIDXPtr_CapRecDhigh,
          PIDXPtr_CapRecDwide, PIDXPtr_CapRecDwideDhigh, PIDXPtr_CapRecEmptySensor,
          PIDXPtr_CapRecNearEndSensor, PIDXPtr_CapRecItalic, PIDXPtr_CapRecUnderline, PIDXPtr_CapRecLeft90,
          PIDXPtr_CapRecRight90, PIDXPtr_CapRecRotate180, PIDXPtr_CapRecPapercut, PIDXPtr_CapRecPresent,
          PIDXPtr_CapMapCharacterSet, PIDXPtr_CapTransaction}) {
        StoreNumber(cap, 1);
    }
    StoreNumber(PIDXPtr_CapRecColor, PTR_COLOR_PRIMARY);
    StoreNumber(PIDXPtr_CapRecMarkFeed, PTR_MF_TO_TAKEUP | PTR_MF_TO_CUTTER);
    StoreNumber(PIDXPtr_CapRecPageMode, info.capRecPageMode);

    SetText(PIDXPtr_CharacterSetList, info.characterSetList);
    // Texts are outside the two clearing loops, so those without a default are emptied one by one;
    // otherwise a value from before the reset would survive.
    for (long index : {PIDXPtr_JrnLineCharsList, PIDXPtr_SlpLineCharsList, PIDXPtr_ErrorString,
                       PIDXPtr_SlpBarCodeRotationList, PIDXPtr_SlpBitmapRotationList,
                       PIDXPtr_PageModePrintArea, PIDXPtr_RecLineCharsList}) {
        SetText(index, {});
    }
    SetText(PIDXPtr_FontTypefaceList, u"1 Font A, 2 Font B");
    SetText(PIDXPtr_RecBarCodeRotationList, u"0");
    SetText(PIDXPtr_RecBitmapRotationList, u"0,R90,L90,180");
    SetText(PIDXPtr_PageModeArea, info.pageModeArea);

    SetStationFontState(CPrinterFontState());
}

long CPrinterProperties::GetNumber(long index) const {
    // Tested before the ranges because the value is kept in the common properties, not in
    // m_numbers. StoreNumber makes the same exception, so both always use the same storage.
    if (index == PIDXPtr_CharacterSet) {
        return GetCharacterSet();
    }
    // The lower bound is exclusive, so slot 0 is never used: 8001 maps to slot 1, 8050 to slot 50,
    // and 8051 falls through.
    if (index > kNumberBase && index < kNumberBase + kNumberCount) {
        return m_numbers[static_cast<std::size_t>(index - kNumberBase)].load();
    }
    if (index > kCapBase && index < kCapBase + kCapCount) {
        return m_caps[static_cast<std::size_t>(index - kCapBase)].load();
    }
    return 0;
}

bool CPrinterProperties::StoreNumber(long index, long value) {
    if (index == PIDXPtr_CharacterSet) {
        SetCharacterSet(value);
        return true;
    }
    if (index > kNumberBase && index < kNumberBase + kNumberCount) {
        m_numbers[static_cast<std::size_t>(index - kNumberBase)] = value;
        return true;
    }
    if (index > kCapBase && index < kCapBase + kCapCount) {
        m_caps[static_cast<std::size_t>(index - kCapBase)] = value;
        return true;
    }
    return false;
}

long CPrinterProperties::GetPropertyNumber(long index) {
    switch (index) {
        case PIDX_Claimed:
            // The masked flag word is returned as it is, so a set flag reads as the value of
            // kFlagClaimed; callers should compare with 0. DeviceEnabled below works the same way.
            return GetFlags() & kFlagClaimed;
        case PIDX_DataEventEnabled:
            return GetDataEventEnabled();
        case PIDX_DeviceEnabled:
            return GetFlags() & kFlagDeviceEnabled;
        case PIDX_FreezeEvents:
            return GetFreezeEvents();
        case PIDX_OutputID:
            return GetOutputID();
        case PIDX_ResultCode:
            return GetResultCode();
        case PIDX_ResultCodeExtended:
            return GetResultCodeExtended();
        case PIDX_ServiceObjectVersion:
            return kServiceObjectVersion;
        case PIDX_State:
            return GetState();
        case PIDX_AutoDisable:
            return GetAutoDisable();
        case PIDX_BinaryConversion:
            return GetBinaryConversion();
        case PIDX_DataCount:
            return 0;
        case PIDX_PowerNotify:
            return GetPowerNotify();
        case PIDX_PowerState:
            return GetPowerState();
        case PIDX_CapPowerReporting:
            return GetCapPowerReporting();
        case PIDX_CapStatisticsReporting:
            return GetCapStatisticsReporting();
        case PIDX_CapUpdateStatistics:
            return GetCapUpdateStatistics();
        case PIDX_CapCompareFirmwareVersion:
            // The closed state affects only ResultCode; the value is still returned.
            if (!IsOpened()) {
                SetResult(OPOS_E_CLOSED);
            }
            return GetCapCompareFirmwareVersion();
        case PIDX_CapUpdateFirmware:
            return GetCapUpdateFirmware();
        default:
            return GetNumber(index);
    }
}

std::u16string CPrinterProperties::GetPropertyText(long index) {
    switch (index) {
        case PIDX_CheckHealthText:
            return GetCheckHealthText();
        case PIDX_DeviceDescription:
            // The constant is also written to the text store, so a later GetText of this index
            // finds the same text. The two cases below do likewise.
            SetText(index, kDeviceDescription);
            return kDeviceDescription;
        case PIDX_DeviceName:
            SetText(index, kDeviceName);
            return kDeviceName;
        case PIDX_ServiceObjectDescription:
            SetText(index, kServiceObjectDescription);
            return kServiceObjectDescription;
        default:
            // This relies on the printer text indexes being numbered consecutively from
            // CharacterSetList to PageModePrintArea. An index outside that range gives an empty
            // text and leaves ResultCode alone.
            if (index >= PIDXPtr_CharacterSetList && index <= PIDXPtr_PageModePrintArea) {
                return GetText(index);
            }
            return {};
    }
}

void CPrinterProperties::SetPropertyString(long index, const std::u16string& text) {
    if (index != PIDXPtr_PageModePrintArea) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    SetText(index, text);
    SetResult(OPOS_SUCCESS);
}

void CPrinterProperties::SetPropertyNumber(long index, long value, CPropertyCommandHook& hook,
                                           IStatusEventSink* events) {
    // Comes before the command lock and before any rule, so it holds for every index: with the
    // cover open, even a FreezeEvents change is refused and nothing is sent.
    if (IsPrinterNotReady()) {
        SetResult(OPOS_E_OFFLINE);
        return;
    }
    // Held to the end of the method, so the bytes sent and the read, change and write back of the
    // station font state form one step that the model's output cannot interleave with.
    CCommandLockGuard commandLock(hook);
    // Taken before anything is stored; the comparison further down needs the old count.
    const long previousLineChars = GetRecLineChars();
    // value goes in by reference and may come back changed (RecLineHeight is turned into one of
    // two steps). On false, ResultCode already holds the outcome, or is left untouched for
    // RecLineSpacing.
    if (!ActBeforeStoring(index, value, hook, events)) return;

    if (!IsOpened()) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const bool accepted = StoreByRule(index, value);
    SetResult(accepted ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    // The status thread can report a cover or paper change while this runs, so the condition is
    // tested again. The value stays stored; only ResultCode turns to OPOS_E_OFFLINE.
    if (IsPrinterNotReady()) {
        SetResult(OPOS_E_OFFLINE);
    }
    if (index == PIDX_FreezeEvents && events != nullptr) {
        events->SetFrozen(GetFreezeEvents() == 1);
    }
    // Compares the stored count, not the requested one, because StoreByRule may choose another. If
    // 40 is asked for, 42 is chosen and 42 was already in force, no selection bytes are needed.
    if (index == PIDXPtr_RecLineChars && accepted && GetRecLineChars() != previousLineChars) {
        const long lineChars = GetRecLineChars();
        CPrinterFontState font = GetStationFontState();
        std::vector<std::uint8_t> bytes;
        CPrinterCommandSet(GetModel(), static_cast<int>(GetCharacterSet()))
            .SelectLineChars(bytes, static_cast<int>(lineChars), GetPaperClass(), font.IsDoubleHigh());
        Send(hook, bytes);
        // The font state must follow the bytes just sent, since later attribute commands are built
        // from it. The copy is adjusted and written back under the command lock.
        ApplyLineCharsToFont(lineChars, font);
        SetStationFontState(font);
    }
}

bool CPrinterProperties::ActBeforeStoring(long index, long& value, CPropertyCommandHook& hook,
                                          IStatusEventSink* events) {
    // Built for the CharacterSet still stored, which is the one in force at the printer until the
    // new value is sent.
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    std::vector<std::uint8_t> bytes;
    switch (index) {
        case PIDX_FreezeEvents:
            // Events are frozen before the value is stored, so none slips out in between.
            // SetPropertyNumber sets the sink again from the stored value afterwards.
            if (events != nullptr) {
                events->SetFrozen(value > 0);
            }
            return true;
        case PIDX_PowerNotify:
            // Power notification can change only while the device is disabled, and only to one of
            // the two defined values.
            if (IsDeviceEnabled() || (value != OPOS_PN_DISABLED && value != OPOS_PN_ENABLED)) {
                SetResult(OPOS_E_ILLEGAL);
                return false;
            }
            return true;
        case PIDXPtr_RecLetterQuality:
        case PIDXPtr_CartridgeNotify:
            SetResult(OPOS_E_ILLEGAL);
            return false;
        case PIDXPtr_CharacterSet: {
            if (StateCheck() != 0 || !IsInCharacterSetList(value)) {
                SetResult(OPOS_E_ILLEGAL);
                return false;
            }
            // An answer of 0 refuses the value before anything is sent or stored, so printer and
            // property keep the old character set.
            if (commands.SelectCodePage(bytes, static_cast<int>(value)) == 0) {
                SetResult(OPOS_E_ILLEGAL);
                return false;
            }
            Send(hook, bytes);
            if (GetModel().codePageResetsAttributes) {
                // Restore the attributes in the new code page's command form.
                bytes.clear();
                // The stored CharacterSet is still the old one, because StoreByRule runs later;
                // the new value is therefore passed in explicitly and commands cannot be reused.
                CPrinterCommandSet(GetModel(), static_cast<int>(value))
                    .NormalAttributes(bytes, GetStationFontState(), static_cast<int>(GetRecLineChars()),
                                      GetPaperClass());
                Send(hook, bytes);
            }
            return true;
        }
        case PIDXPtr_RecLineChars:
            // Sent for each RecLineChars change, even when the count ends up the same. The bytes
            // that select the count follow in SetPropertyNumber, once StoreByRule has chosen it.
            commands.DefaultLineSpacing(bytes);
            Send(hook, bytes);
            return true;
        case PIDXPtr_RecLineHeight: {
            if (StateCheck() != 0) {
                SetResult(OPOS_E_ILLEGAL);
                return false;
            }
            const long mapMode = GetMapMode();
            // The printer has two heights, so a request becomes 24 or 48 dots. In dots, 24 or less
            // gives 24 and 30 gives 48; in metric units of 0.01 mm, 400 is 32 dots, hence high,
            // and is stored as 600 (48 dots).
            const bool high = ToDots(value, mapMode) > 24;
            CPrinterFontState font = GetStationFontState();
            // The command sets width and height together, so the present width is passed along to
            // keep it unchanged.
            commands.DoubleSize(bytes, font.IsDoubleWide(), high);
            font.SetDoubleHigh(high ? 1 : 0);
            SetStationFontState(font);
            StoreNumber(PIDXPtr_RecLineSpacing, high ? 68 : 34);  // in dots whatever MapMode is
            // Writes back through the reference, so StoreByRule stores the height really in force
            // rather than the one asked for.
            value = FromDots(high ? 48 : 24, mapMode);
            commands.DefaultLineSpacing(bytes);
            Send(hook, bytes);
            return true;
        }
        case PIDXPtr_RecLineSpacing:
            return false;  // ignored: nothing changes, ResultCode stays
        default:
            return true;
    }
}

bool CPrinterProperties::StoreByRule(long index, long value) {
    switch (index) {
        case PIDX_DataEventEnabled:
            SetDataEventEnabled(value);
            return true;
        case PIDX_DeviceEnabled:
            // The claim is required for disabling as well as enabling.
            if (!IsClaimed()) {
                return false;
            }
            if (value != 0) {
                SetDeviceEnabled(true);
                // The power state starts as unknown on enabling; OnStatus sets it when a status
                // report arrives.
                SetPowerState(PWR_S_UNKNOWN);
            } else {
                SetDeviceEnabled(false);
            }
            return true;
        case PIDX_FreezeEvents:
            SetFreezeEvents(value);
            return true;
        case PIDX_AutoDisable:
            SetAutoDisable(value);
            return true;
        case PIDX_PowerNotify:
            SetPowerNotify(value);
            return true;
        case PIDXPtr_AsyncMode:
        case PIDXPtr_CharacterSet:
        case PIDXPtr_FlagWhenIdle:
        case PIDXPtr_JrnLetterQuality:
        case PIDXPtr_JrnLineChars:
        case PIDXPtr_JrnLineHeight:
        case PIDXPtr_JrnLineSpacing:
        case PIDXPtr_RecLineHeight:
        case PIDXPtr_SlpLetterQuality:
        case PIDXPtr_SlpLineChars:
        case PIDXPtr_SlpLineHeight:
        case PIDXPtr_SlpLineSpacing:
        case PIDXPtr_RotateSpecial:
        case PIDXPtr_JrnCurrentCartridge:
        case PIDXPtr_RecCurrentCartridge:
        case PIDXPtr_SlpCurrentCartridge:
        case PIDXPtr_PageModeHorizontalPosition:
        case PIDXPtr_PageModePrintDirection:
        case PIDXPtr_PageModeVerticalPosition:
            // Stored without a range check; anything that needed refusing or adjusting was handled
            // in ActBeforeStoring.
            return StoreNumber(index, value);
        case PIDXPtr_MapMode: {
            // Only the four OPOS modes: any other would turn every stored line metric into 0.
            if (value < PTR_MM_DOTS || value > PTR_MM_METRIC) {
                return false;
            }
            const long previous = GetMapMode();
            // Converting between equal modes is skipped. On a real change the stored metrics keep
            // their length in the new unit: a line height of 24 dots (3 mm) becomes 300 in metric.
            if (value != previous) {
                StoreNumber(index, value);
                ConvertLineMetrics(previous, value);
            }
            return true;
        }
        case PIDXPtr_RecLineChars: {
            // The list is empty after a reset until the paper setting fills it; without entries
            // there is no count to choose, so the change is refused.
            const std::vector<long> list = GetRecLineCharsList();
            if (GetNumber(PIDXPtr_CapRecPresent) == 0 || list.empty()) {
                return false;
            }
            long largest = list.front();
            for (long n : list) {
                largest = std::max(largest, n);
            }
            long chosen = largest;
            // The backward walk takes the first entry that holds at least value characters. For a
            // list running from widest to narrowest, such as 48,42,32, a request for 40 gives 42.
            // Zero, negative or too large requests keep the largest entry, 48. Within the range a
            // match always exists, as the largest entry itself qualifies.
            if (value > 0 && value <= largest) {
                for (auto it = list.rbegin(); it != list.rend(); ++it) {
                    if (*it >= value) {
                        chosen = *it;
                        break;
                    }
                }
            }
            return StoreNumber(index, chosen);
        }
        case PIDXPtr_MapCharacterSet:
            return GetNumber(PIDXPtr_CapMapCharacterSet) != 0 && StoreNumber(index, value);
        case PIDXPtr_PageModeStation:
            return (value == PTR_S_RECEIPT || value == PTR_S_SLIP) && StoreNumber(index, value);
        default:
            return false;
    }
}

bool CPrinterProperties::IsInCharacterSetList(long value) const {
    // The text is parsed anew on each call, so the test follows the list of the Model in use. Only
    // an exact match counts, and an empty list accepts nothing.
    for (long entry : SplitNumbers(GetText(PIDXPtr_CharacterSetList))) {
        if (entry == value) {
            return true;
        }
    }
    return false;
}

std::vector<long> CPrinterProperties::GetRecLineCharsList() const {
    return SplitNumbers(GetText(PIDXPtr_RecLineCharsList));
}

CPrinterFontState CPrinterProperties::GetStationFontState() const {
    // The lock covers just this copy. A caller that changes the copy and stores it again needs the
    // command lock around both calls, or another thread's change could be overwritten.
    std::lock_guard lock(m_fontMutex);
    return m_stationFont;
}

void CPrinterProperties::SetStationFontState(const CPrinterFontState& font) {
    std::lock_guard lock(m_fontMutex);
    m_stationFont = font;
}

long CPrinterProperties::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    // Uses the same NormalAttributes call as a CharacterSet change, so both bring the printer to
    // the attributes held in the station font state.
    return commands.NormalAttributes(buffer, GetStationFontState(), static_cast<int>(GetRecLineChars()),
                                     GetPaperClass());
}

long CPrinterProperties::BuildModeCommand(std::vector<std::uint8_t>& buffer) {
    // These commands depend only on the Model and CharacterSet, so unlike BuildInitSequence no
    // font state, line count or paper class is read.
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    return commands.InitialCommands(buffer);
}

}  // namespace svc
