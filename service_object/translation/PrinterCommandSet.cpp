// Byte builder of every printer command: the bytes common to all dialects and those of the row's dialect.
#include "service_object/translation/PrinterCommandSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace svc {

namespace {

using Buffer = CPrinterCommandSet::Buffer;

// Returns what it appended, so a builder can sum the results of several calls into its own return
// value. Bytes added with push_back or insert have to be counted separately by the caller.
int Put(Buffer& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return static_cast<int>(bytes.size());
}

std::uint8_t OnOff(bool on) {
    return on ? 0x01 : 0x00;
}
// The ASCII digits '1' and '0', for the commands that take their switch as a character (Rotate90
// and the pin of the millisecond drawer pulse). OnOff gives binary 1 and 0 for the others; the two
// are not interchangeable in the command bytes.
std::uint8_t Digit(bool on) {
    return on ? 0x31 : 0x30;
}
// Keeps the value modulo 256 and never clamps: 300 (0x012C) gives 0x2C and -1 gives 0xFF. Builders
// that pass n straight through it leave the range to their caller.
std::uint8_t LowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t HighByte(int value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Appends the low byte of each of the first count units of data, then pad zero bytes up to count.
int PutData(Buffer& out, std::u16string_view data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(i < data.size() ? LowByte(data[i]) : 0x00);
    return static_cast<int>(count);
}

// Symbols whose data ends with a zero byte: a fixed count of positions, or all the data.
int ZeroEnded(Buffer& out, std::uint8_t m, std::u16string_view data, std::size_t count) {
    int n = Put(out, {0x1D, 0x6B, m});
    n += PutData(out, data, count);
    out.push_back(0x00);
    return n + 1;
}

// Symbols with a one-byte length.
constexpr std::size_t kMaxCounted = 255;
int Counted(Buffer& out, std::uint8_t m, std::u16string_view data) {
    // The clamped count is used for both the length byte and the data, so the two always agree. Of
    // 300 characters, 255 are sent under a length byte of 0xFF and the last 45 are dropped.
    const std::size_t count = std::min(data.size(), kMaxCounted);
    int n = Put(out, {0x1D, 0x6B, m, static_cast<std::uint8_t>(count)});
    return n + PutData(out, data, count);
}

// Round half up as the printer properties do: add 0.5 and truncate toward zero. Results beyond the range of
// long are clamped to its ends (and NaN gives 0), so that no metric converts to an undefined value.
long RoundHalfUp(double value) {
    const double rounded = std::trunc(value + 0.5);
    // NaN has to be caught before the range checks: it compares false with both ends and would
    // otherwise reach the cast.
    if (std::isnan(rounded)) return 0;
    // Where long has 64 bits its maximum has no exact double and becomes 2^63, one more than a
    // long can hold. The comparison therefore includes equality, so that 2^63 itself is clamped
    // and not cast.
    if (rounded >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
    return static_cast<long>(rounded);
}

// Millimetres per MapMode unit; 0 for dots and for an unknown mode.
double MillimetresPerUnit(long mapMode) {
    switch (mapMode) {
        case CPrinterCommandSet::kMapModeTwips:
            // A twip is 1/1440 inch: 25.4 / 1440 mm.
            return 0.017638888888888888;
        case CPrinterCommandSet::kMapModeEnglish:
            return 0.0254;
        case CPrinterCommandSet::kMapModeMetric:
            return 0.01;
        default:
            return 0.0;
    }
}

}  // namespace

// Keeps a pointer to the row and not a copy, so the row must outlive this object and all copies of
// it. Its dialect pointer must be set, because Dialect() dereferences it without a check.
CPrinterCommandSet::CPrinterCommandSet(const CPrinterModelInfo& model, int codePage)
    : m_model(&model), m_codePage(codePage) {}

CPrinterCommandSet::CPrinterCommandSet(int codePage) : CPrinterCommandSet(PrinterModelInfo(0), codePage) {}

int CPrinterCommandSet::ModePrefix(Buffer& out) const {
    return Put(out, {0x1D, 0xF9, 0x20, 0x30});
}

// The code page is selected again as part of leaving the mode frame. The length therefore varies
// with m_codePage: 4 bytes alone when the dialect has no selection for it, more otherwise.
int CPrinterCommandSet::ModeTrailer(Buffer& out) const {
    const int n = Put(out, {0x1D, 0xF9, 0x1F, 0x31});
    return n + SelectCodePage(out, m_codePage);
}

int CPrinterCommandSet::ModeSelect1(Buffer& out) const {
    const int n = Put(out, {0x1D, 0xF9, 0x20, 0x31});
    return n + SelectCodePage(out, m_codePage);
}

// Puts a dialect command together in the order frame start, fixed bytes, arguments, frame end. The
// arguments must precede the trailer, or they would land outside the frame.
int CPrinterCommandSet::Emit(Buffer& out, const CDialectCommand& command,
                             std::initializer_list<std::uint8_t> arguments) const {
    // Tested before the frame is opened, so that a command the dialect lacks leaves no empty frame
    // in the buffer and the caller sees 0.
    if (!command.Exists()) return 0;
    const std::size_t start = out.size();
    using Frame = CDialectCommand::Frame;
    if (command.frame == Frame::kFramed) ModePrefix(out);
    if (command.frame == Frame::kSelect1) ModeSelect1(out);
    const std::span<const std::uint8_t> bytes = command.Bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), arguments.begin(), arguments.end());
    if (command.frame == Frame::kFramed || command.frame == Frame::kSelect1) ModeTrailer(out);
    if (command.frame == Frame::kThenCodePage) SelectCodePage(out, m_codePage);
    // Measured from the buffer, since the frame calls above drop their own counts. A framed
    // command of 3 bytes with a code page selection of 3 bytes gives 4 + 3 + 4 + 3 = 14.
    return static_cast<int>(out.size() - start);
}

