// Byte builder of every printer command, in the command dialect of the printer model's table row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "service_object/base/Opos.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

/// A small value object made wherever command bytes are needed. Every builder appends its bytes to the
/// caller's buffer and returns the number of bytes appended; 0 means the command does not exist in this
/// dialect (or for these arguments). The bytes that differ between dialects come from the model row's
/// dialect table; this class only puts them together. Stateless apart from the model and code page: safe to
/// use from any thread.
class CPrinterCommandSet {
public:
    using Buffer = std::vector<std::uint8_t>;

    /// model: the printer model's row (the row of an unknown Model value builds no dialect command).
    /// codePage: a Windows code page number, normally the CharacterSet property.
    CPrinterCommandSet(const CPrinterModelInfo& model, int codePage);
    /// The KT5500's dialect (what the cash drawer service uses).
    explicit CPrinterCommandSet(int codePage);

    const CPrinterModelInfo& GetModel() const { return *m_model; }
    int GetCodePage() const { return m_codePage; }

    // The mode frame (the same bytes in every dialect).
    int ModePrefix(Buffer& out) const;
    int ModeTrailer(Buffer& out) const;
    int ModeSelect1(Buffer& out) const;

    // Single commands.
    int Initialize(Buffer& out) const;
    int AlignLeft(Buffer& out) const;
    int AlignCenter(Buffer& out) const;
    int AlignRight(Buffer& out) const;
    int Bold(Buffer& out, bool on) const;
    int Italic(Buffer& out, bool on) const;
    int Underline(Buffer& out, bool on) const;
    int ReverseVideo(Buffer& out, bool on) const;
    int Subscript(Buffer& out, bool on) const;
    int Superscript(Buffer& out, bool on) const;
    /// n = 1 single, 2 double wide, 3 double high, 4 both; any other n writes nothing.
    int Size(Buffer& out, int n) const;
    int DoubleSize(Buffer& out, bool wide, bool high) const;
    /// Character scale where the dialect has it; both factors clamped to 1..8.
    int Scale(Buffer& out, int horizontal, int vertical) const;
    /// n = 1 or 2; any other n writes nothing.
    int SelectTypeface(Buffer& out, int n) const;
    int SelectFont(Buffer& out, bool small) const;
    int SetEscZ(Buffer& out, bool on) const;
    int EscH(Buffer& out) const;
    /// n line feeds for n > 0, one for n < 0, none for 0.
    int LineFeeds(Buffer& out, int n) const;
    /// Full cut when percent < 0 or percent = 100, else partial.
    int Cut(Buffer& out, int percent) const;
    int FeedAndCut(Buffer& out, int lines, int percent) const;
    int SelectCodePage(Buffer& out, int codePage) const;
    int SelectDoubleByteCode(Buffer& out, int codePage) const;
    int KanjiMode(Buffer& out, bool on) const;
    int KanjiCode(Buffer& out, int codePage) const;
    int SelectQuality(Buffer& out, int flag) const;
    int SelectPaperWidth(Buffer& out, int n) const;
    int RequestStatus(Buffer& out) const;
    /// pin: true for the second drawer pin; onTime/offTime in milliseconds.
    int DrawerPulse(Buffer& out, bool pin, int onTime, int offTime) const;
    int DrawerOpen(Buffer& out, int n) const;
    int DefaultLineSpacing(Buffer& out) const;
    int Rotate90(Buffer& out, bool on) const;
    int UpsideDown(Buffer& out, bool on) const;

    // Barcode settings.
    int BarcodeHeight(Buffer& out, int n) const;
    int BarcodeWidth(Buffer& out, int n) const;
    /// pos: kBarcodeTextNone (-11), kBarcodeTextAbove (-12) or kBarcodeTextBelow (-13).
    int BarcodeTextPosition(Buffer& out, int pos) const;
    /// a: kBarcodeLeft (-1), kBarcodeCenter (-2) or kBarcodeRight (-3); on a model that aligns barcodes.
    int BarcodeAlignment(Buffer& out, int a) const;

    // The OPOS values, as the barcode front end passes them on.
    static constexpr int kBarcodeLeft = PTR_BC_LEFT;
    static constexpr int kBarcodeCenter = PTR_BC_CENTER;
    static constexpr int kBarcodeRight = PTR_BC_RIGHT;
    static constexpr int kBarcodeTextNone = PTR_BC_TEXT_NONE;
    static constexpr int kBarcodeTextAbove = PTR_BC_TEXT_ABOVE;
    static constexpr int kBarcodeTextBelow = PTR_BC_TEXT_BELOW;

    // Barcode symbols: each data character is sent as the low byte of its UTF-16 unit. The symbols with a
    // one-byte length send at most 255 characters.
    int BarcodeUpcA(Buffer& out, std::u16string_view data) const;
    int BarcodeUpcE(Buffer& out, std::u16string_view data) const;
    int BarcodeEan13(Buffer& out, std::u16string_view data) const;
    int BarcodeEan8(Buffer& out, std::u16string_view data) const;
    int BarcodeCode39(Buffer& out, std::u16string_view data) const;
    int BarcodeCodabar(Buffer& out, std::u16string_view data) const;
    int BarcodeItf(Buffer& out, std::u16string_view data) const;
    int BarcodeCode93(Buffer& out, std::u16string_view data) const;
    int BarcodeCode128(Buffer& out, std::u16string_view data) const;
    int BarcodePdf417(Buffer& out, std::u16string_view data) const;
    /// A QR Code symbol with the two-dimensional command where the dialect has it (nothing otherwise): model
    /// 2, the module size (1..16 dots), error correction level M, the data stored (bytes as given: UTF-8),
    /// then printed.
    int BarcodeQr(Buffer& out, std::string_view bytes, int moduleDots) const;

    // Composite commands.
    /// Font and size commands for a RecLineChars value; paperClass is ':', 'L', 'P' or 'R'.
    int SelectLineChars(Buffer& out, int lineChars, char paperClass, bool doubleHigh) const;
    /// The settings command: every attribute back to normal, the station's double size (from stationFont)
    /// and the line characters of recLineChars.
    int NormalAttributes(Buffer& out, const CPrinterFontState& stationFont, int recLineChars,
                         char paperClass) const;
    /// The printer's mode command sent after it is opened.
    int InitialCommands(Buffer& out) const;

    // Other services.
    /// True for 932, 936, 950, 50220 and 65001.
    static bool IsDoubleByteCodePage(int codePage);
    /// Whether bit (0..7) of value is set; false for a bit outside 0..7.
    static bool IsBitSet(std::uint8_t value, int bit);

    static constexpr long kMapModeDots = 1;
    static constexpr long kMapModeTwips = 2;
    static constexpr long kMapModeEnglish = 3;
    static constexpr long kMapModeMetric = 4;
    /// A length in MapMode units to printer dots (8 dots a millimetre), rounded half up; 0 for another mode.
    static long ToDots(double value, long mapMode);
    /// Printer dots to MapMode units, rounded half up; 0 for another mode.
    static long FromDots(double dots, long mapMode);
    /// Millimetres to dots, rounded half up.
    static long MillimetresToDots(double millimetres);

private:
    const CCommandDialect& Dialect() const { return *m_model->dialect; }
    /// Appends a dialect command with the bytes of its arguments, in its frame; nothing when the dialect
    /// has no such command.
    int Emit(Buffer& out, const CDialectCommand& command,
             std::initializer_list<std::uint8_t> arguments = {}) const;

    const CPrinterModelInfo* m_model;
    int m_codePage;
};

}  // namespace svc
