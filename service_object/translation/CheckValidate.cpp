// The OPOS escape sequence parser.
#include "service_object/translation/CheckValidate.h"

#include <algorithm>
#include <vector>

#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

namespace {

constexpr long kSuccess = 0;    // OPOS_SUCCESS
constexpr long kIllegal = 106;  // OPOS_E_ILLEGAL
constexpr long kOffline = 108;  // OPOS_E_OFFLINE
constexpr long kFailure = 111;  // OPOS_E_FAILURE
constexpr long kNumberLimit = 999999999;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t At(std::u16string_view text, std::size_t i) {
    return i < text.size() ? text[i] : char16_t{0};
}

std::size_t FindSequence(std::u16string_view text, std::size_t from) {
    for (std::size_t i = text.find(CCheckValidate::kEsc, from); i != std::u16string_view::npos;
         i = text.find(CCheckValidate::kEsc, i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == u'|') return i;
    }
    return std::u16string_view::npos;
}

// Whether text begins with ESC '|', digits and the letter.
bool IsNumberedSequence(std::u16string_view text, char16_t letter) {
    if (text.size() < 3 || text[0] != CCheckValidate::kEsc || text[1] != u'|') return false;
    const std::size_t end = CCheckValidate::SkipDigits(text, 2);
    return At(text, end) == letter;
}

// The command bytes become the entry's; a command is never longer than the entry.
void Store(CCommandCode& entry, const std::vector<std::uint8_t>& bytes) {
    entry.kind = CCommandCode::kKindCommand;
    entry.SetBytes(bytes.data(), bytes.size());
}

void Ignore(CCommandCode& entry) {
    entry.kind = CCommandCode::kKindIgnored;
    entry.length = 0;
}

void SetText(CCommandCode& entry, const std::optional<std::u16string>* stored) {
    entry.kind = CCommandCode::kKindText;
    if (stored != nullptr && stored->has_value()) entry.text = **stored;
}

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
    return std::min(i, text.size());
}

long CCheckValidate::ParseNumber(std::u16string_view text, std::size_t from, std::size_t to, long def) {
    to = std::min(to, text.size());
    if (from >= to) return def;
    std::size_t i = from;
    const bool negative = text[i] == u'-';
    if (negative) ++i;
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

long CCheckValidate::GetBitmapNumber(std::u16string_view text) {
    if (text.size() < 2 || text[0] != kEsc || text[1] != u'|') return -1;
    return ParseNumber(text, 2, SkipDigits(text, 2), -1);
}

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
    data = e > d ? std::u16string(text.substr(d + 1, e - d - 1)) : std::u16string();
    return true;
}

