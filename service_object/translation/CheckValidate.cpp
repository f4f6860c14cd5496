// The OPOS escape sequence parser.
#include "service_object/translation/CheckValidate.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

namespace {

// Turns print data with embedded ESC '|' sequences into text, printer command bytes and kept
// barcode or bitmap pieces, or only checks it. Scan finds each sequence, reads its '!' and number
// and hands the letters to InterpretSequence, which picks a helper by them. The helper fills the
// working entry and returns the index of the sequence's last character, and Scan goes on right
// after it. With a list the entries are stored; without one the same path serves as validation.
// Attribute changes go into the caller's font state as they are met, so the order of the sequences
// matters.
constexpr long kSuccess = 0;    // OPOS_SUCCESS
constexpr long kIllegal = 106;  // OPOS_E_ILLEGAL
constexpr long kOffline = 108;  // OPOS_E_OFFLINE
constexpr long kFailure = 111;  // OPOS_E_FAILURE
constexpr long kNumberLimit = 999999999;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reading past the end gives 0, which matches no code letter, so a sequence cut off by the end of
// the data needs no bounds checks of its own.
char16_t At(std::u16string_view text, std::size_t i) {
    return i < text.size() ? text[i] : char16_t{0};
}

// An ESC without '|' right after it is passed over and stays part of the surrounding text.
std::size_t FindSequence(std::u16string_view text, std::size_t from) {
    for (std::size_t i = text.find(CCheckValidate::kEsc, from); i != std::u16string_view::npos;
         i = text.find(CCheckValidate::kEsc, i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == u'|') return i;
    }
    return std::u16string_view::npos;
}

// Whether text begins with ESC '|', digits and the letter.
bool IsNumberedSequence(std::u16string_view text, char16_t letter) {
    // At least three characters are needed: ESC, '|' and the letter. The digits may be absent, so
    // ESC|R passes as well as ESC|24R.
    if (text.size() < 3 || text[0] != CCheckValidate::kEsc || text[1] != u'|') return false;
    const std::size_t end = CCheckValidate::SkipDigits(text, 2);
    return At(text, end) == letter;
}

// The command bytes become the entry's; a command is never longer than the entry.
void Store(CCommandCode& entry, const std::vector<std::uint8_t>& bytes) {
    entry.kind = CCommandCode::kKindCommand;
    entry.SetBytes(bytes.data(), bytes.size());
}

// The kind decides what Scan does next: output drops the sequence without adding an entry,
// validation refuses the data.
void Ignore(CCommandCode& entry) {
    entry.kind = CCommandCode::kKindIgnored;
    entry.length = 0;
}

// A missing or unset text leaves entry.text empty, and Scan then adds nothing to the list. A
// stored text is taken as it stands; sequences inside it are not interpreted.
void SetText(CCommandCode& entry, const std::optional<std::u16string>* stored) {
    entry.kind = CCommandCode::kKindText;
    if (stored != nullptr && stored->has_value()) entry.text = **stored;
}

// The helpers report the index of the last character, not one past it: for ESC|3C the letter
// stands at 3 and count 0 gives 3.
long Offset(std::size_t end, long count) {
    return static_cast<long>(end) + count;
}

}  // namespace

CCheckValidate::CCheckValidate(const CValidationSettings* settings) : m_settings(settings) {}

void CCheckValidate::Trace(std::string_view text) const {
    if (m_settings != nullptr && m_settings->trace) m_settings->trace(text);
}

std::size_t CCheckValidate::SkipDigits(std::u16string_view text, std::size_t start) {
    std::size_t i = start;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // Only matters for a start beyond the text, which comes back as the text size.
    return std::min(i, text.size());
}

long CCheckValidate::ParseNumber(std::u16string_view text, std::size_t from, std::size_t to, long def) {
    to = std::min(to, text.size());
    // Also covers a reversed slice, which ParseBarcodeSequence passes when its letters stand in
    // another order.
    if (from >= to) return def;
    std::size_t i = from;
    const bool negative = text[i] == u'-';
    if (negative) ++i;
    // A '-' with no digit after it counts as no number.
    if (i >= to || !IsDigit(text[i])) return def;
    long value = 0;
    for (; i < to && IsDigit(text[i]); ++i) {
        value = std::min(value * 10 + (text[i] - u'0'), kNumberLimit);
    }
    return negative ? -value : value;
}

