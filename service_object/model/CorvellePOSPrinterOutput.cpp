// The printer model's text and command output, the tracking of text attributes between requests, the
// printer preparation and DirectIO.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "service_object/model/TextNormalization.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/UnicodeConverter.h"
#include "service_object/translation/ValidationSettings.h"

namespace svc {
namespace {

/// Set after a successful preparation, for the whole process: every printer instance shares the one link.
/// Cleared just before the command lock is taken, otherwise written under it.
std::atomic<bool> g_prepared{false};

// Goes out with OPOS_E_FAILURE when PrintText or the DirectIO text command cannot convert its
// text; in both cases none of that text is sent.
constexpr char16_t kConversionFailure[] = u"Can't convert to given code page string!";
/// The drawer kick of the other command language, and what replaces it on the KT5500.
constexpr std::uint8_t kForeignDrawerKick[] = {0x1B, 0x70};
// Goes out in place of the whole request, so whatever follows the first two bytes of the kick is
// not forwarded.
constexpr std::uint8_t kDrawerOpenReplacement[] = {0x1B, 0x76, 0xC0};
/// The longest DirectIO read (command 1) accepted.
constexpr long kMaxDirectIORead = 65536;

/// Dots of the line height and spacing for single and double high characters.
constexpr long kSingleHighDots = 24;
constexpr long kDoubleHighDots = 48;
constexpr long kSingleHighSpacing = 34;
constexpr long kDoubleHighSpacing = 68;

// Model 1 is the VX6300TH; any other value takes the KT5500 path wherever this is asked.
bool IsModel1(long model) {
    return model == 1;
}

/// The font state as it sizes the printer's characters. Script and the further flag select the small font
/// only on the KT5500: the VX6300TH prints no sub- or superscript, so they change nothing there.
CPrinterFontState SizingFont(const CPrinterFontState& font, long model) {
    // Works on a copy, because the caller still needs the script and the further flag as they were
    // requested.
    CPrinterFontState sizing = font;
    if (IsModel1(model)) {
        sizing.SetScript(0);
        sizing.Set(CPrinterFontState::kFurtherFlag, 0);
    }
    return sizing;
}

// True only when the request named the attribute and that moved its value. Asking for double high
// (1) while it is already 1 gives false, and so does kUnchanged, so neither touches the properties
// that follow the attribute.
bool Changed(int request, int before, int after) {
    return request != CPrinterFontState::kUnchanged && before != after;
}

}  // namespace

// ---- Commands ---------------------------------------------------------------------------------------------

CPrinterCommandSet CCorvellePOSPrinter::CommandSet(long characterSet) {
    return CPrinterCommandSet(static_cast<int>(GetProperties().GetModel()), static_cast<int>(characterSet));
}

// Built anew on each call from the current Model and CharacterSet, so a change of either applies
// from the next command on.
CPrinterCommandSet CCorvellePOSPrinter::CommandSet() {
    return CommandSet(GetProperties().GetCharacterSet());
}

// Takes no lock and keeps no count of what went out, so a failed write cannot be resumed from
// here. Requests that may be retried go through SendPrintable instead.
bool CCorvellePOSPrinter::Send(const std::vector<std::uint8_t>& bytes) {
    return m_link.SendData(bytes.data(), static_cast<int>(bytes.size()));
}

// The state is const, yet its m_bytesPrinted is written here. A retry must bring the same state
// object back, or printing starts again at the first byte.
bool CCorvellePOSPrinter::SendPrintable(const CPrinterState& state, const std::uint8_t* bytes, long length) {
    // A retry of a request whose write broke off part-way goes on where the printer stopped receiving:
    // the bytes that went out printed already and must not print twice.
    const long done = std::clamp(state.m_bytesPrinted, 0L, length);
    int sent = 0;
    const bool written = m_link.SendData(bytes + done, static_cast<int>(length - done), sent);
    // Of 100 bytes with 40 sent before the break, 40 is kept. The retry offers the other 60; if 25
    // of them go out, 65 is kept. A complete write resets the count to 0, so the next use of the
    // state starts at the beginning.
    state.m_bytesPrinted = written ? 0 : done + sent;
    return written;
}

long CCorvellePOSPrinter::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    return GetProperties().BuildInitSequence(buffer);
}

// Only a snapshot: another thread can begin a preparation right after the flag is read.
bool CCorvellePOSPrinter::IsPrepared() {
    return g_prepared.load();
}

