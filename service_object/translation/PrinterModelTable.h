// One table row per printer Model: every difference between the two printers is read from here.
#pragma once

#include <array>
#include <span>

#include "service_object/translation/CommandDialect.h"

namespace svc {

/// One row of a Model's paper setting table: printing width in millimetres, the receipt line character
/// counts (largest first: small font, normal font, normal font double wide), the paper class the line
/// character commands are chosen by, and the count of the small font double wide (not in the list).
struct CPaperRow {
    long widthMm;
    std::array<long, 3> lineChars;
    char paperClass;
    long wideSmallChars;

    long SmallChars() const { return lineChars[0]; }
    long NormalChars() const { return lineChars[1]; }
    long WideChars() const { return lineChars[2]; }
};

/// What distinguishes one printer Model from another: the model type of the service object, passed as a
/// reference to its row. The device entry's Model value picks the row; a value that names no known printer
/// gets the KT5500's defaults with a command dialect of its own (which builds no bytes), buffered raster
/// stripes, and accepts every rotation without changing the rotation in force.
struct CPrinterModelInfo {
    /// The entry's Model value this row answers for (-1 for the row of unknown values).
    long model;
    /// False for the row of an unknown Model value.
    bool known;
    /// The command bytes of the Model's dialect.
    const CCommandDialect* dialect;

    // ---- Paper and default properties ------------------------------------------------------------------
    /// Rows by paper setting 0..9; a table of one row serves every setting.
    std::span<const CPaperRow> paperRows;
    long defaultRecLineChars;
    long capRec2Color;
    long capRecPageMode;
    const char16_t* characterSetList;
    const char16_t* pageModeArea;
    /// A CharacterSet change sends NormalAttributes again in the new code page's command form.
    bool codePageResetsAttributes;

    // ---- Text ---------------------------------------------------------------------------------------------
    /// Subscript and superscript print (and select the small font, so they size the line).
    bool printsScript;
    bool printsItalic;
    /// ESC|#hC and ESC|#vC scale characters 1..8 times; otherwise ESC|#hC 1 or 2 switches double wide.
    bool scalesCharacters;
    /// A drawer kick of the other command language (1B 70) is sent as the dialect's own (1B 76 C0).
    bool translatesForeignDrawerKick;
    /// Converted text has the bytes that switch print modes on this printer (0E, 0F, 12, 14) made spaces
    /// (single-byte code pages only).
    bool masksModeSwitchBytes;

    // ---- Paper handling -----------------------------------------------------------------------------------
    /// The cut feeds RecLinesToPaperCut lines first (FeedAndCut); otherwise the framed cut alone.
    bool cutFeedsLinesToPaperCut;
    /// How long the command lock stays held after a cut was written (milliseconds).
    unsigned cutHoldMs;
    /// The rotations SetRotation accepts besides the normal ones (low 12 bits 0x001).
    std::span<const long> rotations;
    /// Text can be printed right 90 and upside down (RotatePrint without the bitmap flag). A bitmap turned by
    /// 180 degrees (already turned when it is sent) has upside-down printing turned off around its stripes.
    bool rotatesText;
    /// Rotate90 has a command in this dialect.
    bool rotates90;

    // ---- Barcodes and bitmaps -----------------------------------------------------------------------------
    /// BarcodeAlignment has a command in this dialect.
    bool alignsBarcodes;
    /// The m of the raster stripe header 1B 2A m nL nH (buffered and direct stripes alike).
    int rasterStripeMode;
    /// An image without an offset goes in the direct mode (each stripe compressed, then a feed); an image
    /// with one goes in buffered stripes after a line feed. Without the direct mode every image goes in
    /// buffered stripes, with no line feed first.
    bool rasterDirectMode;
    /// The share of a space's width in printing turned by 90 or 270 degrees, where characters are wider
    /// (1: the same width): the bitmap offset's space count is multiplied by it.
    double turnedSpaceScale;

    /// The paper row of a setting; nullptr for a setting outside 0..9.
    const CPaperRow* PaperRow(long setting) const;
    /// SetRotation's rule for this Model (the normal values are always accepted).
    bool AcceptsRotation(long rotation) const;
};

/// The row for a device entry's Model value (never null): a row of the table, a row added with
/// AddPrinterModel, or the row of unknown values. Thread-safe.
const CPrinterModelInfo& PrinterModelInfo(long model);

/// Adds a row for a Model value that no row answers for yet (a printer model known only at run time, and
/// tests); false, adding nothing, when one does. The row must stay alive until it is removed, and while any
/// printer opened with it is.
bool AddPrinterModel(const CPrinterModelInfo& row);
/// Removes a row added with AddPrinterModel.
void RemovePrinterModel(const CPrinterModelInfo& row);

}  // namespace svc