bool CCheckValidate::IsBitmapSequence(std::u16string_view text) {
    return IsNumberedSequence(text, u'B');
}

bool CCheckValidate::IsBarcodeSequence(std::u16string_view text) {
    return IsNumberedSequence(text, u'R');
}

// The letter after the digits is not looked at, so callers test with IsBitmapSequence first if it
// matters. ESC|12B gives 12.
long CCheckValidate::GetBitmapNumber(std::u16string_view text) {
    if (text.size() < 2 || text[0] != kEsc || text[1] != u'|') return -1;
    return ParseNumber(text, 2, SkipDigits(text, 2), -1);
}

// Finds the first place of each marker letter and reads the number between one marker and the
// next. In ESC|24Rs101h200w400a-2t-13d123e this gives 101, 200, 400, -2, -13 and the data 123.
// False means that a marker is absent; a marker without a usable number still returns true, with
// -1 in that field, so callers must check the values.
bool CCheckValidate::ParseBarcodeSequence(std::u16string_view text, long& symbology, long& height,
                                          long& width, long& alignment, long& textPosition,
                                          std::u16string& data) {
    const std::size_t s = text.find(u's');
    const std::size_t h = text.find(u'h');
    const std::size_t w = text.find(u'w');
    const std::size_t a = text.find(u'a');
    const std::size_t t = text.find(u't');
    const std::size_t d = text.find(u'd');
    const std::size_t e = text.find(u'e');
    for (std::size_t p : {s, h, w, a, t, d, e}) {
        if (p == std::u16string_view::npos) return false;
    }
    symbology = ParseNumber(text, s + 1, h, -1);
    height = ParseNumber(text, h + 1, w, -1);
    width = ParseNumber(text, w + 1, a, -1);
    alignment = ParseNumber(text, a + 1, t, -1);
    textPosition = ParseNumber(text, t + 1, d, -1);
    // An 'e' that stands before the 'd' gives empty data; the test also keeps the unsigned length
    // from wrapping.
    data = e > d ? std::u16string(text.substr(d + 1, e - d - 1)) : std::u16string();
    return true;
}

namespace {

/// One sequence being interpreted: its code letters after the first, its number, where its letters start,
/// and what the interpretation writes to.
struct Sequence {
    char16_t c1;
    char16_t c2;
    // Is -1 when the sequence has no digits, which lets each helper choose its own default or
    // refuse.
    long number;
    std::size_t end;
    bool on;  ///< not negated with '!'
    std::u16string_view text;
    // This and the other references point at objects of the InterpretSequence call, so a Sequence
    // must not outlive it.
    CCommandCode& entry;
    /// The caller's font state (may be null) and the one the scale sequences read and change.
    CPrinterFontState* font;
    CPrinterFontState& state;
    const CValidationSettings* settings;
    const CPrinterModelInfo& info;
    const CPrinterCommandSet& commands;
    std::vector<std::uint8_t>& bytes;