long CCheckValidate::InterpretSequence(char16_t c0, char16_t c1, char16_t c2, long number, std::size_t end,
                                       bool negation, std::u16string_view text, CCommandCode& entry,
                                       CPrinterFontState* font) const {
    const CPrinterModelInfo& info = GetModel();
    const CPrinterCommandSet commands(info, GetCodePage());
    const bool on = !negation;
    const int flag = on ? 1 : 0;
    std::vector<std::uint8_t>& bytes = m_bytes;
    bytes.clear();
    const long next = Offset(end, 1);
    // Attribute sequences record into the given font state; validation reads a fresh one.
    CPrinterFontState scratch;
    CPrinterFontState& state = font != nullptr ? *font : scratch;

    switch (c0) {
        case u'P':
            commands.Cut(bytes, static_cast<int>(number));
            Store(entry, bytes);
            return Offset(end, 0);
        case u'f':
            if (c1 == u'P') {
                const int lines = m_settings != nullptr ? m_settings->recLinesToPaperCut : 1;
                std::vector<std::uint8_t> cut;
                const int cutSize = commands.Cut(cut, static_cast<int>(number));
                commands.FeedAndCut(bytes, std::min(lines, CCommandCode::kBufferSize - cutSize),
                                    static_cast<int>(number));
                Store(entry, bytes);
                return next;
            }
            if (c1 == u'T') {
                if (number == 1 || number == 2) {
                    commands.SelectTypeface(bytes, static_cast<int>(number));
                    Store(entry, bytes);
                    if (font != nullptr && entry.length > 0) font->SetTypeface(static_cast<int>(number));
                } else {
                    Ignore(entry);
                }
                return next;
            }
            if (c1 == u'C') {
                Ignore(entry);
                return next;
            }
            return -1;
        case u's':
            if (c1 == u'C' || c1 == u'L' || c1 == u'P') {
                Ignore(entry);
                return next;
            }
            if (c1 == u't' && c2 == u'C') {
                Ignore(entry);
                return Offset(end, 2);
            }
            return -1;
        case u't':
            if (c1 == u'L') {
                SetText(entry, m_settings != nullptr ? &m_settings->topLogo : nullptr);
                return next;
            }
            if (c1 == u'b' || c1 == u'p') {
                if (!info.printsScript) {
                    Ignore(entry);
                } else {
                    if (c1 == u'b') {
                        commands.Subscript(bytes, on);
                    } else {
                        commands.Superscript(bytes, on);
                    }
                    Store(entry, bytes);
                }
                if (font != nullptr) font->SetScript(flag);
                return Offset(end, 2);
            }
            return -1;
        case u'b':
            if (c1 == u'L') {
                SetText(entry, m_settings != nullptr ? &m_settings->bottomLogo : nullptr);
                return next;
            }
            if (c1 == u'C') {
                commands.Bold(bytes, on);
                Store(entry, bytes);
                if (font != nullptr) font->SetBold(flag);
                return next;
            }
            return -1;
        case u'l':
            if (c1 == u'A') {
                commands.AlignLeft(bytes);
                Store(entry, bytes);
                if (font != nullptr) font->SetAlignment(0);
                return next;
            }
            if (c1 == u'F') {
                const long feeds = number < 0 ? 1 : std::min<long>(number, kMaxLineFeeds);
                commands.LineFeeds(bytes, static_cast<int>(feeds));
                Store(entry, bytes);
                return next;
            }
            return -1;
        case u'c':
            if (c1 != u'A') return -1;
            commands.AlignCenter(bytes);
            Store(entry, bytes);
            if (font != nullptr) font->SetAlignment(1);
            return next;
        case u'r':
            if (c1 == u'A') {
                commands.AlignRight(bytes);
                Store(entry, bytes);
                if (font != nullptr) font->SetAlignment(2);
                return next;
            }
            if (c1 == u'C' || c1 == u'F') {
                Ignore(entry);
                return next;
            }
            if (c1 == u'v') {
                if (c2 == u'C') {
                    commands.ReverseVideo(bytes, on);
                    Store(entry, bytes);
                } else {
                    Ignore(entry);
                }
                return Offset(end, 2);
            }
            return -1;
        case u'u':
            if (c1 == u'C') {
                commands.Underline(bytes, on);
                Store(entry, bytes);
                if (font != nullptr) font->SetUnderline(flag);
                return next;
            }
            if (c1 == u'F') {
                Ignore(entry);
                return next;
            }
            return -1;
        case u'i':
            if (c1 != u'C') return -1;
            if (!info.printsItalic) {
                Ignore(entry);
            } else {
                commands.Italic(bytes, on);
                Store(entry, bytes);
            }
            if (font != nullptr) font->SetItalic(flag);
            return next;
        case u'C':
            if (number < 1 || number > 4) return -1;
            commands.Size(bytes, static_cast<int>(number));
            Store(entry, bytes);
            if (font != nullptr) {
                if (number == 1) {
                    font->SetDoubleHigh(0);
                    font->SetDoubleWide(0);
                } else if (number == 2) {
                    font->SetDoubleWide(1);
                } else if (number == 3) {
                    font->SetDoubleHigh(1);
                } else {
                    font->SetDoubleHigh(1);
                    font->SetDoubleWide(1);
                }
            }
            return Offset(end, 0);
        case u'h':
            if (c1 != u'C') return -1;
            if (info.scalesCharacters && number >= 1 && number <= 8) {
                state.SetHorizontalScale(static_cast<int>(number));
                commands.Scale(bytes, static_cast<int>(number), state.GetVerticalScale());
                Store(entry, bytes);
            } else if (!info.scalesCharacters && (number == 1 || number == 2)) {
                state.SetDoubleWide(number == 2 ? 1 : 0);
                commands.DoubleSize(bytes, state.IsDoubleWide(), state.IsDoubleHigh());
                Store(entry, bytes);
            } else {
                Ignore(entry);
            }
            return next;
        case u'v':
            if (c1 != u'C') return -1;
            if (info.scalesCharacters && number >= 1 && number <= 8) {
                state.SetVerticalScale(static_cast<int>(number));
                commands.Scale(bytes, state.GetHorizontalScale(), static_cast<int>(number));
                Store(entry, bytes);
            } else {
                Ignore(entry);
            }
            return next;
        case u'N': {
            if (m_settings != nullptr) {
                commands.NormalAttributes(bytes, m_settings->stationFont, m_settings->recLineChars,
                                          m_settings->paperClass);
            } else {
                commands.NormalAttributes(bytes, CPrinterFontState(), 0, ':');
            }
            Store(entry, bytes);
            if (font != nullptr) font->SetNormal();
            return Offset(end, 0);
        }
        case u'E': {
            if (number < 1) return -1;
            // The count is bounded by the data that is there.
            const std::size_t available = end + 1 < text.size() ? text.size() - end - 1 : 0;
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(number), available);
            entry.kind = CCommandCode::kKindText;
            entry.text.assign(text.substr(std::min(end + 1, text.size()), count));
            return Offset(end, static_cast<long>(count));
        }
        case u'R': {
            const std::size_t available = end + 1 < text.size() ? text.size() - end - 1 : 0;
            const std::size_t count =
                std::min<std::size_t>(number < 0 ? 0 : static_cast<std::size_t>(number), available);
            entry.passThrough = 1;
            return Offset(end, static_cast<long>(count));
        }
        case u'B':
            if (number < 1 || number > 20) return -1;
            entry.passThrough = 1;
            return Offset(end, 0);
        default:
            return -1;
    }
}

