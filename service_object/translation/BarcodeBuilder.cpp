// Barcode requests: the data checks that keep a symbol whole, and the writes of one request.
#include "service_object/translation/BarcodeBuilder.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/translation/SymbolRaster.h"

namespace svc {
namespace {

/// How many data characters the symbol command sends, and the bytes around them.
struct SymbolShape {
    std::size_t sent = 0;      // characters taken from the data
    std::size_t overhead = 0;  // command, length and end bytes
    bool zeroEnded = false;    // a zero byte ends the data
    bool counted = false;      // a one-byte length precedes the data
};

// Describes the size of a symbol command without building it, so that CheckData can refuse data
// before a byte is written.
SymbolShape ShapeOf(const CCommandDialect& dialect, long symbology, std::size_t length) {
    switch (symbology) {
        case PTR_BCS_UPCA:
            // Missing characters are counted as overhead, which keeps the total constant: 11
            // characters give 11 + 4, and 5 give 5 + 10, both 15. Characters past the eleventh are
            // not counted as sent.
            return {std::min<std::size_t>(length, 11), 4 + 11 - std::min<std::size_t>(length, 11), true,
                    false};
        case PTR_BCS_UPCE:
            return {std::min<std::size_t>(length, 6), 4 + 6 - std::min<std::size_t>(length, 6), true, false};
        case PTR_BCS_EAN13:
            return {std::min<std::size_t>(length, 12), 4 + 12 - std::min<std::size_t>(length, 12), true,
                    false};
        case PTR_BCS_EAN8:
            return {std::min<std::size_t>(length, 7), 4, true, false};
        case PTR_BCS_Code39:
        case PTR_BCS_Codabar:
            // No length limit of its own applies here, so the symbol buffer decides: 1020
            // characters plus 4 fill its 1024 bytes, and 1021 are refused.
            return {length, 4, true, false};
        case PTR_BCS_ITF:
        case PTR_BCS_Code93:
        case PTR_BCS_Code128:
            // The one-byte count is the tighter limit, since 255 + 4 bytes stay far below the
            // buffer size.
            return {length, 4, false, true};
        case PTR_BCS_PDF417:
            return {length, dialect.pdf417Overhead, false, false};
        default:
            return {};
    }
}

}  // namespace

bool CBarcodeBuilder::IsSupportedSymbology(long symbology) {
    // The range test relies on the one-dimensional constants being numbered consecutively;
    // PTR_BCS_TF lies inside that range and has no symbol command, so it is taken out by name.
    return (symbology >= PTR_BCS_UPCA && symbology <= PTR_BCS_Code128 && symbology != PTR_BCS_TF) ||
           symbology == PTR_BCS_PDF417 || CSymbolRaster::IsTwoDimensional(symbology);
}

bool CBarcodeBuilder::IsDrawn(const CPrinterModelInfo& model, long symbology) {
    // Of the two-dimensional symbologies only QR Code can have a printer command, so the others
    // are drawn on every model.
    return CSymbolRaster::IsTwoDimensional(symbology) &&
           !(symbology == PTR_BCS_QRCODE && model.dialect->qrCode);
}

long CBarcodeBuilder::CheckData(const CPrinterModelInfo& model, long symbology, std::u16string_view data) {
    if (!IsSupportedSymbology(symbology)) return OPOS_SUCCESS;  // nothing is sent for it
    if (CSymbolRaster::IsTwoDimensional(symbology)) {
        // Sent or drawn as UTF-8; refused when the symbol cannot hold it.
        SymbolMatrix matrix;
        // A trial encoding serves as the capacity check; the resulting matrix is thrown away.
        return CSymbolRaster::Encode(symbology, platform::Utf16ToUtf8(data), matrix) ? OPOS_SUCCESS
                                                                                     : OPOS_E_ILLEGAL;
    }
    // Must precede the size checks, which count one byte per character: 0xFF still passes, 0x100
    // is refused.
    if (std::any_of(data.begin(), data.end(), [](char16_t c) { return c > 0xFF; })) return OPOS_E_ILLEGAL;
    const SymbolShape shape = ShapeOf(*model.dialect, symbology, data.size());
    if (shape.counted && data.size() > kMaxCountedLength) return OPOS_E_ILLEGAL;
    if (shape.sent + shape.overhead > kSymbolBufferBytes) return OPOS_E_ILLEGAL;
    // Only the characters that are sent are searched, because a zero among them would end the
    // symbol early. ShapeOf never reports more than the data holds, so the end iterator stays in
    // range for short or empty data.
    if (shape.zeroEnded && std::find(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(shape.sent),
                                     u'\0') != data.begin() + static_cast<std::ptrdiff_t>(shape.sent)) {
        return OPOS_E_ILLEGAL;
    }
    return OPOS_SUCCESS;
}

int CBarcodeBuilder::BuildSymbol(const CPrinterCommandSet& commands, long symbology, std::u16string_view data,
                                 BarcodeWrites::Bytes& out) {
    switch (symbology) {
        case PTR_BCS_UPCA:
            return commands.BarcodeUpcA(out, data);
        case PTR_BCS_UPCE:
            return commands.BarcodeUpcE(out, data);
        case PTR_BCS_EAN8:
            return commands.BarcodeEan8(out, data);
        case PTR_BCS_EAN13:
            return commands.BarcodeEan13(out, data);
        case PTR_BCS_ITF:
            return commands.BarcodeItf(out, data);
        case PTR_BCS_Codabar:
            return commands.BarcodeCodabar(out, data);
        case PTR_BCS_Code39:
            return commands.BarcodeCode39(out, data);
        case PTR_BCS_Code93:
            return commands.BarcodeCode93(out, data);
        case PTR_BCS_Code128:
            return commands.BarcodeCode128(out, data);
        case PTR_BCS_PDF417:
            return commands.BarcodePdf417(out, data);
        default:
            // Build relies on this for a symbology without a command: the symbol stays empty while
            // the alignment writes are still made.
            return 0;
    }
}

long CBarcodeBuilder::Build(const CPrinterCommandSet& commands, long symbology, std::u16string_view data,
                            long heightDots, long alignment, long textPosition, BarcodeWrites& writes,
                            long widthDots) {
    // Clears what a reused object may hold from an earlier barcode, so a refused request leaves
    // every write empty.
    writes = BarcodeWrites{};
    // Handled ahead of CheckData because the encoded matrix is needed afterwards as well; going
    // through the check would encode the same text twice.
    if (symbology == PTR_BCS_QRCODE) {
        // The printer's own QR command (a model without it draws the symbol instead: IsDrawn).
        const std::string utf8 = platform::Utf16ToUtf8(data);
        SymbolMatrix matrix;
        if (!CSymbolRaster::Encode(symbology, utf8, matrix)) return OPOS_E_ILLEGAL;
        commands.BarcodeAlignment(writes.alignment, static_cast<int>(alignment));
        // The command receives the UTF-8 text, not the matrix, which only serves to work out how
        // many dots a module may take in the given area.
        commands.BarcodeQr(writes.symbol, utf8, CSymbolRaster::ModuleDots(matrix, widthDots, heightDots));
        commands.BarcodeAlignment(writes.alignmentReset, CPrinterCommandSet::kBarcodeLeft);
        return OPOS_SUCCESS;
    }
    const long check = CheckData(commands.GetModel(), symbology, data);
    if (check != OPOS_SUCCESS) return check;
    if (IsSupportedSymbology(symbology)) {
        // Only the low byte is kept, so 255 passes unchanged but 300 would become 44; the height
        // has to be bounded before it gets here.
        commands.BarcodeHeight(writes.height, static_cast<int>(heightDots & 0xFF));
        commands.BarcodeWidth(writes.moduleWidth, kModuleWidth);
        commands.BarcodeTextPosition(writes.textPosition, static_cast<int>(textPosition));
    }
    commands.BarcodeAlignment(writes.alignment, static_cast<int>(alignment));
    BuildSymbol(commands, symbology, data, writes.symbol);
    // The alignment would otherwise stay in force on the printer and shift the barcodes that
    // follow.
    commands.BarcodeAlignment(writes.alignmentReset, CPrinterCommandSet::kBarcodeLeft);
    return OPOS_SUCCESS;
}

}  // namespace svc