int CPrinterCommandSet::Initialize(Buffer& out) const {
    return Put(out, {0x1B, 0x40});
}

// Left alignment comes from the dialect table and may be absent, while center and right are the
// same bytes for every model.
int CPrinterCommandSet::AlignLeft(Buffer& out) const {
    return Emit(out, Dialect().alignLeft);
}

int CPrinterCommandSet::AlignCenter(Buffer& out) const {
    return Put(out, {0x1B, 0x61, 0x31});
}

int CPrinterCommandSet::AlignRight(Buffer& out) const {
    return Put(out, {0x1B, 0x61, 0x32});
}

int CPrinterCommandSet::Bold(Buffer& out, bool on) const {
    return Emit(out, on ? Dialect().boldOn : Dialect().boldOff);
}

int CPrinterCommandSet::Italic(Buffer& out, bool on) const {
    return Emit(out, on ? Dialect().italicOn : Dialect().italicOff);
}

int CPrinterCommandSet::Underline(Buffer& out, bool on) const {
    // The lead byte follows the code page this object was made with: FS (1C) addresses the
    // underline of double-byte characters, ESC (1B) that of single-byte ones.
    const std::uint8_t lead = IsDoubleByteCodePage(m_codePage) ? 0x1C : 0x1B;
    return Put(out, {lead, 0x2D, OnOff(on)});
}

int CPrinterCommandSet::ReverseVideo(Buffer& out, bool on) const {
    return Put(out, {0x1D, 0x42, OnOff(on)});
}

int CPrinterCommandSet::Subscript(Buffer& out, bool on) const {
    return Emit(out, on ? Dialect().subscriptOn : Dialect().subscriptOff);
}

int CPrinterCommandSet::Superscript(Buffer& out, bool on) const {
    return Emit(out, on ? Dialect().superscriptOn : Dialect().superscriptOff);
}

int CPrinterCommandSet::Size(Buffer& out, int n) const {
    // Guards the index below: n - 1 must stay within the four entries of the table.
    if (n < 1 || n > 4) return 0;
    return Emit(out, Dialect().size[static_cast<std::size_t>(n - 1)]);
}

// The index order differs from Size: here 1 is high only and 2 is wide only, while Size has wide
// at n = 2 and high at n = 3. The two tables cannot be swapped for one another.
int CPrinterCommandSet::DoubleSize(Buffer& out, bool wide, bool high) const {
    return Emit(out, Dialect().doubleSize[(wide ? 2u : 0u) + (high ? 1u : 0u)]);
}

