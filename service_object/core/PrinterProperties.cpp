// Every OPOS property of the POSPrinter service object: defaults, PIDX access with its rules, status reports.
#include "service_object/core/PrinterProperties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "service_object/base/Opos.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/translation/BarcodeBuilder.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {
namespace {

std::u16string JoinNumbers(const std::array<long, 3>& numbers) {
    std::u16string text;
    for (long n : numbers) {
        if (!text.empty()) {
            text += u',';
        }
        for (char c : std::to_string(n)) {
            text += static_cast<char16_t>(c);
        }
    }
    return text;
}

/// Reads a decimal number at the start of text (optional sign, leading digits; 0 when there are none).
long LeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value > 100000000) {
            break;  // far beyond any line character count
        }
        value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

std::vector<long> SplitNumbers(const std::u16string& list) {
    std::vector<long> numbers;
    if (list.empty()) {
        return numbers;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(u',', start);
        numbers.push_back(LeadingNumber(std::u16string_view(list).substr(start, comma - start)));
        if (comma == std::u16string::npos) {
            break;
        }
        start = comma + 1;
    }
    return numbers;
}

bool IsBit(std::uint8_t value, int bit) {
    return (value & (1u << bit)) != 0;
}

/// Millimetres per MapMode unit; 0 for an unknown mode (dots have no factor).
double MillimetresPerUnit(long mapMode) {
    switch (mapMode) {
        case PTR_MM_TWIPS:
            return 0.017638888888888888;
        case PTR_MM_ENGLISH:
            return 0.0254;
        case PTR_MM_METRIC:
            return 0.01;
        default:
            return 0.0;
    }
}