    int Flag() const { return on ? 1 : 0; }
    // The last character of a two-letter sequence: for ESC|bC the letters start at 2 and this
    // gives 3.
    long Next() const { return Offset(end, 1); }
    /// Stores the command built in bytes.
    void Command() { Store(entry, bytes); }
};

// Cuts, feeds and the typeface: P, fP, fT, fC, lF.
long CutsAndFeeds(char16_t c0, Sequence& s) {
    if (c0 == u'P') {
        s.commands.Cut(s.bytes, static_cast<int>(s.number));
        s.Command();
        return Offset(s.end, 0);
    }
    if (c0 == u'l') {  // lF
        // No number means one line, and larger ones are cut to kMaxLineFeeds: ESC|lF feeds 1,
        // ESC|0lF feeds 0, ESC|900lF feeds 256.
        const long feeds = s.number < 0 ? 1 : std::min<long>(s.number, CCheckValidate::kMaxLineFeeds);
        s.commands.LineFeeds(s.bytes, static_cast<int>(feeds));
        s.Command();
        return s.Next();
    }
    // Only 'f' gets here, since P and lF have returned above.
    switch (s.c1) {
        case u'P': {
            const int lines = s.settings != nullptr ? s.settings->recLinesToPaperCut : 1;
            std::vector<std::uint8_t> cut;
            // The cut is built once on the side just to learn its size, so that the feed leaves
            // room for it in the entry. A cut of 4 bytes limits the lines to 252.
            const int cutSize = s.commands.Cut(cut, static_cast<int>(s.number));
            s.commands.FeedAndCut(s.bytes, std::min(lines, CCommandCode::kBufferSize - cutSize),
                                  static_cast<int>(s.number));
            s.Command();
            return s.Next();
        }
        case u'T':
            if (s.number == 1 || s.number == 2) {
                s.commands.SelectTypeface(s.bytes, static_cast<int>(s.number));
                s.Command();
                // The typeface is recorded only when the command set wrote bytes for it, so the
                // font state does not show a change that was never sent.
                if (s.font != nullptr && s.entry.length > 0) s.font->SetTypeface(static_cast<int>(s.number));
            } else {
                Ignore(s.entry);
            }
            return s.Next();
        case u'C':
            Ignore(s.entry);
            return s.Next();
        default:
            return -1;
    }
}

// Bold, italic, underline, reverse video, subscript and superscript.
long Styles(char16_t c0, Sequence& s) {
    CPrinterFontState* font = s.font;
    switch (c0) {
        case u'b':  // bC
            s.commands.Bold(s.bytes, s.on);
            s.Command();
            if (font != nullptr) font->SetBold(s.Flag());
            return s.Next();
        case u'u':  // uC
            s.commands.Underline(s.bytes, s.on);
            s.Command();
            if (font != nullptr) font->SetUnderline(s.Flag());
            return s.Next();
        case u'i':  // iC
            // A model without italic gets no command, but the font state below still records the
            // request.
            if (!s.info.printsItalic) {
                Ignore(s.entry);
            } else {
                s.commands.Italic(s.bytes, s.on);
                s.Command();
            }
            if (font != nullptr) font->SetItalic(s.Flag());
            return s.Next();
        case u'r':  // rvC
            // The dispatcher has checked only the 'r' and 'v'. With another third letter the
            // sequence is ignored, yet all three positions are consumed.
            if (s.c2 == u'C') {
                s.commands.ReverseVideo(s.bytes, s.on);
                s.Command();
            } else {
                Ignore(s.entry);
            }
            return Offset(s.end, 2);
        default:  // tbC, tpC
            if (!s.info.printsScript) {
                Ignore(s.entry);
            } else {
                if (s.c1 == u'b') {
                    s.commands.Subscript(s.bytes, s.on);
                } else {
                    s.commands.Superscript(s.bytes, s.on);
                }
                s.Command();
            }
            // Subscript and superscript share one flag, so the font state tells that a script is
            // on but not which.
            if (font != nullptr) font->SetScript(s.Flag());
            return Offset(s.end, 2);
    }
}

// Character size: C, hC, vC, and the normal attributes N.
long Sizes(char16_t c0, Sequence& s) {
    const long number = s.number;
    switch (c0) {
        case u'C':
            // Unlike hC and vC, a number out of range makes the sequence unrecognised, which ends
            // the parse with an error even in output mode.
            if (number < 1 || number > 4) return -1;
            s.commands.Size(s.bytes, static_cast<int>(number));
            s.Command();
            if (s.font != nullptr) {
                // 1 clears both flags, 2 sets only double wide, 3 sets only double high and 4 sets
                // both.
                if (number != 2) s.font->SetDoubleHigh(number == 1 ? 0 : 1);
                if (number != 3) s.font->SetDoubleWide(number == 1 ? 0 : 1);
            }
            return Offset(s.end, 0);
        case u'h':
            if (s.c1 != u'C') return -1;
            // The scale command carries both directions at once, so the other one is read back
            // from the state. Without a caller's font that state is fresh for each sequence.
            if (s.info.scalesCharacters && number >= 1 && number <= 8) {
                s.state.SetHorizontalScale(static_cast<int>(number));
                s.commands.Scale(s.bytes, static_cast<int>(number), s.state.GetVerticalScale());
                s.Command();
            } else if (!s.info.scalesCharacters && (number == 1 || number == 2)) {
                s.state.SetDoubleWide(number == 2 ? 1 : 0);
                s.commands.DoubleSize(s.bytes, s.state.IsDoubleWide(), s.state.IsDoubleHigh());
                s.Command();
            } else {
                Ignore(s.entry);
            }
            return s.Next();
        case u'v':
            if (s.c1 != u'C') return -1;
            if (s.info.scalesCharacters && number >= 1 && number <= 8) {
                s.state.SetVerticalScale(static_cast<int>(number));
                s.commands.Scale(s.bytes, s.state.GetHorizontalScale(), static_cast<int>(number));
                s.Command();
            } else {
                // Covers numbers outside 1 to 8 and every vC on a model without scaling.
                Ignore(s.entry);
            }
            return s.Next();
        default:  // N
            if (s.settings != nullptr) {
                s.commands.NormalAttributes(s.bytes, s.settings->stationFont, s.settings->recLineChars,
                                            s.settings->paperClass);
            } else {
                s.commands.NormalAttributes(s.bytes, CPrinterFontState(), 0, ':');
            }
            s.Command();
            // Resets the recorded state together with the printer, so that later hC and vC
            // sequences do not combine with scales from before the N.
            if (s.font != nullptr) s.font->SetNormal();
            return Offset(s.end, 0);
    }
}

// Alignment: lA, cA, rA.
long Alignments(char16_t c0, Sequence& s) {
    // The font state records 0 for left, 1 for center and 2 for right.
    int alignment = 0;
    if (c0 == u'l') {
        s.commands.AlignLeft(s.bytes);
    } else if (c0 == u'c') {
        s.commands.AlignCenter(s.bytes);
        alignment = 1;
    } else {
        s.commands.AlignRight(s.bytes);
        alignment = 2;
    }
    s.Command();
    if (s.font != nullptr) s.font->SetAlignment(alignment);
    return s.Next();
}

// Logos, embedded data, barcodes and stored bitmaps: tL, bL, E, R, B.
long Inserts(char16_t c0, Sequence& s) {
    const std::size_t end = s.end;
    // Counts the characters behind the letter. The test keeps the unsigned subtraction from
    // wrapping when the letter is the last character.
    const std::size_t available = end + 1 < s.text.size() ? s.text.size() - end - 1 : 0;
    switch (c0) {
        case u't':
        case u'b': {
            const std::optional<std::u16string>* logo = nullptr;
            if (s.settings != nullptr) logo = c0 == u't' ? &s.settings->topLogo : &s.settings->bottomLogo;
            SetText(s.entry, logo);
            return s.Next();
        }
        case u'E': {
            if (s.number < 1) return -1;
            // The count is bounded by the data that is there.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(s.number), available);
            s.entry.kind = CCommandCode::kKindText;
            // The start is clamped because substr throws for a position beyond the text. ESC|5Eabc
            // takes the three characters there are; Scan resumes behind them, so sequences inside
            // embedded data are not interpreted.
            s.entry.text.assign(s.text.substr(std::min(end + 1, s.text.size()), count));
            return Offset(end, static_cast<long>(count));
        }
        // The number is the length of the parameter list after the R. With ESC|24R and 24
        // characters behind it, the R stands at 4 and the result is 28. Without a number the
        // sequence ends at the R itself.
        case u'R': {
            const std::size_t count =
                std::min<std::size_t>(s.number < 0 ? 0 : static_cast<std::size_t>(s.number), available);
            s.entry.passThrough = 1;
            return Offset(end, static_cast<long>(count));
        }
        default:  // B
            // Only numbers 1 to 20 name a stored bitmap.
            if (s.number < 1 || s.number > 20) return -1;
            s.entry.passThrough = 1;
            return Offset(end, 0);
    }
}

// Sequences that print nothing here: fC, sC, sL, sP, stC, rC, rF, uF.
long Ignored(Sequence& s, long last) {
    Ignore(s.entry);
    return last;
}

}  // namespace

