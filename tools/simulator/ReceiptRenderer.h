// The simulated printer's paper: interprets the bytes a printer receives, in either command dialect, and
// draws what a real printer of that model would print, one picture per cut.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sim {

/// Paper and character geometry of a printer.
struct PaperGeometry {
    int dialect = 0;          ///< 0: KT5500 (framed mode commands), 1: VX6300TH
    int width = 608;          ///< printing width in dots (8 dots a millimetre)
    int fontAWidth = 12;      ///< character cell of the normal font, in dots
    int fontAHeight = 24;
    int fontBWidth = 9;       ///< character cell of the small font
    int fontBHeight = 17;
    int lineSpacing = 30;     ///< default line feed, in dots
    int codePage = 437;       ///< code page in force after power-on and after an initialize command
};

/// The geometry of a device entry: Model 0 or 1 and its paper setting (PaperPrinterWidth 0..9). The printing
/// width follows the paper setting; the cells are as wide as the line character counts of that paper need.
/// Model 0 paper 5: 608 dots, cells 12 and 9 dots wide; Model 1: 584 dots, cells 13 and 10 dots wide.
/// A setting outside 0..9 gives the default paper (setting 5).
PaperGeometry GeometryForEntry(int model, int paperSetting);

/// One printed piece of paper: 8-bit grey, row by row, 0 black ink, 255 paper. Unknown bytes are drawn in
/// grey (kMarkerGrey) so that they stand out from what the printer prints.
struct PaperPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool cut = false;  ///< ended by a cut (false: the paper still in the printer when rendering ended)
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

constexpr std::uint8_t kMarkerGrey = 128;

/// Writes a picture as a greyscale PNG file; false when the file cannot be written.
bool WritePng(const PaperPicture& picture, const std::string& path);

/// Writes a picture as directory/prefix-NNN.png (NNN: number with three digits at least); the path
/// written, or empty when it could not be written.
std::string WriteNumberedPng(const PaperPicture& picture, const std::string& directory, const std::string& prefix,
                             int number);

/// Interprets printer bytes as they arrive. A command split over two Feed calls is completed by the next;
/// Finish ends the paper still in the printer. Bytes that form no command of the dialect are drawn as a
/// grey box holding their values and counted (UnknownByteCount). Not thread-safe.
class CReceiptRenderer {
public:
    /// Called with each finished picture (at each cut and by Finish).
    using PictureSink = std::function<void(const PaperPicture&)>;

    explicit CReceiptRenderer(const PaperGeometry& geometry);
    ~CReceiptRenderer();
    CReceiptRenderer(const CReceiptRenderer&) = delete;
    CReceiptRenderer& operator=(const CReceiptRenderer&) = delete;

    /// False, with Error(), when the fonts could not be loaded (nothing is drawn then).
    bool Ok() const;
    std::string Error() const;

    void SetPictureSink(PictureSink sink);
    void Feed(std::span<const std::uint8_t> bytes);
    /// Prints what is still in the line buffer and ends the paper as a picture when anything is on it. An
    /// unfinished command is drawn as unknown bytes.
    void Finish();

    /// Pictures finished so far that no sink took.
    std::vector<PaperPicture> TakePictures();
    /// Bytes drawn as unknown so far.
    std::size_t UnknownByteCount() const;
    /// Each unknown byte run and symbol that could not be drawn, described in one line.
    std::vector<std::string> Faults() const;

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

/// Renders a whole byte stream; the pictures in order.
std::vector<PaperPicture> RenderBytes(std::span<const std::uint8_t> bytes, const PaperGeometry& geometry,
                                      std::size_t* unknownBytes = nullptr);

}  // namespace sim