int CPrinterCommandSet::Scale(Buffer& out, int horizontal, int vertical) const {
    const int h = std::clamp(horizontal, 1, 8);
    const int v = std::clamp(vertical, 1, 8);
    // Horizontal goes in the high four bits and vertical in the low four, each less one. Scale 2
    // by 3 gives 16 * 1 + 2 = 0x12; the clamping keeps the largest value at 0x77.
    return Emit(out, Dialect().scale, {static_cast<std::uint8_t>(16 * (h - 1) + (v - 1))});
}

int CPrinterCommandSet::SelectTypeface(Buffer& out, int n) const {
    if (n != 1 && n != 2) return 0;
    return Emit(out, Dialect().typeface[static_cast<std::size_t>(n - 1)]);
}

int CPrinterCommandSet::SelectFont(Buffer& out, bool small) const {
    return Emit(out, small ? Dialect().fontSmall : Dialect().fontNormal);
}

int CPrinterCommandSet::SetEscZ(Buffer& out, bool on) const {
    return Emit(out, on ? Dialect().escZOn : Dialect().escZOff);
}

int CPrinterCommandSet::EscH(Buffer& out) const {
    return Emit(out, Dialect().escH);
}

int CPrinterCommandSet::LineFeeds(Buffer& out, int n) const {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : (n < 0 ? 1u : 0u);
    out.insert(out.end(), count, 0x0A);
    return static_cast<int>(count);
}

int CPrinterCommandSet::Cut(Buffer& out, int percent) const {
    // Only 100 and negative values cut fully; 0, 90 and 101 are all partial cuts.
    const bool full = percent < 0 || percent == 100;
    return Emit(out, full ? Dialect().cutFull : Dialect().cutPartial);
}

int CPrinterCommandSet::FeedAndCut(Buffer& out, int lines, int percent) const {
    const bool full = percent < 0 || percent == 100;
    // Checked before feeding, so that a dialect without this cut does not advance the paper
    // either: the buffer stays untouched and the result is 0.
    if (!(full ? Dialect().cutFull : Dialect().cutPartial).Exists()) return 0;
    // Zero or negative lines feed nothing here. The test is needed because LineFeeds itself turns
    // a negative count into one feed.
    const int n = lines > 0 ? LineFeeds(out, lines) : 0;
    return n + Cut(out, percent);
}

// The dialect's table is searched first, then the double-byte pages if the dialect selects them; a
// page found in neither writes nothing. ModeTrailer and ModeSelect1 call this with m_codePage, so
// the table entry for that page must not use a mode frame itself: Emit would call ModeTrailer,
// which would come back here without end.
int CPrinterCommandSet::SelectCodePage(Buffer& out, int codePage) const {
    const CCommandDialect& dialect = Dialect();
    for (const CCodePageCommand& page : dialect.codePages) {
        if (page.codePage == codePage) return Emit(out, page.command);
    }
    if (dialect.selectsDoubleByteCodePages && IsDoubleByteCodePage(codePage)) {
        // Kanji mode is switched on last, after the 1B 40 that ends SelectDoubleByteCode. For page
        // 932 the whole selection is 4 + 3 + 2 + 2 = 11 bytes.
        const int n = SelectDoubleByteCode(out, codePage);
        return n + KanjiMode(out, true);
    }
    return 0;
}

int CPrinterCommandSet::SelectDoubleByteCode(Buffer& out, int codePage) const {
    std::uint8_t e = 0;
    switch (codePage) {
        case 932:
        case 50220:
            // Pages 932 and 50220 share this value; the KanjiCode command appended below tells
            // them apart with 01 and 00.
            e = 0x01;
            break;
        case 936:
            e = 0x32;
            break;
        case 950:
            e = 0x33;
            break;
        case 65001:
            e = 0x00;
            break;
        default:
            // Zero is a real selection value (65001), so an unlisted page has to leave here and
            // must not fall through with the initial e.
            return 0;
    }
    int n = Put(out, {0x1D, 0xF9, 0x38, e});
    if (codePage == 932 || codePage == 50220) n += KanjiCode(out, codePage);
    return n + Initialize(out);
}

int CPrinterCommandSet::KanjiMode(Buffer& out, bool on) const {
    return on ? Put(out, {0x1C, 0x26}) : Put(out, {0x1C, 0x2E});
}

int CPrinterCommandSet::KanjiCode(Buffer& out, int codePage) const {
    if (codePage == 932) return Put(out, {0x1C, 0x43, 0x01});
    if (codePage == 50220) return Put(out, {0x1C, 0x43, 0x00});
    return 0;
}