// The caller must Reset entry first, because a barcode, a bitmap or an unset logo leaves some of
// its fields untouched.
long CCheckValidate::InterpretSequence(char16_t c0, char16_t c1, char16_t c2, long number, std::size_t end,
                                       bool negation, std::u16string_view text, CCommandCode& entry,
                                       CPrinterFontState* font) const {
    m_bytes.clear();
    // Attribute sequences record into the given font state; validation reads a fresh one.
    CPrinterFontState scratch;
    const CPrinterModelInfo& info = GetModel();
    const CPrinterCommandSet commands(info, GetCodePage());
    Sequence s{.c1 = c1,
               .c2 = c2,
               .number = number,
               .end = end,
               .on = !negation,
               .text = text,
               .entry = entry,
               .font = font,
               .state = font != nullptr ? *font : scratch,
               .settings = m_settings,
               .info = info,
               .commands = commands,
               .bytes = m_bytes};

    // The helpers rely on the letters let through here: CutsAndFeeds, for one, takes any 'l' as
    // lF. A new sequence therefore needs a case both here and in its helper.
    switch (c0) {
        case u'P':
            return CutsAndFeeds(c0, s);
        case u'f':
            return c1 == u'P' || c1 == u'T' || c1 == u'C' ? CutsAndFeeds(c0, s) : -1;
        case u's':
            if (c1 == u'C' || c1 == u'L' || c1 == u'P') return Ignored(s, s.Next());
            if (c1 == u't' && c2 == u'C') return Ignored(s, Offset(end, 2));
            return -1;
        case u't':
            if (c1 == u'L') return Inserts(c0, s);
            return c1 == u'b' || c1 == u'p' ? Styles(c0, s) : -1;
        case u'b':
            if (c1 == u'L') return Inserts(c0, s);
            return c1 == u'C' ? Styles(c0, s) : -1;
        case u'l':
            if (c1 == u'A') return Alignments(c0, s);
            return c1 == u'F' ? CutsAndFeeds(c0, s) : -1;
        case u'c':
            return c1 == u'A' ? Alignments(c0, s) : -1;
        case u'r':
            if (c1 == u'A') return Alignments(c0, s);
            if (c1 == u'C' || c1 == u'F') return Ignored(s, s.Next());
            return c1 == u'v' ? Styles(c0, s) : -1;
        case u'u':
            if (c1 == u'C') return Styles(c0, s);
            return c1 == u'F' ? Ignored(s, s.Next()) : -1;
        case u'i':
            return c1 == u'C' ? Styles(c0, s) : -1;
        // These go on unchecked; Sizes itself tests the second letter of hC and vC.
        case u'C':
        case u'h':
        case u'v':
        case u'N':
            return Sizes(c0, s);
        case u'E':
        case u'R':
        case u'B':
            return Inserts(c0, s);
        default:
            return -1;
    }
}