// Runs a chain of steps in which each is sent only if the one before it got out. With onlyIfNeeded
// an earlier success is enough; without it the chain runs again, as a claim requires. The outcome
// is not returned but left in g_prepared.
void CCorvellePOSPrinter::PreparePrinter(bool onlyIfNeeded) {
    if (onlyIfNeeded && g_prepared.load()) {
        return;
    }
    // Without a claim the port is not this object's to open: nothing to prepare.
    if (!HoldsLink()) {
        return;
    }
    // From here until the result is stored, a caller passing onlyIfNeeded does not return early on
    // the old success: it goes on to the command lock and waits there.
    g_prepared.store(false);
    CCommandLockGuard lock(GetCommandHook());
    CPrinterProperties& properties = GetProperties();
    const CPrinterCommandSet commands = CommandSet();
    std::vector<std::uint8_t> bytes;

    bool prepared = false;
    std::uint8_t status[kStatusLength] = {};
    // The fresh status has to reach the properties before the cover and paper tests below, which
    // would otherwise judge by an earlier one. Any answer but 1 leaves the printer unprepared and
    // nothing is sent.
    if (m_link.PollStatus(status) == 1) {
        properties.OnStatus(status, kStatusLength, &GetEventInterface());
        if (properties.GetCoverOpen() == 0 && properties.GetRecEmpty() == 0) {
            commands.ModeTrailer(bytes);
            commands.ModeTrailer(bytes);
            commands.Initialize(bytes);
            prepared = Send(bytes);
        }
    }
    // The command set appends to the buffer, as the three commands above show, so it is cleared
    // before each step to keep bytes already sent from going out twice.
    if (prepared) {
        bytes.clear();
        // The sense is inverted: a RecLetterQuality of 0 selects 1, anything else selects 0.
        commands.SelectQuality(bytes, properties.GetRecLetterQuality() == 0 ? 1 : 0);
        prepared = Send(bytes);
    }
    if (prepared) {
        bytes.clear();
        commands.SelectPaperWidth(bytes, static_cast<int>(properties.GetPaperSetting()));
        prepared = Send(bytes);
    }
    if (prepared) {
        prepared = m_link.SendModeCommand();
    }
    bytes.clear();
    commands.SelectLineChars(bytes, static_cast<int>(properties.GetRecLineChars()),
                             properties.GetPaperClass(), properties.GetStationFontState().IsDoubleHigh());
    // The outcome of this send is not looked at: whether the printer counts as prepared rests on
    // the four steps before it.
    if (prepared) {
        Send(bytes);
    }
    // Stored while the lock is still held, so whoever takes the lock next finds the flag matching
    // the printer.
    g_prepared.store(prepared);
}

// ---- Attribute tracking -----------------------------------------------------------------------------------

bool CCorvellePOSPrinter::SendCharacterSize(bool doubleWide, bool doubleHigh) {
    CPrinterProperties& properties = GetProperties();
    const CPrinterCommandSet commands = CommandSet();
    std::vector<std::uint8_t> bytes;
    commands.DoubleSize(bytes, doubleWide, doubleHigh);
    if (!Send(bytes)) {
        return false;
    }
    // The line character count follows, for the double high of the station font state.
    bytes.clear();
    commands.SelectLineChars(bytes, static_cast<int>(properties.GetRecLineChars()),
                             properties.GetPaperClass(), properties.GetStationFontState().IsDoubleHigh());
    // Not checked, because the return value speaks for the size command alone, and that has gone
    // out by now.
    Send(bytes);
    return true;
}

// Sends the size that the station font state holds. As CancelDoubleHigh leaves that state alone,
// calling this afterwards brings double high back.
bool CCorvellePOSPrinter::ApplyStationSize() {
    const CPrinterFontState font = GetProperties().GetStationFontState();
    return SendCharacterSize(font.IsDoubleWide(), font.IsDoubleHigh());
}

// Switches double high off at the printer only; the width stays and the station font state still
// says double high. When the state is not double high, nothing is sent and the answer is true.
bool CCorvellePOSPrinter::CancelDoubleHigh() {
    const CPrinterFontState font = GetProperties().GetStationFontState();
    if (!font.IsDoubleHigh()) {
        return true;
    }
    return SendCharacterSize(font.IsDoubleWide(), false);
}

