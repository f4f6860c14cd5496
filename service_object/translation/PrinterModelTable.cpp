// One table row per printer Model: every difference between the two printers is read from here.
#include "service_object/translation/PrinterModelTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace svc {
namespace {

using Frame = CDialectCommand::Frame;

// ---- Command dialects ----------------------------------------------------------------------------------

constexpr std::array<CCodePageCommand, 6> kCodePagesKT5500 = {{
    {437, {0x1B, 0x74, 0x33}},
    {850, {0x1B, 0x74, 0x32}},
    {858, {0x1B, 0x74, 0x35}},
    {860, {0x1B, 0x74, 0x34}},
    {862, {0x1B, 0x74, 0x15}},
    {866, {0x1B, 0x74, 0x36}},
}};

/// The KT5500's dialect: most commands inside the mode frame.
constexpr CCommandDialect kDialectKT5500 = {
    .alignLeft = Framed({0x1B, 0x61, 0x30}),
    .boldOn = Framed({0x1B, 0x45}),
    .boldOff = Framed({0x1B, 0x46}),
    .italicOn = Framed({0x1B, 0x34}),
    .italicOff = Framed({0x1B, 0x35}),
    .subscriptOn = Framed({0x1B, 0x53, 0x31}),
    .subscriptOff = Framed({0x1B, 0x54}),
    .superscriptOn = Framed({0x1B, 0x53, 0x30}),
    .superscriptOff = Framed({0x1B, 0x54}),
    .size = {Framed({0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30}), Framed({0x1B, 0x57, 0x31}),
             Framed({0x1B, 0x64, 0x31}), Framed({0x1B, 0x64, 0x31, 0x1B, 0x57, 0x31})},
    .doubleSize = {CDialectCommand{0x1B, 0x64, 0x30, 0x1B, 0x57, 0x30},
                   CDialectCommand{0x1B, 0x64, 0x31, 0x1B, 0x57, 0x30},
                   CDialectCommand{0x1B, 0x64, 0x30, 0x1B, 0x57, 0x31},
                   CDialectCommand{0x1B, 0x64, 0x31, 0x1B, 0x57, 0x31}},
    .scale = {},
    .typeface = {CDialectCommand({0x1B, 0x4D, 0x30}, Frame::kSelect1),
                 CDialectCommand({0x1B, 0x4D, 0x31}, Frame::kSelect1)},
    .fontNormal = Framed({0x12}),
    .fontSmall = Framed({0x1B, 0x0F}),
    .escZOn = Framed({0x1B, 0x7A, 0x31}),
    .escZOff = Framed({0x1B, 0x7A, 0x30}),
    .escH = {0x1B, 0x48},
    .cutFull = Framed({0x1B, 0x77}),
    .cutPartial = Framed({0x1B, 0x6D}),
    .codePages = kCodePagesKT5500,
    .selectsDoubleByteCodePages = false,
    .requestStatus = Framed({0x1D, 0xF8, 0x31}),
    .drawerPulse = Framed({0x1B, 0x28, 0x41, 0x04, 0x00}),
    .drawerPulseTiming = CCommandDialect::PulseTiming::kMilliseconds,
    .drawerOpen = Framed({0x1B, 0x76}),
    .defaultLineSpacing = {},
    .pdf417 = CCommandDialect::Pdf417Form::kSymbolCommand,
    .pdf417Overhead = 10,
    .framesLineChars = true,
    .initialMode = {0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x40},
    .framesRaster = true,
};

// Holds the single-byte pages of kVX6300's characterSetList, one row each; 65001 in that list has
// no row here. A page added to one place needs adding to the other.
constexpr std::array<CCodePageCommand, 7> kCodePagesVX6300 = {{
    {437, {0x1C, 0x2E, 0x1B, 0x74, 0x03}},
    {850, {0x1C, 0x2E, 0x1B, 0x74, 0x02}},
    {858, {0x1C, 0x2E, 0x1B, 0x74, 0x05}},
    {860, {0x1C, 0x2E, 0x1B, 0x74, 0x04}},
    {862, {0x1C, 0x2E, 0x1B, 0x74, 0x15}},
    {864, {0x1C, 0x2E, 0x1B, 0x74, 0x07}},
    {866, {0x1C, 0x2E, 0x1B, 0x74, 0x06}},
}};

/// The VX6300TH's dialect: bare commands, kanji mode off before a single-byte code page.
constexpr CCommandDialect kDialectVX6300 = {
    .alignLeft = {0x1B, 0x61, 0x30},
    .boldOn = {0x1B, 0x45, 0x01},
    .boldOff = {0x1B, 0x45, 0x00},
    .italicOn = {},
    .italicOff = {},
    .subscriptOn = {},
    .subscriptOff = {},
    .superscriptOn = {},
    .superscriptOff = {},
    .size = {CDialectCommand{0x1D, 0x21, 0x00}, CDialectCommand{0x1D, 0x21, 0x10},
             CDialectCommand{0x1D, 0x21, 0x01}, CDialectCommand{0x1D, 0x21, 0x11}},
    .doubleSize = {CDialectCommand{0x1D, 0x21, 0x00}, CDialectCommand{0x1D, 0x21, 0x01},
                   CDialectCommand{0x1D, 0x21, 0x10}, CDialectCommand{0x1D, 0x21, 0x11}},
    .scale = {0x1D, 0x21},
    .typeface = {CDialectCommand{0x1B, 0x4D, 0x30}, CDialectCommand{0x1B, 0x4D, 0x31}},
    .fontNormal = {0x1B, 0x4D, 0x30},
    .fontSmall = {0x1B, 0x4D, 0x31},
    .escZOn = {},
    .escZOff = {},
    .escH = {},
    .cutFull = {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30},
    .cutPartial = {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x31},
    .codePages = kCodePagesVX6300,
    .selectsDoubleByteCodePages = true,
    .requestStatus = {0x1D, 0xF8, 0x31},
    .drawerPulse = {0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64},
    .drawerPulseTiming = CCommandDialect::PulseTiming::kHundredMsSteps,
    .drawerOpen = Framed({0x1B, 0x76}),
    .defaultLineSpacing = {0x1B, 0x32},
    .pdf417 = CCommandDialect::Pdf417Form::kTwoDimensional,
    .pdf417Overhead = 16,
    .qrCode = true,
    .framesLineChars = false,
    .initialMode = CDialectCommand({0x1D, 0xF9, 0x20, 0x31}, Frame::kThenCodePage),
    .framesRaster = false,
};

/// The dialect of an unknown Model value: no command of its own.
constexpr CCommandDialect kDialectNone = [] {
    // Value-initialised, so commands and tables not set here start out empty. The lambda runs at
    // compile time, which means the dialect is ready before kUnknown takes its address.
    CCommandDialect none{};
    none.pdf417Overhead = 16;  // what the data check counts for a PDF417 symbol
    return none;
}();

// ---- Models --------------------------------------------------------------------------------------------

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
// With a single row, PaperRow answers every setting from 0 to 9 with it. The double wide counts
// are half the single ones: 42 gives 21, and 56 gives 28.
constexpr std::array<CPaperRow, 1> kPaperVX6300 = {{{73, {56, 42, 21}, 'P', 28}}};

/// Rotations besides the normal ones: bitmaps only on the KT5500; right 90 and upside down as well on the
/// VX6300TH. Left 90 and every barcode rotation are refused on both.
constexpr std::array<long, 3> kRotationsKT5500 = {0x2101, 0x2102, 0x2103};
// Entries are compared whole, so 0x0101 and 0x2101 must both be listed. Normal rotations are left
// out because AcceptsRotation passes them before it reads the list.
constexpr std::array<long, 5> kRotationsVX6300 = {0x0101, 0x0103, 0x2101, 0x2102, 0x2103};

// Drops the bits above the low twelve for the normal test: 0x2001 becomes 0x001 and counts as
// normal, while 0x2101 becomes 0x101 and must be found in the list.
constexpr long kDirectionMask = 0x0FFF;
constexpr long kDirectionNormal = 0x0001;

// kUnknown starts as a copy of this row, so it must stay defined below it, and a value changed
// here also reaches unknown Models unless kUnknown overrides it. The paper and rotation spans only
// view their arrays, which therefore need static lifetime.
const CPrinterModelInfo kKT5500 = {
    .model = 0,
    .known = true,
    .dialect = &kDialectKT5500,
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
    .masksModeSwitchBytes = true,
    .cutFeedsLinesToPaperCut = false,
    .cutHoldMs = 100,
    .rotations = kRotationsKT5500,
    .rotatesText = false,
    .rotates90 = false,
    .alignsBarcodes = false,
    .rasterStripeMode = 0x21,
    .rasterDirectMode = true,
    .turnedSpaceScale = 1.0,
};

// The flags have to agree with kDialectVX6300: script and italic are false where the dialect's
// commands are empty, and scalesCharacters is true where it has scale bytes. With a
// turnedSpaceScale of 4/7, an offset of 14 spaces becomes 8.
const CPrinterModelInfo kVX6300 = {
    .model = 1,
    .known = true,
    .dialect = &kDialectVX6300,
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
    .masksModeSwitchBytes = false,
    .cutFeedsLinesToPaperCut = true,
    .cutHoldMs = 0,
    .rotations = kRotationsVX6300,
    .rotatesText = true,
    .rotates90 = true,
    .alignsBarcodes = true,
    .rasterStripeMode = 0x20,
    .rasterDirectMode = false,
    .turnedSpaceScale = 0.5714285714285714,  // 4/7
};

/// The table: one row per printer Model.
constexpr std::array<const CPrinterModelInfo*, 2> kRows = {&kKT5500, &kVX6300};

/// An entry whose Model names no known printer: the KT5500's defaults, no commands of its own, buffered
/// raster stripes, no rotation rule.
const CPrinterModelInfo kUnknown = [] {
    // Copying gives an unknown Model a usable paper table and default properties, so paper lookups
    // still return rows.
    CPrinterModelInfo info = kKT5500;
    // The row does not echo the number asked for: looking up 7 with no such row added returns a
    // row whose model is -1. Test known to recognise this case.
    info.model = -1;
    // Makes AcceptsRotation return before it reads the rotation list copied from the KT5500.
    info.known = false;
    info.dialect = &kDialectNone;
    info.rasterStripeMode = 0x20;
    info.rasterDirectMode = false;
    return info;
}();

/// Rows added at run time; guarded by g_addedMutex, read by any thread looking up a Model value the table
/// has no row for.
std::mutex g_addedMutex;
// Holds addresses, not copies; the vector neither owns nor frees the rows.
std::vector<const CPrinterModelInfo*> g_added;

// Needs no lock, because kRows is fixed at compile time. A null result only means that the added
// rows still have to be searched.
const CPrinterModelInfo* TableRow(long model) {
    for (const CPrinterModelInfo* row : kRows) {
        if (row->model == model) return row;
    }
    return nullptr;
}

}  // namespace