// On an illegal sequence the list keeps the entries added before it and font keeps the changes
// made so far, so callers must discard both if they need all or nothing.
long CCheckValidate::ParseData(long /*station*/, std::u16string_view text, CCommandCodeArray* list,
                               CPrinterFontState* font) const {
    return Scan(text, list, font, false);
}

// In AB, ESC|bC, CD the sequence starts at 2, its letters at 4, and its last character is 5. AB is
// added as text, then the bold command, and the scan resumes at 6 with CD.
long CCheckValidate::Scan(std::u16string_view text, CCommandCodeArray* list, CPrinterFontState* font,
                          bool checkBarcodes) const {
    // A text the output list would hold as a barcode entry must read as one.
    const auto barcodeFails = [](std::u16string_view piece) {
        // Bitmap sequences and plain text are not barcodes and pass here.
        if (!IsBarcodeSequence(piece)) return false;
        long symbology = 0, height = 0, width = 0, alignment = 0, textPosition = 0;
        std::u16string barcode;
        return !ParseBarcodeSequence(piece, symbology, height, width, alignment, textPosition, barcode);
    };
    std::size_t pos = 0;  // start of the data not yet handled
    CCommandCode entry;
    // Room for a usual mix of text and sequences; the list grows beyond it when needed.
    if (list != nullptr)
        list->Reserve(list->GetCount() + 4 + static_cast<int>(std::min<std::size_t>(text.size() / 24, 256)));

    for (;;) {
        const std::size_t esc = FindSequence(text, pos);
        if (esc == std::u16string_view::npos) {
            if (list != nullptr && pos < text.size()) list->AddText(text.substr(pos), 0);
            return kSuccess;
        }
        std::size_t p = esc + 2;
        // A bare ESC '|' at the very end of the data is an error, not text.
        if (p >= text.size()) return kIllegal;
        bool negation = false;
        // The '!' must stand before the number. It is accepted on every sequence, but only the
        // styles read it.
        if (text[p] == u'!') {
            negation = true;
            ++p;
        }
        const std::size_t end = SkipDigits(text, p);
        // A '-' is not skipped as a digit, so it becomes the first code letter and the sequence is
        // refused. The number is thus negative only when absent.
        const long number = ParseNumber(text, p, end, -1);
        entry.Reset();
        entry.kind = CCommandCode::kKindCommand;
        const long last = InterpretSequence(At(text, end), At(text, end + 1), At(text, end + 2), number, end,
                                            negation, text, entry, font);
        if (last < 0) return kIllegal;
        // What output would silently drop is reported as bad data when no list is given.
        if (list == nullptr && entry.kind == CCommandCode::kKindIgnored) return kIllegal;
        // The last character may lie past the data: ESC|rv has size 4 and reports 4, so the clamp
        // turns 5 into 4. The result is past esc in every case, so the loop moves on.
        const std::size_t after = std::min(static_cast<std::size_t>(last) + 1, text.size());
        if (checkBarcodes) {
            if (entry.passThrough != 0 && barcodeFails(text.substr(esc, after - esc))) return kIllegal;
            // Embedded data or a logo that itself begins with a barcode sequence is held to the
            // same rule.
            if (entry.passThrough == 0 && entry.kind == CCommandCode::kKindText && barcodeFails(entry.text))
                return kIllegal;
        }
        if (list != nullptr) {
            if (entry.passThrough == 0) {
                // The text must go in before the command, since AppendCommand joins bytes to the
                // last entry. The test avoids an empty entry, which would split adjoining
                // commands.
                if (esc > pos) list->AddText(text.substr(pos, esc - pos), 0);
                if (entry.kind == CCommandCode::kKindCommand) {
                    list->AppendCommand(entry.buffer.data(), static_cast<std::size_t>(entry.length), 0);
                } else if (entry.kind == CCommandCode::kKindText && !entry.text.empty()) {
                    list->AddText(entry.text, 0);
                }
            } else {
                // Added even when empty, so a kept sequence directly follows a text entry with
                // flag 0.
                list->AddText(text.substr(pos, esc - pos), 0);
                list->AddText(text.substr(esc, after - esc), 1);
            }
        }
        pos = after;
    }
}

// The station state is checked before the data, so an unready receipt station answers 108 even for
// bad data. Any parse error is reported as 111, not as the 106 that Scan returns.
long CCheckValidate::ValidateDataImpl(long /*station*/, std::u16string_view data) const {
    Trace("[Validate data]");
    if (m_settings != nullptr) {
        const long error = m_settings->receiptError;
        if (error == kOffline || error == 201 || error == 203) return kOffline;
    }
    return Scan(data, nullptr, nullptr, true) == kSuccess ? kSuccess : kFailure;
}

}  // namespace svc