// Sends nothing. It brings the stored properties into line with the attributes a request carried
// in its own bytes, so PrintText and PrintCommandBytes call it after their write, with the command
// lock still held.
void CCorvellePOSPrinter::UpdateStationState(const CPrinterState& state) {
    CPrinterProperties& properties = GetProperties();
    const long model = properties.GetModel();
    const CPrinterFontState& request = state.m_parseFontState;
    const CPrinterFontState before = properties.GetStationFontState();
    CPrinterFontState after = before;
    after.Merge(request);
    properties.SetStationFontState(after);

    // The line character count follows the character size of the station font. Whatever changed the size
    // (double wide, small font, script), the count is the one of the resulting size: double-wide or
    // single-width, each for the small or the normal font.
    const CPrinterFontState sizingBefore = SizingFont(before, model);
    const CPrinterFontState sizingAfter = SizingFont(after, model);
    bool sizeChanged = Changed(request.GetDoubleWide(), before.GetDoubleWide(), after.GetDoubleWide()) ||
                       Changed(request.GetSmallFont(), before.GetSmallFont(), after.GetSmallFont());
    if (!IsModel1(model)) {
        sizeChanged = sizeChanged || Changed(request.GetScript(), before.GetScript(), after.GetScript()) ||
                      Changed(request.GetFurtherFlag(), before.GetFurtherFlag(), after.GetFurtherFlag());
    }
    // Two conditions must hold: the request changed an attribute that can affect the size, and the
    // resulting size really differs. On the KT5500, asking for superscript while the small font is
    // already on changes the script but not the size, so the line character count stays.
    if (sizeChanged && (sizingBefore.IsDoubleWide() != sizingAfter.IsDoubleWide() ||
                        sizingBefore.IsSmallFont() != sizingAfter.IsSmallFont())) {
        const long count = sizingAfter.IsDoubleWide() ? properties.DoubleWideCount(sizingAfter)
                                                      : properties.SingleWidthCount(sizingAfter);
        // A count of 0 or less is not stored, and RecLineChars keeps its value.
        if (count > 0) {
            properties.StoreNumber(PIDXPtr_RecLineChars, count);
        }
    }

    // Turning double high on stores 48 dots, converted to MapMode units, as the height and a plain
    // 68 as the spacing. Turning it off stores 24 and 34, whatever values stood there before.
    if (Changed(request.GetDoubleHigh(), before.GetDoubleHigh(), after.GetDoubleHigh())) {
        const bool high = after.IsDoubleHigh();
        properties.StoreNumber(
            PIDXPtr_RecLineHeight,
            CPrinterProperties::FromDots(high ? kDoubleHighDots : kSingleHighDots, properties.GetMapMode()));
        // Kept in dots whatever MapMode is, as SetPropertyNumber(RecLineHeight) keeps it.
        properties.StoreNumber(PIDXPtr_RecLineSpacing, high ? kDoubleHighSpacing : kSingleHighSpacing);
    }
}

// Sends the complete initialization sequence rather than undoing single attributes. The outcome is
// not reported, so it cannot alter the result of the print that came before it.
void CCorvellePOSPrinter::RestoreNormalAttributes() {
    std::vector<std::uint8_t> bytes;
    BuildInitSequence(bytes);
    Send(bytes);
}

// The request carries the settings it was made with, which may differ from the properties by the
// time it prints. Its line height and line character count are sent where they differ. True tells
// the caller to call RestoreNormalAttributes after the text, even if a send in here failed.
bool CCorvellePOSPrinter::ApplyRequestState(const CPrinterState& state) {
    CPrinterProperties& properties = GetProperties();
    const CPrinterCommandSet commands = CommandSet(state.m_characterSet);
    bool changed = false;
    std::vector<std::uint8_t> bytes;
    // A differing height alone sends nothing; the request's font must be double high too, since
    // the size command is the only means used here to reach that height.
    if (state.m_recLineHeight != properties.GetRecLineHeight() && state.m_fontState.IsDoubleHigh()) {
        commands.DoubleSize(bytes, state.m_fontState.IsDoubleWide(), true);
        Send(bytes);
        changed = true;
    }
    if (state.m_recLineChars != properties.GetRecLineChars()) {
        bytes.clear();
        commands.SelectLineChars(bytes, static_cast<int>(state.m_recLineChars), properties.GetPaperClass(),
                                 properties.GetStationFontState().IsDoubleHigh());
        Send(bytes);
        // The printer now has the request's count instead of the property's, so a restore is due
        // whatever the comparisons before and after this one say.
        return true;
    }
    return state.m_recLetterQuality != properties.GetRecLetterQuality() || changed;
}

