// Barcode symbols through libzint.
#include "tools/simulator/BarcodeSymbol.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace sim {
namespace {

// Lets unique_ptr release the symbol through zint, with the bitmap it owns, on each return path of
// EncodeBarcode.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// Also true for empty data; the length test in Symbology is what refuses that.
bool AllDigits(std::string_view data) {
    return std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The zint symbology of a printer code and the check of the data's length; 0 when the code is unknown.
int Symbology(int code, std::string_view data, std::string& error) {
    // Only sets the error; Symbology still returns its symbology. The caller therefore has to test
    // the error as well as the 0. Ten digits for UPC-A give "needs 11 to 12 digits".
    const auto lengthIn = [&](std::size_t low, std::size_t high) {
        if (!AllDigits(data) || data.size() < low || data.size() > high) {
            error = "needs " + std::to_string(low) + (low == high ? "" : " to " + std::to_string(high)) +
                    " digits, got \"" + std::string(data) + "\"";
        }
    };
    // The symbologies from UPC-A to Codabar are reached by two codes each. Code 39 and those after
    // it get no check here; data they cannot hold is refused when zint encodes it.
    switch (code) {
        case kUpcA:
        case 0x41:
            lengthIn(11, 12);
            return BARCODE_UPCA;
        case kUpcE:
        case 0x42:
            lengthIn(6, 8);
            return BARCODE_UPCE;
        case kEan13:
        case 0x43:
            lengthIn(12, 13);
            // EAN-13 and EAN-8 share one zint symbology, which picks the form from the number of
            // digits: 12 give EAN-13, 7 give EAN-8. The length check is what ties the printer code
            // to its form.
            return BARCODE_EANX;
        case kEan8:
        case 0x44:
            lengthIn(7, 8);
            return BARCODE_EANX;
        case kCode39:
        case 0x45:
            return BARCODE_CODE39;
        case kItf:
        case 0x46:
            return BARCODE_C25INTER;
        case kCodabar:
        case 0x47:
            return BARCODE_CODABAR;
        case kCode93:
            return BARCODE_CODE93;
        case kCode128:
            return BARCODE_CODE128;
        case kPdf417:
            return BARCODE_PDF417;
        case kQrCode:
            return BARCODE_QRCODE;
        default:
            error = "unknown symbol code " + std::to_string(code);
            return 0;
    }
}

/// A matrix symbol (QR Code): its modules as they are, moduleWidth dots each; an error in result when the
/// data cannot be encoded.
void DrawMatrix(zint_symbol& zint, std::string_view data, int moduleWidth, BarcodeSymbol& result) {
    zint_symbol* const symbol = &zint;
    // Makes zint read the data as UTF-8.
    symbol->input_mode = UNICODE_MODE;
    const int rc = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()));
    // Results below ZINT_ERROR are warnings, and the symbol is still drawn.
    if (rc >= ZINT_ERROR || symbol->rows <= 0 || symbol->width <= 0) {
        result.error = symbol->errtxt[0] != '\0' ? symbol->errtxt : "cannot be encoded";
        return;
    }
    // A width of zero or less counts as 1, which also keeps the divisions by m below valid. 21
    // modules at 3 dots make a bitmap of 63 by 63.
    const int m = std::max(1, moduleWidth);
    InkBitmap& bars = result.bars;
    bars.width = symbol->width * m;
    bars.height = symbol->rows * m;
    bars.ink.assign(static_cast<std::size_t>(bars.width) * bars.height, 0);
    for (int y = 0; y < bars.height; ++y) {
        const unsigned char* row = symbol->encoded_data[y / m];
        for (int x = 0; x < bars.width; ++x) {
            const int c = x / m;
            // zint packs eight modules into a byte, lowest bit first. With m = 3, dot 30 is module
            // 10: byte 1, bit 2.
            bars.ink[static_cast<std::size_t>(y) * bars.width + x] = static_cast<std::uint8_t>((row[c >> 3] >> (c & 7)) & 1);
        }
    }
}

}  // namespace

