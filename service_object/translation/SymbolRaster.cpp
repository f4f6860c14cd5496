// Two-dimensional symbols through libzint.
#include "service_object/translation/SymbolRaster.h"

#include <zint.h>

#include <algorithm>
#include <memory>

#include "service_object/base/Opos.h"

namespace svc {
namespace {

// Turns text into a printable dot picture in three steps that share no state beyond the
// SymbolMatrix passed between them. Encode maps the symbology to libzint's number and unpacks the
// resulting bits into the matrix, ModuleDots picks a module size for the space available, and Draw
// enlarges the matrix to one byte per dot. Encode must succeed first, since the other two take
// their measurements from its matrix.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The quiet zone is counted in modules per side, and rowModules is the height of a row in module
// widths.
struct Kind {
    int zint;
    int quiet;
    int rowModules;
};

// Both IsTwoDimensional and Encode ask this switch, so a symbology added here is known to both. On
// false, kind is left as it was.
bool KindOf(long symbology, Kind& kind) {
    switch (symbology) {
        case PTR_BCS_QRCODE:
            kind = {BARCODE_QRCODE, 4, 1};
            return true;
        case PTR_BCS_UQRCODE:
            kind = {BARCODE_MICROQR, 2, 1};
            return true;
        case PTR_BCS_DATAMATRIX:
            kind = {BARCODE_DATAMATRIX, 1, 1};
            return true;
        case PTR_BCS_AZTEC:
            kind = {BARCODE_AZTEC, 1, 1};
            return true;
        case PTR_BCS_UPDF417:
            // Rows are two modules high, so 11 rows with a quiet zone of 1 take 11 * 2 + 2 = 24
            // modules of height.
            kind = {BARCODE_MICROPDF417, 1, 2};
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CSymbolRaster::IsTwoDimensional(long symbology) {
    Kind kind{};
    return KindOf(symbology, kind);
}

bool CSymbolRaster::Encode(long symbology, std::string_view utf8, SymbolMatrix& matrix) {
    // Cleared before any check, so a failed call never leaves the caller with an earlier symbol.
    matrix = SymbolMatrix{};
    Kind kind{};
    if (!KindOf(symbology, kind) || utf8.empty()) return false;
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) return false;
    symbol->symbology = kind.zint;
    symbol->input_mode = UNICODE_MODE;
    // The meaning of option_1 depends on the symbology; for QR it is the error correction level,
    // so the others keep libzint's default.
    if (kind.zint == BARCODE_QRCODE) symbol->option_1 = static_cast<int>(kQrLevel);
    // The explicit length lets the view go without a terminating zero. Empty data was refused
    // above because libzint takes length 0 as a request to measure a terminated string.
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                                   static_cast<int>(utf8.size()));
    // Codes below ZINT_ERROR are warnings and still come with a usable symbol.
    if (rc >= ZINT_ERROR || symbol->rows <= 0 || symbol->width <= 0) return false;
    matrix.columns = symbol->width;
    matrix.rows = symbol->rows;
    matrix.quiet = kind.quiet;
    matrix.rowModules = kind.rowModules;
    matrix.modules.resize(static_cast<std::size_t>(matrix.columns) * static_cast<std::size_t>(matrix.rows));
    for (int r = 0; r < matrix.rows; ++r) {
        const unsigned char* row = symbol->encoded_data[r];
        for (int c = 0; c < matrix.columns; ++c) {
            // Eight modules share a byte, lowest bit first: column 10 is bit 2 of byte 1.
            matrix.modules[static_cast<std::size_t>(r) * static_cast<std::size_t>(matrix.columns) +
                           static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((row[c >> 3] >> (c & 7)) & 1);
        }
    }
    return true;
}

int CSymbolRaster::ModuleDots(const SymbolMatrix& matrix, long widthDots, long heightDots) {
    // Larger than a real bound is expected to give; if it survives both tests, neither direction
    // was bounded and the size becomes 1.
    long module = 1L << 20;
    // A 21-module QR symbol is 29 wide with its quiet zone, so 384 dots give 13 per module; a
    // height of 200 then lowers that to 6.
    if (widthDots > 0 && matrix.FullColumns() > 0) module = std::min(module, widthDots / matrix.FullColumns());
    if (heightDots > 0 && matrix.FullRows() > 0) module = std::min(module, heightDots / matrix.FullRows());
    if (module == 1L << 20) module = 1;
    // A space narrower than the symbol divides to 0; raising it to 1 keeps the symbol drawable,
    // but it then exceeds the bound.
    return static_cast<int>(std::max(1L, module));
}

std::vector<std::uint8_t> CSymbolRaster::Draw(const SymbolMatrix& matrix, int moduleDots, int& width,
                                              int& height) {
    const int m = std::max(1, moduleDots);
    width = matrix.FullColumns() * m;
    height = matrix.FullRows() * m;
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const int rowDots = matrix.rowModules * m;
    const int left = matrix.quiet * m;
    for (int r = 0; r < matrix.rows; ++r) {
        const int top = matrix.quiet * m + r * rowDots;
        // Only the top dot line of a module row is painted; the loop below copies it down, white
        // dots included.
        std::uint8_t* first = &dots[static_cast<std::size_t>(top) * static_cast<std::size_t>(width)];
        for (int c = 0; c < matrix.columns; ++c) {
            if (matrix.IsBlack(c, r)) std::fill_n(first + left + c * m, m, std::uint8_t{1});
        }
        for (int y = 1; y < rowDots; ++y) {
            std::copy_n(first, width, first + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        }
    }
    return dots;
}

}  // namespace svc