// ---- Text and command output ------------------------------------------------------------------------------

PrintResultsPtr CCorvellePOSPrinter::PrintText(const CPrinterState& state, const std::u16string& text,
                                               bool immediate) {
    // Tested before the text is looked at, so even an empty text answers OPOS_E_OFFLINE while the
    // printer is not ready.
    if (GetProperties().IsPrinterNotReady()) {
        return MakeResults(OPOS_E_OFFLINE);
    }
    const std::u16string normalized = NormalizeText(text);
    // Nothing is left to print, which counts as success: a null result means success throughout
    // these methods.
    if (normalized.empty()) {
        return nullptr;
    }
    TraceLine((immediate ? u"[Print immediate]->" : u"[Print Normal]->") + normalized);

    // Held from the request's attributes through the text to the restore, so that no other writer
    // that takes this lock can get in between and print with this request's settings.
    CCommandLockGuard lock(GetCommandHook());
    // Immediate text prints with whatever attributes are in force, so there is nothing to restore
    // after it.
    const bool restore = immediate ? false : ApplyRequestState(state);
    std::vector<std::uint8_t> converted;
    // Every converted byte is sent, an embedded zero and the text after it included.
    if (!CUnicodeConverter::AppendConvertedText(normalized, static_cast<int>(state.m_characterSet),
                                                static_cast<int>(GetProperties().GetModel()), converted)) {
        return MakeResults(OPOS_E_FAILURE, 0, kConversionFailure);
    }
    PrintResultsPtr results;
    if (!SendPrintable(state, converted.data(), static_cast<long>(converted.size()))) {
        results = MakeDeviceFailure(OPOS_E_FAILURE);
    }
    UpdateStationState(state);
    if (restore) {
        RestoreNormalAttributes();
    }
    return results;
}

PrintResultsPtr CCorvellePOSPrinter::PrintCommandBytes(const CPrinterState& state, const std::uint8_t* bytes,
                                                       long length) {
    TraceValue(u"[Print command]->length=", length);
    if (GetProperties().IsPrinterNotReady()) {
        return MakeResults(OPOS_E_OFFLINE);
    }
    // A length of 0 is accepted and goes on as an empty write; only a null pointer or a negative
    // length is illegal.
    if (bytes == nullptr || length < 0) {
        return MakeResults(OPOS_E_ILLEGAL);
    }
    CCommandLockGuard lock(GetCommandHook());
    bool written = false;
    // The length test comes first, as it keeps the two reads inside the buffer. The kick is
    // recognized only at the very start of the request: 1B 70 00 is replaced, while 0A 1B 70
    // passes through unchanged.
    if (!IsModel1(GetProperties().GetModel()) && length >= 2 && bytes[0] == kForeignDrawerKick[0] &&
        bytes[1] == kForeignDrawerKick[1]) {
        // Progress counts in the three replacement bytes, not in the caller's. That holds for a
        // retry too, because the same request takes this branch again.
        written =
            SendPrintable(state, kDrawerOpenReplacement, static_cast<long>(sizeof kDrawerOpenReplacement));
    } else {
        written = SendPrintable(state, bytes, length);
    }
    UpdateStationState(state);
    return written ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

// The deferred form: the text prints with the settings stored in its state, and the normal ones
// are restored afterwards if they differed.
PrintResultsPtr CCorvellePOSPrinter::ExecutePrintNormal(long station, const CPrinterState& state,
                                                        const std::u16string& text) {
    (void)station;  // the receipt is the only station
    return PrintText(state, text, false);
}

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintImmediate(long station, const std::u16string& text,
                                                           const CPrinterState& state) {
    (void)station;
    return PrintText(state, text, true);
}

// The bytes are already printer commands, so they are neither normalized nor converted, and the
// state's line settings are not applied first. The state serves for write progress and attribute
// tracking.
PrintResultsPtr CCorvellePOSPrinter::ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                              const std::uint8_t* bytes, long length) {
    (void)station;
    return PrintCommandBytes(state, bytes, length);
}

// Takes exactly the same path as the parsed form; being immediate makes no difference to how
// command bytes are sent.
PrintResultsPtr CCorvellePOSPrinter::ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes,
                                                              long length, const CPrinterState& state) {
    (void)station;
    return PrintCommandBytes(state, bytes, length);
}