// Returns either an error or the drawn bars. The height counts for linear symbols only: QR Code
// uses square modules and PDF417 a fixed row height.
BarcodeSymbol EncodeBarcode(int code, std::string_view data, int moduleWidth, int height) {
    BarcodeSymbol result;
    // Comes before the length checks, so missing data is reported as such and not as a wrong
    // number of digits.
    if (data.empty()) {
        result.error = "no data";
        return result;
    }
    // A Code 128 symbol may start with the code set it begins in ("{A", "{B", "{C"); the encoder picks its
    // own code sets, the characters are the same.
    if (code == kCode128 && data.size() >= 2 && data[0] == '{' && data[1] >= 'A' && data[1] <= 'C') {
        data.remove_prefix(2);
    }
    const int symbology = Symbology(code, data, result.error);
    if (symbology == 0 || !result.error.empty()) {
        return result;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = "out of memory";
        return result;
    }
    symbol->symbology = symbology;
    // QR Code is drawn from zint's module matrix; the other symbologies go through zint's bitmap
    // and are sampled from it below.
    if (symbology == BARCODE_QRCODE) {
        DrawMatrix(*symbol, data, moduleWidth, result);
        return result;
    }
    // Keeps the readable text out of the bitmap; it is still taken from symbol->text at the end.
    symbol->show_hrt = 0;
    symbol->scale = 0.5f;  // one pixel a module
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()), 0);
    if (rc >= ZINT_ERROR || symbol->bitmap == nullptr || symbol->bitmap_width <= 0 || symbol->rows <= 0) {
        result.error = symbol->errtxt[0] != '\0' ? symbol->errtxt : "cannot be encoded";
        return result;
    }
    const int bw = symbol->bitmap_width;
    const int bh = symbol->bitmap_height;
    // The bitmap has three bytes a pixel, and the first is enough to tell black from white. With
    // bw = 95, pixel (10, 2) starts at byte (2 * 95 + 10) * 3 = 600.
    const auto black = [&](int x, int y) { return symbol->bitmap[(static_cast<std::size_t>(y) * bw + x) * 3] < 128; };
    const bool linear = symbology != BARCODE_PDF417;
    const int rows = linear ? 1 : symbol->rows;
    // The modules of each row, read at the middle of the row (a linear symbol's guard bars reach lower).
    std::vector<int> rowY(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        rowY[static_cast<std::size_t>(r)] = linear ? std::min(bh - 1, bh / 3) : std::min(bh - 1, (2 * r + 1) * bh / (2 * rows));
    }
    // The start values make last < first when no black pixel is found. The limits are shared by
    // all rows, so the rows stay aligned when the blank sides are cut off.
    int first = bw, last = -1;
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < bw; ++x) {
            if (black(x, rowY[static_cast<std::size_t>(r)])) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    if (last < first) {
        result.error = "empty symbol";
        return result;
    }
    const int module = std::max(1, moduleWidth);
    // A PDF417 row is three modules high: 6 dots at a module width of 2.
    const int rowHeight = linear ? std::max(1, height) : 3 * module;
    InkBitmap& bars = result.bars;
    bars.width = (last - first + 1) * module;
    bars.height = rows * rowHeight;
    bars.ink.assign(static_cast<std::size_t>(bars.width) * bars.height, 0);
    for (int r = 0; r < rows; ++r) {
        for (int x = first; x <= last; ++x) {
            if (!black(x, rowY[static_cast<std::size_t>(r)])) {
                continue;
            }
            for (int dy = 0; dy < rowHeight; ++dy) {
                std::uint8_t* row = &bars.ink[static_cast<std::size_t>(r * rowHeight + dy) * bars.width];
                // One bitmap pixel is one module and becomes a block of dots. With first = 4 and
                // module = 3, x = 6 fills columns 6 to 8 on each line of the row.
                std::fill(row + (x - first) * module, row + (x - first + 1) * module, 1);
            }
        }
    }
    // Only linear symbols get a text. zint's own comes first, as it includes a check digit zint
    // added; if it is empty, the data stands in, without a Code 128 start such as "{B".
    if (linear) {
        result.text = reinterpret_cast<const char*>(symbol->text);
        if (result.text.empty()) {
            result.text = std::string(data);
        }
    }
    return result;
}

}  // namespace sim
