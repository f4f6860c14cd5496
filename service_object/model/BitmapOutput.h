// The printer model's bitmap collaborator: a picture file prepared and sent as raster stripes.
#pragma once

#include <memory>
#include <string>

#include "platform/Picture.h"
#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/model/CorvPrinterBitmap.h"
#include "service_object/model/ModelContext.h"
#include "service_object/model/TextOutput.h"

namespace svc {

/// Prints picture files (PrintBitmap, stored bitmaps, logos that hold a bitmap sequence). The file is read
/// and converted in memory; nothing is ever written beside it. Runs on the Control Object's thread or the
/// output worker, one request at a time.
class CBitmapOutput : public CModelCollaborator {
public:
    /// text: the text collaborator, whose double-high and station size steps frame the image.
    CBitmapOutput(IModelContext& context, CTextOutput& text);

    /// Loads the file (BMP, PNG, JPEG or GIF, by content), turns it by the rotation in force, scales it to
    /// the width, dithers it and sends the stripes under the command lock, with double high cancelled before
    /// and the station size sent after. 108 when the receipt cannot print; 109 when the file does not
    /// exist; 114 with 207 when it cannot be read as a picture, is beyond the size limits or scales to
    /// nothing; 111 when the printer did not take the stripes (a device failure: a retry goes on where the
    /// transfer stopped).
    PrintResultsPtr ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                       long alignment, const CPrinterState& state, CPrintProgress& progress);

    /// A symbology the printer has no command for (CBarcodeBuilder::IsDrawn): the data as UTF-8 drawn by
    /// CSymbolRaster with the largest whole module size whose symbol and quiet zone fit the height and
    /// width (at least one dot), aligned, sent as raster stripes like a bitmap: 108 when the receipt cannot
    /// print, 106 without a byte sent when the symbol cannot hold the data, 111 when the printer did not
    /// take the stripes (a retry sends the image again).
    PrintResultsPtr ExecutePrintSymbol(long station, const std::u16string& data, long symbology, long height,
                                       long width, long alignment, const CPrinterState& state);

    /// The scale of a picture for PrintBitmap's width: 100 for PTR_BM_ASIS, else the width in dots over the
    /// picture's width in pixels, in percent, truncated (in integers: 576 dots over 200 pixels is 288).
    static long ScalePercent(long width, long mapMode, int pictureWidth);
    /// The raster encoder's settings for the current properties: the paper's width in dots and the width
    /// of one character (RecLineWidth / RecLineChars, rounded, in dots).
    CCorvPrinterBitmap::Settings RasterSettings(long alignment, int degrees);

private:
    /// Sends the writes in order; a request that broke off part-way goes on, when retried, with the first
    /// byte the printer did not take (the request's state keeps the count).
    bool SendWrites(CPrintProgress& progress, const CCorvPrinterBitmap::Writes& writes);

    CTextOutput& m_text;
    std::unique_ptr<platform::PictureLoader> m_loader;
};

}  // namespace svc