// On the KT5500 setting 3 gives the 76 mm row with 50 normal characters; on the VX6300TH it gives
// the only row. The pointer leads into the array behind paperRows and is valid as long as that
// array is.
const CPaperRow* CPrinterModelInfo::PaperRow(long setting) const {
    // Comes before the single-row shortcut, so -1 and 10 are refused there too, and before the
    // cast, where a negative setting would turn into a huge index.
    if (setting < 0 || setting > 9 || paperRows.empty()) return nullptr;
    if (paperRows.size() == 1) return &paperRows[0];
    // An added row may bring a table of two to nine rows; settings past its end give nullptr
    // instead of a read beyond the span.
    return static_cast<std::size_t>(setting) < paperRows.size()
               ? &paperRows[static_cast<std::size_t>(setting)]
               : nullptr;
}

// The tests run from widest to narrowest: an unknown Model accepts anything, then normal
// directions pass on their low twelve bits, then the exact value must be listed. For example,
// 0x0103 passes on the VX6300TH but is refused on the KT5500.
bool CPrinterModelInfo::AcceptsRotation(long rotation) const {
    if (!known) return true;
    if ((rotation & kDirectionMask) == kDirectionNormal) return true;
    for (long accepted : rotations) {
        if (rotation == accepted) return true;
    }
    return false;
}