int CPrinterCommandSet::SelectQuality(Buffer& out, int flag) const {
    // The flag is inverted on the wire: 0 sends 01, any other value sends 00.
    return Put(out, {0x1D, 0xF9, 0x2D, static_cast<std::uint8_t>(flag == 0 ? 0x01 : 0x00)});
}

int CPrinterCommandSet::SelectPaperWidth(Buffer& out, int n) const {
    return Put(out, {0x1D, 0xF9, 0x21, LowByte(n)});
}

int CPrinterCommandSet::RequestStatus(Buffer& out) const {
    return Emit(out, Dialect().requestStatus);
}

// The dialect decides the form of the arguments as well as the fixed bytes. With kNone nothing is
// sent, even if the table holds pulse bytes.
int CPrinterCommandSet::DrawerPulse(Buffer& out, bool pin, int onTime, int offTime) const {
    const CCommandDialect& dialect = Dialect();
    switch (dialect.drawerPulseTiming) {
        case CCommandDialect::PulseTiming::kHundredMsSteps:
            // Whole steps of 100 ms, rounded down, plus one: 250 ms gives 250 / 100 + 1 = 3 and 0
            // ms gives 1. The result fits its byte up to 25499 ms.
            return Emit(out, dialect.drawerPulse,
                        {static_cast<std::uint8_t>(pin ? 0x3C : 0x00), LowByte(onTime / 100 + 1),
                         LowByte(offTime / 100 + 1)});
        case CCommandDialect::PulseTiming::kMilliseconds:
            // The on time goes low byte first: 300 ms (0x012C) is sent as 2C 01, and 65535 ms is
            // the most the word holds. This form carries no off time.
            return Emit(out, dialect.drawerPulse, {Digit(pin), LowByte(onTime), HighByte(onTime), 0x31});
        case CCommandDialect::PulseTiming::kNone:
            break;
    }
    return 0;
}

int CPrinterCommandSet::DrawerOpen(Buffer& out, int n) const {
    return Emit(out, Dialect().drawerOpen, {LowByte(n)});
}

int CPrinterCommandSet::DefaultLineSpacing(Buffer& out) const {
    return Emit(out, Dialect().defaultLineSpacing);
}

int CPrinterCommandSet::Rotate90(Buffer& out, bool on) const {
    // Depends on a flag of the model row and not on the dialect, so two models sharing a dialect
    // can differ here.
    return m_model->rotates90 ? Put(out, {0x1B, 0x56, Digit(on)}) : 0;
}

int CPrinterCommandSet::UpsideDown(Buffer& out, bool on) const {
    return Put(out, {0x1B, 0x7B, OnOff(on)});
}

int CPrinterCommandSet::BarcodeHeight(Buffer& out, int n) const {
    return Put(out, {0x1D, 0x68, LowByte(n)});
}

int CPrinterCommandSet::BarcodeWidth(Buffer& out, int n) const {
    return Put(out, {0x1D, 0x77, LowByte(n)});
}

int CPrinterCommandSet::BarcodeTextPosition(Buffer& out, int pos) const {
    switch (pos) {
        case kBarcodeTextBelow:
            return Put(out, {0x1D, 0x48, 0x02});
        case kBarcodeTextAbove:
            return Put(out, {0x1D, 0x48, 0x01});
        case kBarcodeTextNone:
            return Put(out, {0x1D, 0x48, 0x00});
        default:
            return 0;
    }
}

int CPrinterCommandSet::BarcodeAlignment(Buffer& out, int a) const {
    if (!m_model->alignsBarcodes) return 0;
    switch (a) {
        case kBarcodeLeft:
            // The same 1B 61 command as AlignCenter and AlignRight, but with binary 0..2 where
            // those send ASCII digits.
            return Put(out, {0x1B, 0x61, 0x00});
        case kBarcodeCenter:
            return Put(out, {0x1B, 0x61, 0x01});
        case kBarcodeRight:
            return Put(out, {0x1B, 0x61, 0x02});
        default:
            return 0;
    }
}