// Adds 0.5 and truncates toward zero; results beyond the range of long are clamped to its ends, so that a
// metric at the type's limits converts to a defined value in every MapMode.
long RoundHalfUp(double value) {
    const double rounded = std::trunc(value + 0.5);
    if (rounded >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
    return static_cast<long>(rounded);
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

void CPrinterProperties::SetEntryValues(const PrinterEntryValues& values) {
    m_entry = values;
    SetModel(values.model);
}

void CPrinterProperties::Reset() {
    ResetCommon();
    ResetPrinter();
    ApplyPaperSetting();
}

void CPrinterProperties::ResetPrinter() {
    const CPrinterModelInfo& info = GetModel();
    for (auto& n : m_numbers) {
        n = 0;
    }
    for (auto& c : m_caps) {
        c = 0;
    }
    m_currentRotation = 0;
    m_paperClass = '\0';  // the paper setting gives it; an unknown setting leaves none

    SetCharacterSet(850);
    StoreNumber(PIDXPtr_ErrorLevel, PTR_EL_NONE);
    StoreNumber(PIDXPtr_MapMode, PTR_MM_DOTS);
    StoreNumber(PIDXPtr_RotateSpecial, PTR_RP_NORMAL);
    StoreNumber(PIDXPtr_RecCartridgeState, PTR_CART_OK);
    StoreNumber(PIDXPtr_SlpCartridgeState, PTR_CART_OK);
    StoreNumber(PIDXPtr_RecLetterQuality, m_entry.priority != 0 ? 1 : 0);
    StoreNumber(PIDXPtr_RecLineChars, info.defaultRecLineChars);
    StoreNumber(PIDXPtr_RecLineHeight, 24);
    StoreNumber(PIDXPtr_RecLineSpacing, 34);
    StoreNumber(PIDXPtr_RecLinesToPaperCut, 1);

    StoreNumber(PIDXPtr_CapCharacterSet, PTR_CCS_ASCII);
    StoreNumber(PIDXPtr_CapCoverSensor, 1);
    StoreNumber(PIDXPtr_CapRec2Color, info.capRec2Color);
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

void CPrinterProperties::ApplyPaperSetting() {
    const long setting = m_entry.paperSetting;
    const CPaperRow* row = GetModel().PaperRow(setting);
    if (row == nullptr) {
        // An unknown setting has no printing width, no line character list and no paper class.
        m_printingWidth = 0;
        StoreNumber(PIDXPtr_RecLineWidth, 0);
        return;
    }
    m_printingWidth = row->widthMm;
    m_paperClass = row->paperClass;
    SetText(PIDXPtr_RecLineCharsList, JoinNumbers(row->lineChars));
    StoreNumber(PIDXPtr_RecLineWidth, FromDots(row->widthMm * 8, GetMapMode()));
}

long CPrinterProperties::GetNumber(long index) const {
    if (index == PIDXPtr_CharacterSet) {
        return GetCharacterSet();
    }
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
            SetText(index, kDeviceDescription);
            return kDeviceDescription;
        case PIDX_DeviceName:
            SetText(index, kDeviceName);
            return kDeviceName;
        case PIDX_ServiceObjectDescription:
            SetText(index, kServiceObjectDescription);
            return kServiceObjectDescription;
        default:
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
    if (IsPrinterNotReady()) {
        SetResult(OPOS_E_OFFLINE);
        return;
    }
    CCommandLockGuard commandLock(hook);
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    std::vector<std::uint8_t> bytes;

    // Cases that act before the value is stored; some send bytes.
    long previousLineChars = 0;
    switch (index) {
        case PIDX_FreezeEvents:
            if (events != nullptr) {
                events->SetFrozen(value > 0);
            }
            break;
        case PIDX_PowerNotify:
            if (IsDeviceEnabled() || (value != OPOS_PN_DISABLED && value != OPOS_PN_ENABLED)) {
                SetResult(OPOS_E_ILLEGAL);
                return;
            }
            break;
        case PIDXPtr_RecLetterQuality:
        case PIDXPtr_CartridgeNotify:
            SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXPtr_CharacterSet: {
            if (StateCheck() != 0 || !IsInCharacterSetList(value)) {
                SetResult(OPOS_E_ILLEGAL);
                return;
            }
            if (commands.SelectCodePage(bytes, static_cast<int>(value)) == 0) {
                SetResult(OPOS_E_ILLEGAL);
                return;
            }
            Send(hook, bytes);
            if (GetModel().codePageResetsAttributes) {
                // Restore the attributes in the new code page's command form.
                bytes.clear();
                CPrinterCommandSet(GetModel(), static_cast<int>(value))
                    .NormalAttributes(bytes, GetStationFontState(), static_cast<int>(GetRecLineChars()),
                                      GetPaperClass());
                Send(hook, bytes);
            }
            break;
        }
        case PIDXPtr_RecLineChars:
            commands.DefaultLineSpacing(bytes);
            Send(hook, bytes);
            previousLineChars = GetRecLineChars();
            break;
        case PIDXPtr_RecLineHeight: {
            if (StateCheck() != 0) {
                SetResult(OPOS_E_ILLEGAL);
                return;
            }
            const long mapMode = GetMapMode();
            const bool high = ToDots(value, mapMode) > 24;
            CPrinterFontState font = GetStationFontState();
            commands.DoubleSize(bytes, font.IsDoubleWide(), high);
            font.SetDoubleHigh(high ? 1 : 0);
            SetStationFontState(font);
            StoreNumber(PIDXPtr_RecLineSpacing, high ? 68 : 34);  // in dots whatever MapMode is
            value = FromDots(high ? 48 : 24, mapMode);
            commands.DefaultLineSpacing(bytes);
            Send(hook, bytes);
            break;
        }
        case PIDXPtr_RecLineSpacing:
            return;  // ignored: nothing changes, ResultCode stays
        default:
            break;
    }

    if (!IsOpened()) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const bool accepted = StoreByRule(index, value);
    SetResult(accepted ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    if (IsPrinterNotReady()) {
        SetResult(OPOS_E_OFFLINE);
    }
    if (index == PIDX_FreezeEvents && events != nullptr) {
        events->SetFrozen(GetFreezeEvents() == 1);
    }
    if (index == PIDXPtr_RecLineChars && accepted && GetRecLineChars() != previousLineChars) {
        const long lineChars = GetRecLineChars();
        CPrinterFontState font = GetStationFontState();
        bytes.clear();
        commands.SelectLineChars(bytes, static_cast<int>(lineChars), GetPaperClass(), font.IsDoubleHigh());
        Send(hook, bytes);
        ApplyLineCharsToFont(lineChars, font);
        SetStationFontState(font);
    }
}

bool CPrinterProperties::StoreByRule(long index, long value) {
    switch (index) {
        case PIDX_DataEventEnabled:
            SetDataEventEnabled(value);
            return true;
        case PIDX_DeviceEnabled:
            if (!IsClaimed()) {
                return false;
            }
            if (value != 0) {
                SetDeviceEnabled(true);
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
            return StoreNumber(index, value);
        case PIDXPtr_MapMode: {
            // Only the four OPOS modes: any other would turn every stored line metric into 0.
            if (value < PTR_MM_DOTS || value > PTR_MM_METRIC) {
                return false;
            }
            const long previous = GetMapMode();
            if (value != previous) {
                StoreNumber(index, value);
                ConvertLineMetrics(previous, value);
            }
            return true;
        }
        case PIDXPtr_RecLineChars: {
            const std::vector<long> list = GetRecLineCharsList();
            if (GetNumber(PIDXPtr_CapRecPresent) == 0 || list.empty()) {
                return false;
            }
            long largest = list.front();
            for (long n : list) {
                largest = std::max(largest, n);
            }
            long chosen = largest;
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

void CPrinterProperties::ConvertLineMetrics(long fromMode, long toMode) {
    for (long index : {PIDXPtr_JrnLineHeight, PIDXPtr_JrnLineSpacing, PIDXPtr_JrnLineWidth,
                       PIDXPtr_RecLineHeight, PIDXPtr_RecLineSpacing, PIDXPtr_RecLineWidth,
                       PIDXPtr_SlpLineHeight, PIDXPtr_SlpLineSpacing, PIDXPtr_SlpLineWidth}) {
        const long value = GetNumber(index);
        if (value != 0) {
            StoreNumber(index, FromDots(ToDots(value, fromMode), toMode));
        }
    }
}

long CPrinterProperties::ToDots(long value, long mapMode) {
    if (mapMode == PTR_MM_DOTS) {
        return value;
    }
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) {
        return 0;
    }
    return RoundHalfUp(static_cast<double>(value) * factor * 8.0);
}

long CPrinterProperties::FromDots(long dots, long mapMode) {
    if (mapMode == PTR_MM_DOTS) {
        return dots;
    }
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) {
        return 0;
    }
    return RoundHalfUp(static_cast<double>(dots) * 0.125 / factor);
}

bool CPrinterProperties::IsInCharacterSetList(long value) const {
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

bool CPrinterProperties::IsBusy() const {
    return GetState() == OPOS_S_BUSY && GetAsyncMode() == 0;
}

long CPrinterProperties::StationCheck(long station) const {
    const long power = GetPowerState();
    if (power == PWR_S_OFF || power == PWR_S_OFFLINE || power == PWR_S_OFF_OFFLINE) {
        return OPOS_E_OFFLINE;
    }
    if (GetCoverOpen() != 0) {
        return OPOS_EPTR_COVER_OPEN;
    }
    if (station < 1 || station > 6) {
        return 0;
    }
    if ((station & PTR_S_JOURNAL) != 0 && GetNumber(PIDXPtr_JrnEmpty) != 0) {
        return OPOS_EPTR_JRN_EMPTY;
    }
    if ((station & PTR_S_RECEIPT) != 0 && GetRecEmpty() != 0) {
        return OPOS_EPTR_REC_EMPTY;
    }
    if ((station & PTR_S_SLIP) != 0 && GetNumber(PIDXPtr_SlpEmpty) != 0) {
        return OPOS_EPTR_SLP_EMPTY;
    }
    return 0;
}

bool CPrinterProperties::IsPrinterNotReady() const {
    const long code = StationCheck(PTR_S_RECEIPT);
    return code == OPOS_E_OFFLINE || code == OPOS_EPTR_COVER_OPEN || code == OPOS_EPTR_REC_EMPTY;
}

bool CPrinterProperties::IsValidStation(long station) const {
    if (station < 1 || station > 6) {
        return false;
    }
    return ((station & PTR_S_JOURNAL) == 0 || GetNumber(PIDXPtr_CapJrnPresent) != 0) &&
           ((station & PTR_S_RECEIPT) == 0 || GetNumber(PIDXPtr_CapRecPresent) != 0) &&
           ((station & PTR_S_SLIP) == 0 || GetNumber(PIDXPtr_CapSlpPresent) != 0);
}

bool CPrinterProperties::StationHas(long station, long recCap, long slpCap) const {
    if (!IsValidStation(station) || (station & PTR_S_JOURNAL) != 0) {
        return false;
    }
    return ((station & PTR_S_RECEIPT) == 0 || GetNumber(recCap) != 0) &&
           ((station & PTR_S_SLIP) == 0 || GetNumber(slpCap) != 0);
}

bool CPrinterProperties::IsBarcodeStation(long station) const {
    return StationHas(station, PIDXPtr_CapRecBarCode, PIDXPtr_CapSlpBarCode);
}

bool CPrinterProperties::IsBitmapStation(long station) const {
    return StationHas(station, PIDXPtr_CapRecBitmap, PIDXPtr_CapSlpBitmap);
}

bool CPrinterProperties::IsValidSymbology(long symbology) {
    return CBarcodeBuilder::IsSupportedSymbology(symbology);
}

bool CPrinterProperties::IsValidAlignment(long station, long alignment) const {
    if (alignment == PTR_BC_LEFT || alignment == PTR_BC_CENTER || alignment == PTR_BC_RIGHT) {
        return true;
    }
    if (alignment <= 0) {
        return false;
    }
    if ((station & PTR_S_RECEIPT) != 0 && alignment >= GetRecLineWidth()) {
        return false;
    }
    if ((station & PTR_S_SLIP) != 0 && alignment >= GetNumber(PIDXPtr_SlpLineWidth)) {
        return false;
    }
    return (station & (PTR_S_RECEIPT | PTR_S_SLIP)) != 0;
}

bool CPrinterProperties::IsValidTextPosition(long position) {
    return position == PTR_BC_TEXT_NONE || position == PTR_BC_TEXT_ABOVE || position == PTR_BC_TEXT_BELOW;
}

bool CPrinterProperties::IsValidRotation(long rotation) const {
    const bool right90 = GetNumber(PIDXPtr_CapRecRight90) != 0;
    const bool left90 = GetNumber(PIDXPtr_CapRecLeft90) != 0;
    const bool rotate180 = GetNumber(PIDXPtr_CapRecRotate180) != 0;
    switch (rotation) {
        case PTR_RP_NORMAL:
        case PTR_RP_BITMAP | PTR_RP_NORMAL:
            return true;
        case PTR_RP_BITMAP | PTR_RP_RIGHT90:
            return right90;
        case PTR_RP_BITMAP | PTR_RP_LEFT90:
            return left90;
        case PTR_RP_BITMAP | PTR_RP_ROTATE180:
            return rotate180;
        case PTR_RP_RIGHT90:
            return GetModel().rotatesText && right90;
        case PTR_RP_ROTATE180:
            return GetModel().rotatesText && rotate180;
        default:
            return false;
    }
}

const CPaperRow* CPrinterProperties::CurrentPaperRow() const {
    // The row the paper setting was applied from (none before, or for an unknown setting).
    if (GetPaperClass() == '\0') return nullptr;
    return GetModel().PaperRow(m_entry.paperSetting);
}

long CPrinterProperties::DoubleWideCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsSmallFont() ? row->wideSmallChars : row->WideChars();
}

long CPrinterProperties::SingleWidthCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsSmallFont() ? row->SmallChars() : row->NormalChars();
}

long CPrinterProperties::SmallFontCount(const CPrinterFontState& font) const {
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsDoubleWide() ? row->wideSmallChars : row->SmallChars();
}

long CPrinterProperties::NormalFontCount(const CPrinterFontState& font) const {
    // With double wide set this is the double-wide count of the normal font (16, 21 or 25), so that a
    // double-wide line never claims more characters than a single-width one.
    const CPaperRow* row = CurrentPaperRow();
    if (row == nullptr) return 0;
    return font.IsDoubleWide() ? row->WideChars() : row->NormalChars();
}

void CPrinterProperties::ApplyLineCharsToFont(long lineChars, CPrinterFontState& font) const {
    const char paperClass = GetPaperClass();
    enum class Size { kNone, kWide, kWideSmall, kNormal, kSmall } size = Size::kNone;
    if (paperClass == ':') {
        switch (lineChars) {
            case 16:
                size = Size::kWide;
                break;
            case 21:
                size = Size::kWideSmall;
                break;
            case 32:
                size = Size::kNormal;
                break;
            case 42:
                size = Size::kSmall;
                break;
            default:
                break;
        }
    } else if (paperClass == 'L' || paperClass == 'P' || paperClass == 'R') {
        switch (lineChars) {
            case 21:
            case 25:
                size = Size::kWide;
                break;
            case 28:
            case 29:
                size = Size::kWideSmall;
                break;
            case 42:
            case 50:
                size = Size::kNormal;
                break;
            case 56:
            case 67:
                size = Size::kSmall;
                break;
            default:
                break;
        }
    }
    switch (size) {
        case Size::kWide:
            font.SetSmallFont(0);
            font.SetDoubleWide(1);
            break;
        case Size::kWideSmall:
            font.SetSmallFont(1);
            font.SetDoubleWide(1);
            break;
        case Size::kNormal:
            font.ClearSize();
            break;
        case Size::kSmall:
            font.SetDoubleWide(0);
            font.SetSmallFont(1);
            break;
        case Size::kNone:
            break;
    }
}

CPrinterFontState CPrinterProperties::GetStationFontState() const {
    std::lock_guard lock(m_fontMutex);
    return m_stationFont;
}

void CPrinterProperties::SetStationFontState(const CPrinterFontState& font) {
    std::lock_guard lock(m_fontMutex);
    m_stationFont = font;
}

long CPrinterProperties::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    return commands.NormalAttributes(buffer, GetStationFontState(), static_cast<int>(GetRecLineChars()),
                                     GetPaperClass());
}

long CPrinterProperties::BuildModeCommand(std::vector<std::uint8_t>& buffer) {
    const CPrinterCommandSet commands(GetModel(), static_cast<int>(GetCharacterSet()));
    return commands.InitialCommands(buffer);
}

bool CPrinterProperties::StatusStopsPrinting(const std::uint8_t* status, int length) {
    if (status == nullptr || length < 2) {
        return false;
    }
    const std::uint8_t s0 = status[0];
    const std::uint8_t s1 = status[1];
    const bool offline = IsBit(s0, 3) && IsBit(s1, 7) && !IsBit(s1, 5) && !IsBit(s1, 1);
    const bool coverOpen = !IsBit(s1, 7);
    const bool paperOut = IsBit(s1, 2) || IsBit(s1, 5);
    return offline || coverOpen || paperOut;
}

bool CPrinterProperties::OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) {
    if (status == nullptr || length < 2) {
        return false;
    }
    const std::uint8_t s0 = status[0];
    const std::uint8_t s1 = status[1];
    auto raise = [sink](long value) {
        if (sink != nullptr) {
            sink->RaiseStatusUpdate(value, false);
        }
    };

    const bool offline = IsBit(s0, 3) && IsBit(s1, 7) && !IsBit(s1, 5) && !IsBit(s1, 1);
    const long power = offline ? PWR_S_OFFLINE : PWR_S_ONLINE;
    if (GetPowerState() != power) {
        SetPowerState(power);
        if (GetPowerNotify() == OPOS_PN_ENABLED) {
            raise(power);
        }
    }
    if (offline) {
        return true;
    }

    const bool coverOpen = !IsBit(s1, 7);
    if (coverOpen && GetCoverOpen() == 0) {
        StoreNumber(PIDXPtr_CoverOpen, 1);
        raise(PTR_SUE_COVER_OPEN);
        return true;
    }
    if (!coverOpen && GetCoverOpen() != 0) {
        StoreNumber(PIDXPtr_CoverOpen, 0);
        raise(PTR_SUE_COVER_OK);
    }

    bool paperOkDue = false;
    const bool paperOut = IsBit(s1, 2) || IsBit(s1, 5);
    if (paperOut && GetRecEmpty() == 0) {
        StoreNumber(PIDXPtr_RecEmpty, 1);
        raise(PTR_SUE_REC_EMPTY);
        return true;
    }
    if (!paperOut && GetRecEmpty() != 0) {
        StoreNumber(PIDXPtr_RecEmpty, 0);
        paperOkDue = true;
    }

    const bool nearEnd = IsBit(s1, 1);
    if (nearEnd && GetRecNearEnd() == 0) {
        StoreNumber(PIDXPtr_RecNearEnd, 1);
        raise(PTR_SUE_REC_NEAREMPTY);
        return true;
    }
    if (!nearEnd && GetRecNearEnd() != 0) {
        StoreNumber(PIDXPtr_RecNearEnd, 0);
        paperOkDue = true;
    }
    if (paperOkDue) {
        raise(PTR_SUE_REC_PAPEROK);
    }
    return true;
}

}  // namespace svc