long CCheckValidate::ParseData(long /*station*/, std::u16string_view text, CCommandCodeArray* list,
                               CPrinterFontState* font) const {
    return Scan(text, list, font, false);
}

long CCheckValidate::Scan(std::u16string_view text, CCommandCodeArray* list, CPrinterFontState* font,
                          bool checkBarcodes) const {
    // A text the output list would hold as a barcode entry must read as one.
    const auto barcodeFails = [](std::u16string_view piece) {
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
        if (p >= text.size()) return kIllegal;
        bool negation = false;
        if (text[p] == u'!') {
            negation = true;
            ++p;
        }
        const std::size_t end = SkipDigits(text, p);
        const long number = ParseNumber(text, p, end, -1);
        entry.Reset();
        entry.kind = CCommandCode::kKindCommand;
        const long last = InterpretSequence(At(text, end), At(text, end + 1), At(text, end + 2), number, end,
                                            negation, text, entry, font);
        if (last < 0) return kIllegal;
        if (list == nullptr && entry.kind == CCommandCode::kKindIgnored) return kIllegal;
        const std::size_t after = std::min(static_cast<std::size_t>(last) + 1, text.size());
        if (checkBarcodes) {
            if (entry.passThrough != 0 && barcodeFails(text.substr(esc, after - esc))) return kIllegal;
            if (entry.passThrough == 0 && entry.kind == CCommandCode::kKindText && barcodeFails(entry.text))
                return kIllegal;
        }
        if (list != nullptr) {
            if (entry.passThrough == 0) {
                if (esc > pos) list->AddText(text.substr(pos, esc - pos), 0);
                if (entry.kind == CCommandCode::kKindCommand) {
                    list->AppendCommand(entry.buffer.data(), static_cast<std::size_t>(entry.length), 0);
                } else if (entry.kind == CCommandCode::kKindText && !entry.text.empty()) {
                    list->AddText(entry.text, 0);
                }
            } else {
                list->AddText(text.substr(pos, esc - pos), 0);
                list->AddText(text.substr(esc, after - esc), 1);
            }
        }
        pos = after;
    }
}

long CCheckValidate::ValidateDataImpl(long /*station*/, std::u16string_view data) const {
    Trace("[Validate data]");
    if (m_settings != nullptr) {
        const long error = m_settings->receiptError;
        if (error == kOffline || error == 201 || error == 203) return kOffline;
    }
    return Scan(data, nullptr, nullptr, true) == kSuccess ? kSuccess : kFailure;
}

}  // namespace svc
