// The one interface through which the output pipeline reaches the printer model.
#pragma once

#include <cstdint>
#include <string>

#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterState.h"

namespace svc {

class CPrintOperationCollection;
class CRotatePrintCollection;

/// The model operations that execute output requests. Each operation class calls the one of its kind
/// (CPrintOperation::Execute); a collection's requests go back through the pipeline's execution. Results:
/// nullptr for success, else the result codes. Called on the Control Object's thread (synchronous output)
/// or the output worker, one request at a time.
class IPrinterModel {
public:
    virtual ~IPrinterModel() = default;

    virtual PrintResultsPtr ExecutePrintBarCode(long station, const std::u16string& data, long symbology,
                                                long height, long width, long alignment, long textPosition,
                                                const CPrinterState& state) = 0;
    virtual PrintResultsPtr ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                               long alignment, const CPrinterState& state) = 0;
    virtual PrintResultsPtr ExecuteCutPaper(long percentage) = 0;
    virtual PrintResultsPtr ExecutePrintNormal(long station, const CPrinterState& state,
                                               const std::u16string& text) = 0;
    virtual PrintResultsPtr ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                     const std::uint8_t* bytes, long length) = 0;
    virtual PrintResultsPtr ExecuteMarkFeed(long type) = 0;
    virtual PrintResultsPtr ExecutePrintTwoNormal(long stations, const std::u16string& data1,
                                                  const std::u16string& data2, const CPrinterState& state) = 0;
    virtual PrintResultsPtr ExecuteRotatePrint(CRotatePrintCollection& collection) = 0;
    virtual PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString) = 0;
    /// refresh: the batch of one PrintNormal (its later requests take the properties as they then are).
    virtual PrintResultsPtr ExecuteTransaction(CPrintOperationCollection& collection, bool refresh) = 0;
    virtual PrintResultsPtr ExecutePrintMemoryBitmap(long station, const std::u16string& data, long type,
                                                     long width, long alignment, const CPrinterState& state) = 0;
    /// The printer's part of ClearOutput.
    virtual long ClearDeviceOutput() = 0;
};

}  // namespace svc
