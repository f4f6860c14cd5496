// Byte builder of every printer command in both command dialects.
#include "service_object/translation/PrinterCommandSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace svc {

namespace {

using Buffer = CPrinterCommandSet::Buffer;

int Put(Buffer& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return static_cast<int>(bytes.size());
}

std::uint8_t OnOff(bool on) {
    return on ? 0x01 : 0x00;
}
std::uint8_t Digit(bool on) {
    return on ? 0x31 : 0x30;
}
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
    const std::size_t count = std::min(data.size(), kMaxCounted);
    int n = Put(out, {0x1D, 0x6B, m, static_cast<std::uint8_t>(count)});
    return n + PutData(out, data, count);
}

// Round half up as the printer properties do: add 0.5 and truncate toward zero. Results beyond the range of
// long are clamped to its ends (and NaN gives 0), so that no metric converts to an undefined value.
long RoundHalfUp(double value) {
    const double rounded = std::trunc(value + 0.5);
    if (std::isnan(rounded)) return 0;
    if (rounded >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
    return static_cast<long>(rounded);
}

// Millimetres per MapMode unit; 0 for dots and for an unknown mode.
double MillimetresPerUnit(long mapMode) {
    switch (mapMode) {
        case CPrinterCommandSet::kMapModeTwips:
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

CPrinterCommandSet::CPrinterCommandSet(int dialect, int codePage)
    : m_dialect(dialect), m_codePage(codePage) {}

CPrinterCommandSet::CPrinterCommandSet(int codePage) : CPrinterCommandSet(kDialectKT5500, codePage) {}

int CPrinterCommandSet::ModePrefix(Buffer& out) const {
    return Put(out, {0x1D, 0xF9, 0x20, 0x30});
}

int CPrinterCommandSet::ModeTrailer(Buffer& out) const {
    const int n = Put(out, {0x1D, 0xF9, 0x1F, 0x31});
    return n + SelectCodePage(out, m_codePage);
}

int CPrinterCommandSet::ModeSelect1(Buffer& out) const {
    const int n = Put(out, {0x1D, 0xF9, 0x20, 0x31});
    return n + SelectCodePage(out, m_codePage);
}

int CPrinterCommandSet::Framed(Buffer& out, std::initializer_list<std::uint8_t> bytes) const {
    int n = ModePrefix(out);
    n += Put(out, bytes);
    return n + ModeTrailer(out);
}

int CPrinterCommandSet::Initialize(Buffer& out) const {
    return Put(out, {0x1B, 0x40});
}

int CPrinterCommandSet::AlignLeft(Buffer& out) const {
    if (IsDialect1()) return Put(out, {0x1B, 0x61, 0x30});
    if (IsDialect0()) return Framed(out, {0x1B, 0x61, 0x30});
    return 0;
}

int CPrinterCommandSet::AlignCenter(Buffer& out) const {
    return Put(out, {0x1B, 0x61, 0x31});
}

int CPrinterCommandSet::AlignRight(Buffer& out) const {
    return Put(out, {0x1B, 0x61, 0x32});
}

int CPrinterCommandSet::Bold(Buffer& out, bool on) const {
    if (IsDialect1()) return Put(out, {0x1B, 0x45, OnOff(on)});
    if (IsDialect0()) return on ? Framed(out, {0x1B, 0x45}) : Framed(out, {0x1B, 0x46});
    return 0;
}

int CPrinterCommandSet::Italic(Buffer& out, bool on) const {
    if (IsDialect0()) return on ? Framed(out, {0x1B, 0x34}) : Framed(out, {0x1B, 0x35});
    return 0;
}

int CPrinterCommandSet::Underline(Buffer& out, bool on) const {
    const std::uint8_t lead = IsDoubleByteCodePage(m_codePage) ? 0x1C : 0x1B;
    return Put(out, {lead, 0x2D, OnOff(on)});
}

int CPrinterCommandSet::ReverseVideo(Buffer& out, bool on) const {
    return Put(out, {0x1D, 0x42, OnOff(on)});
}

int CPrinterCommandSet::Subscript(Buffer& out, bool on) const {
    if (IsDialect0()) return on ? Framed(out, {0x1B, 0x53, 0x31}) : Framed(out, {0x1B, 0x54});
    return 0;
}

int CPrinterCommandSet::Superscript(Buffer& out, bool on) const {
    if (IsDialect0()) return on ? Framed(out, {0x1B, 0x53, 0x30}) : Framed(out, {0x1B, 0x54});
    return 0;
}

int CPrinterCommandSet::Size(Buffer& out, int n) const {
    if (n < 1 || n > 4) return 0;
    if (IsDialect1()) {
        static constexpr std::uint8_t kSizes[] = {0x00, 0x10, 0x01, 0x11};
        return Put(out, {0x1D, 0x21, kSizes[n - 1]});
    }
    if (!IsDialect0()) return 0;
    switch (n) {
        case 1:
            return Framed(out, {0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30});
        case 2:
            return Framed(out, {0x1B, 0x57, 0x31});
        case 3:
            return Framed(out, {0x1B, 0x64, 0x31});
        default:
            return Framed(out, {0x1B, 0x64, 0x31, 0x1B, 0x57, 0x31});
    }
}

int CPrinterCommandSet::DoubleSize(Buffer& out, bool wide, bool high) const {
    if (IsDialect1()) {
        const std::uint8_t m = static_cast<std::uint8_t>((wide ? 0x10 : 0x00) | (high ? 0x01 : 0x00));
        return Put(out, {0x1D, 0x21, m});
    }
    if (IsDialect0()) return Put(out, {0x1B, 0x64, Digit(high), 0x1B, 0x57, Digit(wide)});
    return 0;
}

int CPrinterCommandSet::Scale(Buffer& out, int horizontal, int vertical) const {
    if (!IsDialect1()) return 0;
    const int h = std::clamp(horizontal, 1, 8);
    const int v = std::clamp(vertical, 1, 8);
    return Put(out, {0x1D, 0x21, static_cast<std::uint8_t>(16 * (h - 1) + (v - 1))});
}

int CPrinterCommandSet::SelectTypeface(Buffer& out, int n) const {
    if (n != 1 && n != 2) return 0;
    const std::uint8_t t = n == 1 ? 0x30 : 0x31;
    if (IsDialect1()) return Put(out, {0x1B, 0x4D, t});
    if (!IsDialect0()) return 0;
    int count = ModeSelect1(out);
    count += Put(out, {0x1B, 0x4D, t});
    return count + ModeTrailer(out);
}

int CPrinterCommandSet::SelectFont(Buffer& out, bool small) const {
    if (IsDialect1()) return Put(out, {0x1B, 0x4D, Digit(small)});
    if (IsDialect0()) return small ? Framed(out, {0x1B, 0x0F}) : Framed(out, {0x12});
    return 0;
}

int CPrinterCommandSet::SetEscZ(Buffer& out, bool on) const {
    if (IsDialect0()) return Framed(out, {0x1B, 0x7A, Digit(on)});
    return 0;
}

int CPrinterCommandSet::EscH(Buffer& out) const {
    return IsDialect0() ? Put(out, {0x1B, 0x48}) : 0;
}

int CPrinterCommandSet::LineFeeds(Buffer& out, int n) const {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : (n < 0 ? 1u : 0u);
    out.insert(out.end(), count, 0x0A);
    return static_cast<int>(count);
}

int CPrinterCommandSet::Cut(Buffer& out, int percent) const {
    const bool full = percent < 0 || percent == 100;
    if (IsDialect1()) return Put(out, {0x0A, 0x0A, 0x0A, 0x1D, 0x56, Digit(!full)});
    if (IsDialect0()) return full ? Framed(out, {0x1B, 0x77}) : Framed(out, {0x1B, 0x6D});
    return 0;
}

int CPrinterCommandSet::FeedAndCut(Buffer& out, int lines, int percent) const {
    if (!IsDialect0() && !IsDialect1()) return 0;
    const int n = lines > 0 ? LineFeeds(out, lines) : 0;
    return n + Cut(out, percent);
}

int CPrinterCommandSet::SelectCodePage(Buffer& out, int codePage) const {
    if (IsDialect1()) {
        std::uint8_t t = 0;
        switch (codePage) {
            case 437:
                t = 0x03;
                break;
            case 850:
                t = 0x02;
                break;
            case 858:
                t = 0x05;
                break;
            case 860:
                t = 0x04;
                break;
            case 862:
                t = 0x15;
                break;
            case 864:
                t = 0x07;
                break;
            case 866:
                t = 0x06;
                break;
            case 932:
            case 936:
            case 950:
            case 50220:
            case 65001: {
                const int n = SelectDoubleByteCode(out, codePage);
                return n + KanjiMode(out, true);
            }
            default:
                return 0;
        }
        return Put(out, {0x1C, 0x2E, 0x1B, 0x74, t});
    }
    if (IsDialect0()) {
        switch (codePage) {
            case 437:
                return Put(out, {0x1B, 0x74, 0x33});
            case 850:
                return Put(out, {0x1B, 0x74, 0x32});
            case 858:
                return Put(out, {0x1B, 0x74, 0x35});
            case 860:
                return Put(out, {0x1B, 0x74, 0x34});
            case 862:
                return Put(out, {0x1B, 0x74, 0x15});
            case 866:
                return Put(out, {0x1B, 0x74, 0x36});
            default:
                return 0;
        }
    }
    return 0;
}

int CPrinterCommandSet::SelectDoubleByteCode(Buffer& out, int codePage) const {
    std::uint8_t e = 0;
    switch (codePage) {
        case 932:
        case 50220:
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
    return Put(out, {0x1D, 0xF9, 0x2D, static_cast<std::uint8_t>(flag == 0 ? 0x01 : 0x00)});
}

int CPrinterCommandSet::SelectPaperWidth(Buffer& out, int n) const {
    return Put(out, {0x1D, 0xF9, 0x21, LowByte(n)});
}

int CPrinterCommandSet::RequestStatus(Buffer& out) const {
    if (IsDialect1()) return Put(out, {0x1D, 0xF8, 0x31});
    if (IsDialect0()) return Framed(out, {0x1D, 0xF8, 0x31});
    return 0;
}

int CPrinterCommandSet::DrawerPulse(Buffer& out, bool pin, int onTime, int offTime) const {
    if (IsDialect1()) {
        return Put(out,
                   {0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, static_cast<std::uint8_t>(pin ? 0x3C : 0x00),
                    LowByte(onTime / 100 + 1), LowByte(offTime / 100 + 1)});
    }
    if (IsDialect0()) {
        return Framed(out,
                      {0x1B, 0x28, 0x41, 0x04, 0x00, Digit(pin), LowByte(onTime), HighByte(onTime), 0x31});
    }
    return 0;
}

int CPrinterCommandSet::DrawerOpen(Buffer& out, int n) const {
    if (!IsDialect0() && !IsDialect1()) return 0;
    return Framed(out, {0x1B, 0x76, LowByte(n)});
}

int CPrinterCommandSet::DefaultLineSpacing(Buffer& out) const {
    return IsDialect1() ? Put(out, {0x1B, 0x32}) : 0;
}

int CPrinterCommandSet::Rotate90(Buffer& out, bool on) const {
    return IsDialect1() ? Put(out, {0x1B, 0x56, Digit(on)}) : 0;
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
    if (!IsDialect1()) return 0;
    switch (a) {
        case kBarcodeLeft:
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
    return ZeroEnded(out, 0x00, data, 11);
}

int CPrinterCommandSet::BarcodeUpcE(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x01, data, 6);
}

int CPrinterCommandSet::BarcodeEan13(Buffer& out, std::u16string_view data) const {
    return ZeroEnded(out, 0x02, data, 12);
}

int CPrinterCommandSet::BarcodeEan8(Buffer& out, std::u16string_view data) const {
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
    if (IsDialect1()) {
        // The two-byte length also counts the three selector bytes.
        const std::size_t count = std::min<std::size_t>(data.size(), 0xFFFF - 3);
        const int p = static_cast<int>(count) + 3;
        int n = Put(out, {0x1D, 0x28, 0x6B, LowByte(p), HighByte(p), 0x30, 0x50, 0x30});
        n += PutData(out, data, count);
        return n + Put(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30});
    }
    if (IsDialect0()) {
        const std::size_t count = std::min<std::size_t>(data.size(), 0xFFFF);
        const int len = static_cast<int>(count);
        int n = Put(out, {0x1D, 0x6B, 0x80, 0x04, 0x03, 0x02, 0x00, LowByte(len), HighByte(len)});
        n += PutData(out, data, count);
        out.push_back(0x00);
        return n + 1;
    }
    return 0;
}

int CPrinterCommandSet::SelectLineChars(Buffer& out, int lineChars, char paperClass, bool doubleHigh) const {
    const std::size_t start = out.size();
    if (IsDialect0()) ModePrefix(out);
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
    if (IsDialect0()) ModeTrailer(out);
    return static_cast<int>(out.size() - start);
}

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
    n += DoubleSize(out, stationFont.IsDoubleWide(), stationFont.IsDoubleHigh());
    return n + SelectLineChars(out, recLineChars, paperClass, stationFont.IsDoubleHigh());
}

int CPrinterCommandSet::InitialCommands(Buffer& out) const {
    int n = 0;
    if (IsDialect0()) {
        n += ModePrefix(out);
        n += Initialize(out);
    } else if (IsDialect1()) {
        n += ModeSelect1(out);
    } else {
        return 0;
    }
    n += AlignLeft(out);
    n += SetEscZ(out, false);
    return n + SelectTypeface(out, 1);
}

bool CPrinterCommandSet::IsDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 950 || codePage == 50220 || codePage == 65001;
}

bool CPrinterCommandSet::IsBitSet(std::uint8_t value, int bit) {
    if (bit < 0 || bit > 7) return false;
    return (value >> bit) & 1u;
}

long CPrinterCommandSet::ToDots(double value, long mapMode) {
    if (mapMode == kMapModeDots) return RoundHalfUp(value);
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) return 0;
    return RoundHalfUp(value * factor * 8);
}

long CPrinterCommandSet::FromDots(double dots, long mapMode) {
    if (mapMode == kMapModeDots) return RoundHalfUp(dots);
    const double factor = MillimetresPerUnit(mapMode);
    if (factor == 0.0) return 0;
    return RoundHalfUp(dots * 0.125 / factor);
}

long CPrinterCommandSet::MillimetresToDots(double millimetres) {
    return RoundHalfUp(millimetres * 8);
}

}  // namespace svc
