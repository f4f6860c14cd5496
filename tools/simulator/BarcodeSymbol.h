// Barcode symbols of the simulated printer, encoded with libzint from the data the printer received.
#pragma once

#include <string>
#include <string_view>

#include "tools/simulator/GlyphSource.h"

namespace sim {

/// Symbol codes of the barcode command (GS k m), and one of our own for the two-dimensional code.
enum BarcodeCode : int {
    kUpcA = 0x00,
    kUpcE = 0x01,
    kEan13 = 0x02,
    kEan8 = 0x03,
    kCode39 = 0x04,
    kItf = 0x05,
    kCodabar = 0x06,
    kUpcACounted = 0x41,  // 0x41..0x49: the same symbols with a length byte instead of a closing 00
    kCode93 = 0x48,
    kCode128 = 0x49,
    kPdf417 = 0x100,
    kQrCode = 0x101,  ///< GS ( k with symbol type 31: the data as UTF-8, moduleWidth dots a module
};

/// A drawn symbol: its bars (or rows of modules) and the human-readable text; or an error.
struct BarcodeSymbol {
    InkBitmap bars;
    std::string text;
    std::string error;  ///< empty when the symbol was drawn
};

/// Encodes data as the symbol of code: each module moduleWidth dots wide, a linear symbol height dots high
/// (a two-dimensional symbol's rows are three modules high). Data that the symbol cannot hold (wrong length
/// or characters) gives an error, as a printer refuses it.
BarcodeSymbol EncodeBarcode(int code, std::string_view data, int moduleWidth, int height);

}  // namespace sim
