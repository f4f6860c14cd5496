// The command bytes of one printer command dialect: one table per dialect, pointed to by the model rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace svc {

/// One command of a dialect: its fixed bytes and how they are sent. Empty (no bytes) means the dialect has no
/// such command: its builder writes nothing. Where a command takes arguments, the builder appends their bytes
/// after these (inside the frame).
struct CDialectCommand {
    enum class Frame : std::uint8_t {
        kBare,          ///< the bytes alone
        kFramed,        ///< mode prefix (1D F9 20 30), the bytes, mode trailer (1D F9 1F 31, the code page)
        kSelect1,       ///< mode select 1 (1D F9 20 31, the code page), the bytes, mode trailer
        kThenCodePage,  ///< the bytes, then the code page's selection
    };
    static constexpr std::size_t kCapacity = 14;

    constexpr CDialectCommand() = default;
    constexpr CDialectCommand(std::initializer_list<std::uint8_t> command, Frame how = Frame::kBare)
        : frame(how), size(static_cast<std::uint8_t>(command.size())) {
        std::size_t i = 0;
        for (std::uint8_t b : command) bytes.at(i++) = b;  // a longer command does not compile
    }

    constexpr bool Exists() const { return size != 0; }
    std::span<const std::uint8_t> Bytes() const { return {bytes.data(), size}; }

    Frame frame = Frame::kBare;
    std::uint8_t size = 0;
    std::array<std::uint8_t, kCapacity> bytes{};
};

/// A command sent inside the mode frame.
constexpr CDialectCommand Framed(std::initializer_list<std::uint8_t> command) {
    return CDialectCommand(command, CDialectCommand::Frame::kFramed);
}

/// The selection of one single-byte code page.
struct CCodePageCommand {
    int codePage;
    CDialectCommand command;
};

/// Every command whose bytes differ between dialects. The commands that are the same in every dialect (line
/// feeds, the barcode settings and symbols of one-dimensional codes, the kanji and quality commands, ...)
/// are written by CPrinterCommandSet itself.
struct CCommandDialect {
    /// How DrawerPulse sends its pin and times after the fixed bytes.
    enum class PulseTiming : std::uint8_t {
        kNone,
        kHundredMsSteps,  ///< pin 3C or 00, then the on and off times as 1 + time / 100
        kMilliseconds,    ///< pin '1' or '0', the on time as a little-endian word, then '1'
    };
    /// How PDF417 symbols are sent.
    enum class Pdf417Form : std::uint8_t {
        kNone,
        kSymbolCommand,   ///< 1D 6B 80 with fixed parameters, a two-byte length, the data and a zero byte
        kTwoDimensional,  ///< the data stored with 1D 28 6B (length counts three selector bytes), then
                          ///< printed
    };

    CDialectCommand alignLeft;
    CDialectCommand boldOn, boldOff;
    CDialectCommand italicOn, italicOff;
    CDialectCommand subscriptOn, subscriptOff;
    CDialectCommand superscriptOn, superscriptOff;
    /// ESC|#C for n = 1 (single) .. 4 (double wide and high), at n - 1.
    std::array<CDialectCommand, 4> size;
    /// Double wide and double high, at 2 * wide + high.
    std::array<CDialectCommand, 4> doubleSize;
    /// Character scale: these bytes, then 16 (h - 1) + (v - 1).
    CDialectCommand scale;
    /// Typeface 1 and 2.
    std::array<CDialectCommand, 2> typeface;
    CDialectCommand fontNormal, fontSmall;
    CDialectCommand escZOn, escZOff;
    CDialectCommand escH;
    CDialectCommand cutFull, cutPartial;
    /// The single-byte code pages this dialect selects.
    std::span<const CCodePageCommand> codePages;
    /// The double-byte code pages (932, 936, 950, 50220, 65001) are selected with the double-byte code and
    /// kanji mode commands.
    bool selectsDoubleByteCodePages = false;
    CDialectCommand requestStatus;
    /// Drawer pulse: these bytes, then the pin and times as drawerPulseTiming says.
    CDialectCommand drawerPulse;
    PulseTiming drawerPulseTiming = PulseTiming::kNone;
    /// Drawer open: these bytes, then n.
    CDialectCommand drawerOpen;
    CDialectCommand defaultLineSpacing;
    Pdf417Form pdf417 = Pdf417Form::kNone;
    /// The command bytes around a PDF417 symbol's data (the barcode data check counts them).
    std::size_t pdf417Overhead = 0;
    /// QR Code symbols are sent with the two-dimensional command (1D 28 6B, symbol type 31: model, module
    /// size, error correction level, store, print); without it a QR symbol is drawn and sent as an image.
    bool qrCode = false;
    /// The line characters' font and size commands go inside one mode frame.
    bool framesLineChars = false;
    /// The printer's mode command after opening (InitialCommands starts with it); empty: no initial commands.
    CDialectCommand initialMode;
    /// A raster image goes inside one mode frame (prefix before the stripes, trailer after them).
    bool framesRaster = false;
};

}  // namespace svc