int CPrinterCommandSet::BarcodeUpcA(Buffer& out, std::u16string_view data) const {
    // Eleven positions: the twelfth UPC-A digit, the check digit, is not sent. Longer data is cut
    // and shorter data is filled with zero bytes. UPC-E (6) and EAN-13 (12) work the same way.
    return ZeroEnded(out, 0x00, data, 11);
}

int CPrinterCommandSet::BarcodeUpcE(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x01, data, 6);
}

int CPrinterCommandSet::BarcodeEan13(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x02, data, 12);
}

int CPrinterCommandSet::BarcodeEan8(Buffer& out, std::u16string_view data) const {
    // Unlike the other fixed-length symbols this one is cut at 7 but not padded: 5 characters send
    // 5 positions and the ending zero.
    return ZeroEnded(out, 0x03, data, std::min<std::size_t>(data.size(), 7));
}

int CPrinterCommandSet::BarcodeCode39(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x04, data, data.size());
}

int CPrinterCommandSet::BarcodeCodabar(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x06, data, data.size());
}

int CPrinterCommandSet::BarcodeItf(Buffer& out, std::u16string_view data) const {
    return Counted(out, 0x46, data);
}

int CPrinterCommandSet::BarcodeCode93(Buffer& out, std::u16string_view data) const {
    return Counted(out, 0x48, data);
}

int CPrinterCommandSet::BarcodeCode128(Buffer& out, std::u16string_view data) const {
    return Counted(out, 0x49, data);
}

int CPrinterCommandSet::BarcodePdf417(Buffer& out, std::u16string_view data) const {
    const CCommandDialect::Pdf417Form form = Dialect().pdf417;
    if (form == CCommandDialect::Pdf417Form::kTwoDimensional) {
        // The two-byte length also counts the three selector bytes.
        const std::size_t count = std::min<std::size_t>(data.size(), 0xFFFF - 3);
        // At most 65532 + 3 = 65535, which just fits the two length bytes. For 100 characters p is
        // 103, sent as 67 00.
        const int p = static_cast<int>(count) + 3;
        int n = Put(out, {0x1D, 0x28, 0x6B, LowByte(p), HighByte(p), 0x30, 0x50, 0x30});
        n += PutData(out, data, count);
        // The print command follows the stored data. Together with the 8 bytes before the data it
        // makes 16 bytes around the symbol, the quantity that the dialect's pdf417Overhead stands
        // for; keep the two in step.
        return n + Put(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30});
    }
    if (form == CCommandDialect::Pdf417Form::kSymbolCommand) {
        const std::size_t count = std::min<std::size_t>(data.size(), 0xFFFF);
        const int len = static_cast<int>(count);
        int n = Put(out, {0x1D, 0x6B, 0x80, 0x04, 0x03, 0x02, 0x00, LowByte(len), HighByte(len)});
        n += PutData(out, data, count);
        // The closing zero is not part of the length sent above. This form has 9 bytes before the
        // data and 1 after it.
        out.push_back(0x00);
        return n + 1;
    }
    return 0;
}