// Fixed rows are tried first and without locking. The mutex covers only the search of the added
// rows, not the use of the returned reference, so an added row has to outlive every holder of that
// reference.
const CPrinterModelInfo& PrinterModelInfo(long model) {
    if (const CPrinterModelInfo* row = TableRow(model)) return *row;
    std::lock_guard lock(g_addedMutex);
    for (const CPrinterModelInfo* row : g_added) {
        if (row->model == model) return *row;
    }
    // Static storage, so this reference stays valid for callers that keep it.
    return kUnknown;
}

bool AddPrinterModel(const CPrinterModelInfo& row) {
    // An added row can never stand in for a fixed one: PrinterModelInfo would find the fixed row
    // first and the added one would be unreachable.
    if (TableRow(row.model) != nullptr) return false;
    // Held across both the duplicate check and the insertion; otherwise two threads adding the
    // same Model could both pass the check.
    std::lock_guard lock(g_addedMutex);
    if (std::any_of(g_added.begin(), g_added.end(),
                    [&](const CPrinterModelInfo* r) { return r->model == row.model; }))
        return false;
    // Since the address is stored, row.model must not change while the row is listed: lookups read
    // it live, and a new value could duplicate another row.
    g_added.push_back(&row);
    return true;
}

// Matches by address, so a different object with the same Model value stays listed, and a row that
// was never added is ignored. Later lookups no longer find the row, but references handed out
// earlier still point to it, so it must not be destroyed while they are in use.
void RemovePrinterModel(const CPrinterModelInfo& row) {
    std::lock_guard lock(g_addedMutex);
    g_added.erase(std::remove(g_added.begin(), g_added.end(), &row), g_added.end());
}

}  // namespace svc
