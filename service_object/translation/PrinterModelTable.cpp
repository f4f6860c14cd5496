// One table row per printer Model: every difference between the two printers is read from here.
#include "service_object/translation/PrinterModelTable.h"

namespace svc {
namespace {

constexpr std::array<CPaperRow, 10> kPaperKT5500 = {{
    {48, {42, 32, 16}, ':', 21},
    {72, {67, 50, 25}, 'L', 29},
    {72, {67, 50, 25}, 'L', 29},
    {76, {67, 50, 25}, 'P', 29},
    {72, {67, 50, 25}, 'R', 29},
    {76, {67, 50, 25}, 'R', 29},
    {80, {67, 50, 25}, 'R', 29},
    {64, {67, 50, 25}, 'L', 29},
    {64, {67, 50, 25}, 'P', 29},
    {64, {67, 50, 25}, 'R', 29},
}};
constexpr std::array<CPaperRow, 1> kPaperVX6300 = {{{73, {56, 42, 21}, 'P', 28}}};

/// Rotations besides the normal ones: bitmaps only on the KT5500; right 90 and upside down as well on the
/// VX6300TH. Left 90 and every barcode rotation are refused on both.
constexpr std::array<long, 3> kRotationsKT5500 = {0x2101, 0x2102, 0x2103};
constexpr std::array<long, 5> kRotationsVX6300 = {0x0101, 0x0103, 0x2101, 0x2102, 0x2103};

constexpr long kDirectionMask = 0x0FFF;
constexpr long kDirectionNormal = 0x0001;

const CPrinterModelInfo kKT5500 = {
    .model = 0,
    .known = true,
    .paperRows = kPaperKT5500,
    .defaultRecLineChars = 48,
    .capRec2Color = 0,
    .capRecPageMode = 0,
    .characterSetList = u"437,850,858,860,862,866",
    .pageModeArea = u"0,0",
    .codePageResetsAttributes = false,
    .printsScript = true,
    .printsItalic = true,
    .scalesCharacters = false,
    .translatesForeignDrawerKick = true,
    .cutFeedsLinesToPaperCut = false,
    .cutHoldMs = 100,
    .rotations = kRotationsKT5500,
    .rotatesText = false,
    .rotates90 = false,
    .alignsBarcodes = false,
    .rasterStripeMode = 0x21,
};

const CPrinterModelInfo kVX6300 = {
    .model = 1,
    .known = true,
    .paperRows = kPaperVX6300,
    .defaultRecLineChars = 42,
    .capRec2Color = 1,
    .capRecPageMode = 1,
    .characterSetList = u"437,850,858,860,862,864,866,65001",
    .pageModeArea = u"588,938",
    .codePageResetsAttributes = true,
    .printsScript = false,
    .printsItalic = false,
    .scalesCharacters = true,
    .translatesForeignDrawerKick = false,
    .cutFeedsLinesToPaperCut = true,
    .cutHoldMs = 0,
    .rotations = kRotationsVX6300,
    .rotatesText = true,
    .rotates90 = true,
    .alignsBarcodes = true,
    .rasterStripeMode = 0x20,
};

/// An entry whose Model names no known printer: the KT5500's defaults, no rotation rule.
const CPrinterModelInfo kUnknown = [] {
    CPrinterModelInfo info = kKT5500;
    info.model = -1;
    info.known = false;
    return info;
}();

}  // namespace

const CPaperRow* CPrinterModelInfo::PaperRow(long setting) const {
    if (setting < 0 || setting > 9 || paperRows.empty()) return nullptr;
    if (paperRows.size() == 1) return &paperRows[0];
    return static_cast<std::size_t>(setting) < paperRows.size() ? &paperRows[static_cast<std::size_t>(setting)]
                                                                 : nullptr;
}

bool CPrinterModelInfo::AcceptsRotation(long rotation) const {
    if (!known) return true;
    if ((rotation & kDirectionMask) == kDirectionNormal) return true;
    for (long accepted : rotations) {
        if (rotation == accepted) return true;
    }
    return false;
}

const CPrinterModelInfo& PrinterModelInfo(long model) {
    switch (model) {
        case 0:
            return kKT5500;
        case 1:
            return kVX6300;
        default:
            return kUnknown;
    }
}

}  // namespace svc