// Sends the settings first, then stores the data and prints it. The five commands have 9 + 4 * 8 =
// 41 bytes of their own, so 100 bytes of data return 141. In each, the two bytes after 6B count
// what follows them, low byte first, and must change with any byte added.
int CPrinterCommandSet::BarcodeQr(Buffer& out, std::string_view bytes, int moduleDots) const {
    if (!Dialect().qrCode) return 0;
    // Leaves room for the three selector bytes, so that p never exceeds 0xFFFF. Data beyond 65532
    // bytes is cut.
    const std::size_t count = std::min<std::size_t>(bytes.size(), 0xFFFF - 3);
    const int p = static_cast<int>(count) + 3;
    const std::uint8_t module = LowByte(std::clamp(moduleDots, 1, 16));
    int n = Put(out, {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});  // model 2
    n += Put(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, module});
    n += Put(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});  // level M
    n += Put(out, {0x1D, 0x28, 0x6B, LowByte(p), HighByte(p), 0x31, 0x50, 0x30});
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    n += static_cast<int>(count);
    return n + Put(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

// The meaning of lineChars depends on the paper class: 42 is the small font for ':' but the normal
// font for 'L', 'P' and 'R'. A value or class not listed sends no font or size, yet a framing
// dialect still sends the empty frame, so the result is then not 0.
int CPrinterCommandSet::SelectLineChars(Buffer& out, int lineChars, char paperClass, bool doubleHigh) const {
    const std::size_t start = out.size();
    const bool framed = Dialect().framesLineChars;
    if (framed) ModePrefix(out);
    // The helpers drop the byte counts, which is why the total is taken from the buffer size at
    // the end.
    auto font = [&](bool small) { SelectFont(out, small); };
    auto size = [&](bool wide) { DoubleSize(out, wide, doubleHigh); };
    if (paperClass == ':') {
        switch (lineChars) {
            case 32:
                font(false), size(false), EscH(out);
                break;
            case 42:
                font(true), size(false);
                break;
            case 16:
                // Double-wide characters halve the count of the same font: 32 becomes 16, and 42
                // in the small font becomes 21.
                font(false), size(true);
                break;
            case 21:
                font(true), size(true);
                break;
            default:
                break;
        }
    } else if (paperClass == 'L' || paperClass == 'P' || paperClass == 'R') {
        switch (lineChars) {
            case 42:
            case 50:
                // Size goes before font for these paper classes, the reverse of ':'. The comma
                // operator guarantees that the calls run from left to right.
                size(false), EscH(out), font(false);
                break;
            case 56:
            case 67:
                size(false), font(true);
                break;
            case 21:
            case 25:
                size(true), font(false);
                break;
            case 28:
            case 29:
                size(true), font(true);
                break;
            default:
                break;
        }
    }
    if (framed) ModeTrailer(out);
    return static_cast<int>(out.size() - start);
}

// Attributes missing from the dialect add 0 and are skipped, while reverse video and underline are
// sent for every model.
int CPrinterCommandSet::NormalAttributes(Buffer& out, const CPrinterFontState& stationFont, int recLineChars,
                                         char paperClass) const {
    int n = AlignLeft(out);
    n += Bold(out, false);
    n += Size(out, 1);
    n += Italic(out, false);
    n += ReverseVideo(out, false);
    n += Subscript(out, false);
    n += Superscript(out, false);
    n += Underline(out, false);
    // Has to follow Size(out, 1), which would undo it. SelectLineChars then sets the size again,
    // with the width taken from recLineChars; for a count it does not list, the station's double
    // size sent here stands.
    n += DoubleSize(out, stationFont.IsDoubleWide(), stationFont.IsDoubleHigh());
    return n + SelectLineChars(out, recLineChars, paperClass, stationFont.IsDoubleHigh());
}

int CPrinterCommandSet::InitialCommands(Buffer& out) const {
    int n = Emit(out, Dialect().initialMode);
    // The mode command decides whether there is a sequence at all: without it the alignment, escZ
    // and typeface commands are not sent either, even if the dialect has them.
    if (n == 0) return 0;
    n += AlignLeft(out);
    n += SetEscZ(out, false);
    return n + SelectTypeface(out, 1);
}

bool CPrinterCommandSet::IsDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 950 || codePage == 50220 || codePage == 65001;
}

bool CPrinterCommandSet::IsBitSet(std::uint8_t value, int bit) {
    // Keeps the shift within the byte; a negative shift count would be undefined.
    if (bit < 0 || bit > 7) return false;
    return (value >> bit) & 1u;
}

// Goes through millimetres: 1000 metric units are 10 mm, or 80 dots, and 1000 English units are
// 25.4 mm, 203.2 and so 203 dots.
long CPrinterCommandSet::ToDots(double value, long mapMode) {
    if (mapMode == kMapModeDots) return RoundHalfUp(value);
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) return 0;
    return RoundHalfUp(value * factor * 8);
}

long CPrinterCommandSet::FromDots(double dots, long mapMode) {
    if (mapMode == kMapModeDots) return RoundHalfUp(dots);
    const double factor = MillimetresPerUnit(mapMode);
    // Also prevents a division by zero for an unknown mode. The test is exact because
    // MillimetresPerUnit returns the literal 0.0 there.
    if (factor == 0.0) return 0;
    // One dot is 0.125 mm. Converting there and back can lose a unit: 1000 English units become
    // 203 dots, and those give 25.375 / 0.0254 = 999.02, so 999.
    return RoundHalfUp(dots * 0.125 / factor);
}

long CPrinterCommandSet::MillimetresToDots(double millimetres) {
    return RoundHalfUp(millimetres * 8);
}

}  // namespace svc
