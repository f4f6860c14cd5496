// The printer model's text collaborator: text and command bytes output and the attribute tracking between
// requests.
#include "service_object/model/TextOutput.h"

#include <vector>

#include "service_object/base/Opos.h"
#include "service_object/model/TextNormalization.h"
#include "service_object/translation/UnicodeConverter.h"

namespace svc {
namespace {

// Sends texts and raw command bytes to the printer and keeps the recorded station font, line
// character count, line height and spacing in step with what each request changed. A normal text
// is normalised, has its request attributes applied, is converted to the character set and sent;
// then the station state is updated and, if attributes had been applied, the init sequence puts
// the normal ones back. Immediate texts and command bytes skip the applying and restoring. The
// shared state lives in the properties, so it must be compared with the request before it is
// updated.
constexpr char16_t kConversionFailure[] = u"Can't convert to given code page string!";
/// The drawer kick of the other command language, and what replaces it on the KT5500.
constexpr std::uint8_t kForeignDrawerKick[] = {0x1B, 0x70};
constexpr std::uint8_t kDrawerOpenReplacement[] = {0x1B, 0x76, 0xC0};

/// Dots of the line height and spacing for single and double high characters.
constexpr long kSingleHighDots = 24;
constexpr long kDoubleHighDots = 48;
constexpr long kSingleHighSpacing = 34;
constexpr long kDoubleHighSpacing = 68;

// True only if the request names the attribute and the merge really altered it; setting a value
// that was already in force does not count.
bool Changed(int request, int before, int after) {
    return request != CPrinterFontState::kUnchanged && before != after;
}

}  // namespace

// Works on a copy with script and the further flag cleared on models that do not print script, so
// these two cannot influence the width and font size read from it. The station font itself keeps
// them.
CPrinterFontState CTextOutput::SizingFont(const CPrinterFontState& font) {
    CPrinterFontState sizing = font;
    if (!Info().printsScript) {
        sizing.SetScript(0);
        sizing.Set(CPrinterFontState::kFurtherFlag, 0);
    }
    return sizing;
}

// The answer reports the size command alone. If that cannot be sent, the line character command is
// not tried; the outcome of the second send does not affect the result.
bool CTextOutput::SendCharacterSize(bool doubleWide, bool doubleHigh) {
    CPrinterProperties& properties = Properties();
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
    Send(bytes);
    return true;
}

bool CTextOutput::ApplyStationSize() {
    const CPrinterFontState font = Properties().GetStationFontState();
    return SendCharacterSize(font.IsDoubleWide(), font.IsDoubleHigh());
}

// Only the printer is switched to single height; the station font state still says double high, so
// a later ApplyStationSize brings the double height back. Double wide is kept as it is. Without
// double high nothing is sent and the answer is true.
bool CTextOutput::CancelDoubleHigh() {
    const CPrinterFontState font = Properties().GetStationFontState();
    if (!font.IsDoubleHigh()) {
        return true;
    }
    return SendCharacterSize(font.IsDoubleWide(), false);
}

// Folds the font attributes parsed from a request into the station font and derives the dependent
// numbers from the result. This is bookkeeping in the properties, done after the output so that
// the next request starts from the new values.
void CTextOutput::UpdateStationState(const CPrinterState& state) {
    CPrinterProperties& properties = Properties();
    const CPrinterFontState& request = state.m_parseFontState;
    const CPrinterFontState before = properties.GetStationFontState();
    CPrinterFontState after = before;
    after.Merge(request);
    properties.SetStationFontState(after);

    // The line character count follows the character size of the station font. Whatever changed the size
    // (double wide, small font, script), the count is the one of the resulting size: double-wide or
    // single-width, each for the small or the normal font.
    const CPrinterFontState sizingBefore = SizingFont(before);
    const CPrinterFontState sizingAfter = SizingFont(after);
    // Script and the further flag count as size changes only on models that print script.
    bool sizeChanged = Changed(request.GetDoubleWide(), before.GetDoubleWide(), after.GetDoubleWide()) ||
                       Changed(request.GetSmallFont(), before.GetSmallFont(), after.GetSmallFont());
    if (Info().printsScript) {
        sizeChanged = sizeChanged || Changed(request.GetScript(), before.GetScript(), after.GetScript()) ||
                      Changed(request.GetFurtherFlag(), before.GetFurtherFlag(), after.GetFurtherFlag());
    }
    // Both conditions are needed: an attribute named by the request has changed, and the effective
    // width or font size differs as well. Otherwise the stored count stays, including one that was
    // set to something other than the default for that size.
    if (sizeChanged && (sizingBefore.IsDoubleWide() != sizingAfter.IsDoubleWide() ||
                        sizingBefore.IsSmallFont() != sizingAfter.IsSmallFont())) {
        const long count = sizingAfter.IsDoubleWide() ? properties.DoubleWideCount(sizingAfter)
                                                      : properties.SingleWidthCount(sizingAfter);
        // A count of zero or less is not stored, so RecLineChars keeps its last usable value.
        if (count > 0) {
            properties.StoreNumber(PIDXPtr_RecLineChars, count);
        }
    }

    // Turning double high on stores a height of 48 dots converted to the map mode and a spacing of
    // 68; turning it off stores 24 dots and 34. A request that leaves the height alone does not
    // touch either number.
    if (Changed(request.GetDoubleHigh(), before.GetDoubleHigh(), after.GetDoubleHigh())) {
        const bool high = after.IsDoubleHigh();
        properties.StoreNumber(
            PIDXPtr_RecLineHeight,
            CPrinterProperties::FromDots(high ? kDoubleHighDots : kSingleHighDots, properties.GetMapMode()));
        // Kept in dots whatever MapMode is, as SetPropertyNumber(RecLineHeight) keeps it.
        properties.StoreNumber(PIDXPtr_RecLineSpacing, high ? kDoubleHighSpacing : kSingleHighSpacing);
    }
}

void CTextOutput::RestoreNormalAttributes() {
    std::vector<std::uint8_t> bytes;
    Properties().BuildInitSequence(bytes);
    Send(bytes);
}

// Sends the attributes in which the request differs from the current properties. True tells
// PrintText to send the init sequence after the text.
bool CTextOutput::ApplyRequestState(const CPrinterState& state) {
    CPrinterProperties& properties = Properties();
    const CPrinterCommandSet commands = CommandSet(state.m_characterSet);
    bool changed = false;
    std::vector<std::uint8_t> bytes;
    // A different line height alone sends nothing; the request's font must also be double high.
    if (state.m_recLineHeight != properties.GetRecLineHeight() && state.m_fontState.IsDoubleHigh()) {
        commands.DoubleSize(bytes, state.m_fontState.IsDoubleWide(), true);
        Send(bytes);
        changed = true;
    }
    // If the request carries 42 characters a line and the properties say 56, the command for 42
    // goes out and the answer is true whatever the line height test found.
    if (state.m_recLineChars != properties.GetRecLineChars()) {
        bytes.clear();
        commands.SelectLineChars(bytes, static_cast<int>(state.m_recLineChars), properties.GetPaperClass(),
                                 properties.GetStationFontState().IsDoubleHigh());
        Send(bytes);
        return true;
    }
    // A different letter quality sends nothing here but still asks for the restore afterwards.
    return state.m_recLetterQuality != properties.GetRecLetterQuality() || changed;
}

// ---- Text and command output ------------------------------------------------------------------------------

PrintResultsPtr CTextOutput::PrintText(const CPrinterState& state, const std::u16string& text, bool immediate,
                                       CPrintProgress& progress) {
    if (Properties().IsPrinterNotReady()) {
        return MakeResults(OPOS_E_OFFLINE);
    }
    const std::u16string normalized = NormalizeText(text);
    // A text of blank lines only, such as "\n\n", normalises to nothing. It ends here with the
    // same null result as a successful print, before the lock is taken and without any change to
    // the station state.
    if (normalized.empty()) {
        return nullptr;
    }
    Context().TraceLine((immediate ? u"[Print immediate]->" : u"[Print Normal]->") + normalized);

    // Held until the method returns, so the attributes, the text and the restore go out under one
    // lock.
    CCommandLockGuard lock(Context().CommandHook());
    // An immediate text prints with whatever attributes are in force, so it has nothing to
    // restore.
    const bool restore = immediate ? false : ApplyRequestState(state);
    std::vector<std::uint8_t> converted;
    // Every converted byte is sent, an embedded zero and the text after it included.
    if (!CUnicodeConverter::AppendConvertedText(normalized, static_cast<int>(state.m_characterSet),
                                                Properties().GetModel(), converted)) {
        return MakeResults(OPOS_E_FAILURE, 0, kConversionFailure);
    }
    PrintResultsPtr results;
    if (!SendPrintable(progress, converted.data(), static_cast<long>(converted.size()))) {
        results = MakeDeviceFailure(OPOS_E_FAILURE);
    }
    // Has to follow ApplyRequestState, which compares the request with the old properties, and
    // precede the restore, whose sequence is built from the properties.
    UpdateStationState(state);
    if (restore) {
        RestoreNormalAttributes();
    }
    return results;
}

PrintResultsPtr CTextOutput::PrintCommandBytes(const CPrinterState& state, const std::uint8_t* bytes, long length,
                                               CPrintProgress& progress) {
    Context().TraceValue(u"[Print command]->length=", length);
    if (Properties().IsPrinterNotReady()) {
        return MakeResults(OPOS_E_OFFLINE);
    }
    // Checked after readiness, so a null pointer on a printer that is not ready answers
    // OPOS_E_OFFLINE. A length of zero with a valid pointer is accepted.
    if (bytes == nullptr || length < 0) {
        return MakeResults(OPOS_E_ILLEGAL);
    }
    CCommandLockGuard lock(Context().CommandHook());
    bool written = false;
    // The length test comes first so that two bytes exist before they are read. Only a request
    // that starts with the kick matches, and the replacement stands for the whole request: 1B 70
    // 00 19 FA goes out as 1B 76 C0.
    if (Info().translatesForeignDrawerKick && length >= 2 && bytes[0] == kForeignDrawerKick[0] &&
        bytes[1] == kForeignDrawerKick[1]) {
        written =
            SendPrintable(progress, kDrawerOpenReplacement, static_cast<long>(sizeof kDrawerOpenReplacement));
    } else {
        written = SendPrintable(progress, bytes, length);
    }
    UpdateStationState(state);
    return written ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

}  // namespace svc
