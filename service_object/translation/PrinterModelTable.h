// One table row per printer Model: every difference between the two printers is read from here.
#pragma once

#include <array>
#include <span>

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

/// What distinguishes one printer Model from the other. The device entry's Model value picks the row; a
/// value that names no known printer gets the KT5500's defaults with its own command dialect (which builds no
/// bytes) and accepts every rotation without changing the rotation in force.
struct CPrinterModelInfo {
    /// The entry's Model value this row answers for (-1 for the row of unknown values).
    long model;
    /// False for the row of an unknown Model value.
    bool known;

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

    // ---- Paper handling -----------------------------------------------------------------------------------
    /// The cut feeds RecLinesToPaperCut lines first (FeedAndCut); otherwise the framed cut alone.
    bool cutFeedsLinesToPaperCut;
    /// How long the command lock stays held after a cut was written (milliseconds).
    unsigned cutHoldMs;
    /// The rotations SetRotation accepts besides the normal ones (low 12 bits 0x001).
    std::span<const long> rotations;
    /// Text can be printed right 90 and upside down (RotatePrint without the bitmap flag).
    bool rotatesText;
    /// Rotate90 has a command in this dialect.
    bool rotates90;

    // ---- Barcodes and bitmaps -----------------------------------------------------------------------------
    /// BarcodeAlignment has a command in this dialect.
    bool alignsBarcodes;
    /// The m of the raster stripe header 1B 2A m nL nH.
    int rasterStripeMode;

    /// The paper row of a setting; nullptr for a setting outside 0..9.
    const CPaperRow* PaperRow(long setting) const;
    /// SetRotation's rule for this Model (the normal values are always accepted).
    bool AcceptsRotation(long rotation) const;
};

/// The row for a device entry's Model value (never null).
const CPrinterModelInfo& PrinterModelInfo(long model);

}  // namespace svc
