// The bytes of one barcode request: settings, alignment, symbol and the alignment reset, in both dialects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "service_object/translation/PrinterCommandSet.h"

namespace svc {

/// The writes of one barcode, in the order they are sent.
struct BarcodeWrites {
    using Bytes = std::vector<std::uint8_t>;
    Bytes height;          ///< 1D 68 n
    Bytes moduleWidth;     ///< 1D 77 02
    Bytes textPosition;    ///< 1D 48 n
    Bytes alignment;       ///< 1B 61 n on a model that aligns barcodes (VX6300TH); else empty
    Bytes symbol;          ///< the symbol command with its data; empty for a symbology without one
    Bytes alignmentReset;  ///< 1B 61 00 on a model that aligns barcodes; else empty
};

/// Builds barcode requests. Plain code: the caller sends the writes under the command lock.
class CBarcodeBuilder {
public:
    /// The symbol is built in a buffer of this size; data that would not fit is refused.
    static constexpr std::size_t kSymbolBufferBytes = 1024;
    /// The symbols whose length is one byte carry at most this many characters.
    static constexpr std::size_t kMaxCountedLength = 255;
    /// Whatever width is asked for, the module width sent is this one.
    static constexpr int kModuleWidth = 2;

    /// The one rule of supported symbologies (the printer properties use it too): UPC-A, UPC-E, EAN-8,
    /// EAN-13, ITF, Codabar, Code 39, Code 93, Code 128 and PDF417, the symbologies with a symbol command.
    /// The two-dimensional symbologies (QR Code, Micro QR, Data Matrix, Aztec, Micro PDF417) as well: sent
    /// with the printer's command where the model has one, else drawn (IsDrawn).
    static bool IsSupportedSymbology(long symbology);

    /// A symbology the model has no command for, printed as an image drawn by CSymbolRaster.
    static bool IsDrawn(const CPrinterModelInfo& model, long symbology);

    /// OPOS_SUCCESS when the symbology's command can carry the data as it is, else OPOS_E_ILLEGAL: a
    /// character outside the byte range (each is sent as one byte), a zero character among those sent in a
    /// symbol that a zero byte ends, more than 255 characters where the length is one byte, or a symbol
    /// larger than its buffer. Nothing is ever cut to make it fit (the fixed-length symbols keep their own
    /// length: UPC-A 11, UPC-E 6, EAN-13 12, EAN-8 at most 7 characters, the printer adds the check digit).
    static long CheckData(const CPrinterModelInfo& model, long symbology, std::u16string_view data);

    /// The symbol command for a supported symbology; appends nothing for another one. Answers the count.
    static int BuildSymbol(const CPrinterCommandSet& commands, long symbology, std::u16string_view data,
                           BarcodeWrites::Bytes& out);

    /// Every write of one request: for a supported symbology height (low byte of the dots), module width 2
    /// and text position; the alignment, the symbol and the return to left alignment (the alignments on a
    /// model that aligns barcodes).
    /// A QR Code symbol: alignment, the QR command (module size the largest that fits widthDots x heightDots)
    /// and the alignment reset, no barcode settings.
    /// Answers CheckData's code; nothing is built when the data is refused.
    static long Build(const CPrinterCommandSet& commands, long symbology, std::u16string_view data,
                      long heightDots, long alignment, long textPosition, BarcodeWrites& writes,
                      long widthDots = 0);
};

}  // namespace svc