// ---- Validation and DirectIO ------------------------------------------------------------------------------

long CCorvellePOSPrinter::ValidateDataImpl(long station, const std::u16string& data) {
    TraceLine(u"[Validate data]");
    CValidationSettings settings;
    // Filled again on every call, so validation follows the printer's present settings. The
    // validator takes a pointer to this local object and must not outlive it.
    FillValidationSettings(settings);
    const CCheckValidate validator(&settings);
    return validator.ValidateDataImpl(station, data);
}

// Bypasses the print path: there is no readiness test, no normalization and no update of the
// station font state. Attributes switched by bytes sent here are therefore not tracked.
PrintResultsPtr CCorvellePOSPrinter::ExecuteDirectIO(long command, long* pData, std::u16string* pString) {
    TraceValue(u"[DirectIO]->command=", command);
    CPrinterProperties& properties = GetProperties();
    switch (command) {
        case kDirectIOSendText: {
            const std::u16string text = pString != nullptr ? *pString : std::u16string();
            if (text.empty()) {
                return nullptr;  // nothing to send
            }
            std::vector<std::uint8_t> bytes;
            if (!CUnicodeConverter::AppendConvertedText(text, static_cast<int>(properties.GetCharacterSet()),
                                                        static_cast<int>(properties.GetModel()), bytes)) {
                return MakeResults(OPOS_E_FAILURE, 0, kConversionFailure);
            }
            // Taken only after the conversion, so a text that cannot be converted never holds up
            // the link.
            CCommandLockGuard lock(GetCommandHook());
            return Send(bytes) ? nullptr : MakeResults(OPOS_E_FAILURE);
        }
        case kDirectIORead: {
            // On input *pData is the number of bytes wanted, 0 to 65536. The test also keeps a
            // negative number from turning into a huge buffer size in the cast below.
            if (pData == nullptr || *pData < 0 || *pData > kMaxDirectIORead) {
                return MakeResults(OPOS_E_ILLEGAL);
            }
            const long wanted = *pData;
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
            long got = 0;
            {
                CCommandLockGuard lock(GetCommandHook());
                // One read may bring fewer bytes than asked for. With 10 wanted, reads of 6 and 4
                // complete the loop; 6 followed by 0 ends it short.
                while (got < wanted) {
                    const int n = m_link.ReadPrinter(bytes.data() + got, static_cast<int>(wanted - got));
                    if (n <= 0) {
                        break;
                    }
                    got += n;
                }
            }
            // A short read fails as a whole: the bytes received so far are dropped and *pString
            // stays as it was.
            if (got < wanted) {
                return MakeResults(OPOS_E_FAILURE);
            }
            if (pString != nullptr) {
                // One character per byte: every byte value stays readable and recoverable.
                pString->assign(bytes.begin(), bytes.end());
            }
            return nullptr;
        }
        case kDirectIOSendBytes: {
            if (pData == nullptr) {
                return MakeResults(OPOS_E_ILLEGAL);
            }
            std::vector<std::uint8_t> bytes;
            // The unsigned 32-bit value makes the shifts below well defined for negative input and
            // drops any higher bits of a wider long.
            const auto value = static_cast<std::uint32_t>(*pData);
            for (int i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
                // Up to four bytes go out, lowest first, and the first zero byte ends them: 0x0A41
                // sends 41 0A, while 0x410041 sends a single 41.
                if (byte == 0) {
                    break;
                }
                bytes.push_back(byte);
            }
            CCommandLockGuard lock(GetCommandHook());
            return Send(bytes) ? nullptr : MakeResults(OPOS_E_FAILURE);
        }
        default:
            return MakeResults(OPOS_E_ILLEGAL);
    }
}

// ---- Trace hook -------------------------------------------------------------------------------------------

void CCorvellePOSPrinter::TraceLine(const std::u16string& text) {
    (void)text;
}

void CCorvellePOSPrinter::TraceValue(const std::u16string& text, long number) {
    (void)text, (void)number;
}

// Ignores case for ASCII letters only and accepts the extension anywhere in the name, so both
// "logo.Bmp" and "logo.bmp.old" match.
bool CCorvellePOSPrinter::IsBmpFileName(const std::u16string& name) {
    std::u16string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; });
    return upper.find(u".BMP") != std::u16string::npos;
}

}  // namespace svc
