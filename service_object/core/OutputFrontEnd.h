// The output method front ends of the printer service object: each method's checks in its fixed order, then
// its request to the output pipeline.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service_object/core/PrinterProperties.h"
#include "service_object/pipeline/OutputPipeline.h"
#include "service_object/translation/CommandCodeArray.h"
#include "service_object/translation/PrinterFontState.h"

namespace svc {

class CPOSPrinterBase;

/// The front ends of the output methods of one printer service object. Each checks in its fixed order and
/// answers an OPOS result code; PrintNormal and PrintMemoryBitmap return a failed state check without
/// recording it, every other front end sets the result. Requests go to the printer's output pipeline;
/// the printer's model operations execute what runs at once (PrintImmediate) and prepare the printer.
/// Part of CPOSPrinterBase (which passes the OPOS methods on to it); runs on the Control Object's thread.
class COutputFrontEnd {
public:
    COutputFrontEnd(CPOSPrinterBase& printer, CPrinterProperties& properties, COutputPipeline& pipeline);
    COutputFrontEnd(const COutputFrontEnd&) = delete;
    COutputFrontEnd& operator=(const COutputFrontEnd&) = delete;

    long PrintNormal(long station, const std::u16string& data);
    long PrintImmediate(long station, const std::u16string& data);
    long PrintTwoNormal(long stations, const std::u16string& data1, const std::u16string& data2);
    long PrintBarCode(long station, const std::u16string& data, long symbology, long height, long width,
                      long alignment, long textPosition);
    long PrintBitmap(long station, const std::u16string& fileName, long width, long alignment);
    long PrintMemoryBitmap(long station, const std::u16string& data, long type, long width, long alignment);
    long SetBitmap(long bitmapNumber, long station, const std::u16string& fileName, long width,
                   long alignment);
    long SetLogo(long location, const std::u16string& data);
    long CutPaper(long percentage);
    long MarkFeed(long type);
    long RotatePrint(long station, long rotation);
    long TransactionPrint(long station, long control);
    long ValidateData(long station, const std::u16string& data);
    long BeginInsertion(long timeout);
    long BeginRemoval(long timeout);
    long EndInsertion();
    long EndRemoval();
    /// Page mode is not offered through these methods: OPOS_E_ILLEGAL in any state.
    long ClearPrintArea();
    long PageModePrint(long control);

    /// Turns parsed print data into output: a batch of text and command requests, with embedded barcodes
    /// and stored bitmaps in their place in it, closed by the NormalAttributes bytes, submitted as one
    /// request (immediate false); or executes every piece at once (immediate true).
    long PrintCommandArray(long station, const CCommandCodeArray& array, const CPrinterFontState& font,
                           bool immediate);

private:
    /// Checks of PrintBarCode and PrintBitmap after PreparePrinter; 0 or the code that was set. The barcode
    /// checks end with the data: what the symbology's command cannot carry whole sets OPOS_E_ILLEGAL.
    long CheckBarCode(long station, long symbology, long alignment, long textPosition,
                      std::u16string_view data);
    long CheckBitmap(long station, const std::u16string& fileName, long width, long alignment);
    /// The stored bitmap of a number for a station (SetBitmap): file name, width and alignment; false for a
    /// number outside 1..20, a station other than the receipt or slip, or a number never stored.
    bool LookupStoredBitmap(long number, long station, std::u16string& fileName, long& width,
                            long& alignment);
    /// Stores a SetBitmap definition in the properties; false when refused.
    bool StoreBitmap(long number, long station, const std::u16string& fileName, long width, long alignment);
    /// Stores SetLogo data for a location in the properties; false when refused.
    bool StoreLogo(long location, const std::u16string& data);

    /// ResultCode := code, ResultCodeExtended := extended; answers code.
    long SetResult(long code, long extended = 0) { return m_properties.SetResult(code, extended); }
    long Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font = nullptr) {
        return m_pipeline.Submit(std::move(operation), font);
    }

    CPOSPrinterBase& m_printer;
    CPrinterProperties& m_properties;
    COutputPipeline& m_pipeline;
};

}  // namespace svc
