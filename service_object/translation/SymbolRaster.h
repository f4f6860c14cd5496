// Two-dimensional symbols (QR Code, Micro QR, Data Matrix, Aztec, Micro PDF417) encoded with libzint and
// drawn as dots: what a printer without a command for the symbology prints as a raster image.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace svc {

/// The module grid of one symbol and its quiet zone. Plain data.
struct SymbolMatrix {
    int columns = 0;  ///< modules across, without the quiet zone
    int rows = 0;     ///< rows of modules, without the quiet zone
    int quiet = 0;    ///< modules of quiet zone on each side
    /// Dots high of one row for each dot of module width (Micro PDF417 rows are two modules high).
    int rowModules = 1;
    std::vector<std::uint8_t> modules;  ///< columns x rows, rows from the top, 1 black

    bool IsBlack(int column, int row) const {
        return modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                       static_cast<std::size_t>(column)] != 0;
    }
    /// The width and height in modules, quiet zone included.
    int FullColumns() const { return columns + 2 * quiet; }
    int FullRows() const { return rows * rowModules + 2 * quiet; }
};

/// Encodes and draws the two-dimensional symbologies. Plain code, no printer.
class CSymbolRaster {
public:
    /// QR Code error correction levels (the printer command's 48..51).
    enum class QrLevel : int { kL = 1, kM = 2, kQ = 3, kH = 4 };
    /// The level and model every QR symbol is made with: M, model 2.
    static constexpr QrLevel kQrLevel = QrLevel::kM;
    static constexpr int kQrModel = 2;

    /// PTR_BCS_DATAMATRIX, PTR_BCS_QRCODE, PTR_BCS_UQRCODE, PTR_BCS_AZTEC and PTR_BCS_UPDF417.
    static bool IsTwoDimensional(long symbology);

    /// Encodes the data (UTF-8) as the symbology's module grid. False, with the grid empty, when the
    /// symbology cannot hold the data (too long, or empty).
    static bool Encode(long symbology, std::string_view utf8, SymbolMatrix& matrix);

    /// The largest whole number of dots per module with which the symbol and its quiet zone fit in
    /// widthDots x heightDots (a bound of 0 or less does not bound); at least 1.
    static int ModuleDots(const SymbolMatrix& matrix, long widthDots, long heightDots);

    /// The symbol and its quiet zone drawn with moduleDots dots per module: one byte a dot, 1 black, rows
    /// from the top.
    static std::vector<std::uint8_t> Draw(const SymbolMatrix& matrix, int moduleDots, int& width, int& height);
};

}  // namespace svc
