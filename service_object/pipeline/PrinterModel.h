// The one interface through which the output pipeline reaches the printer model.
#pragma once

#include <cstdint>
#include <string>

#include <memory>

#include "service_object/pipeline/OutputTransfer.h"
#include "service_object/pipeline/PrintProgress.h"
#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterState.h"

namespace svc {

/// The model operations that turn one output request into bytes for the printer. Each operation class calls
/// the one of its kind (CPrintOperation::Execute); the pipeline prints collections itself, asking the model
/// only for what differs by printer (the readiness check, the rotation commands, a transfer). A request that
/// sends printable bytes gets its progress record: where they resume, and how far they got. Results:
/// nullptr for success, else the result codes. Called on the Control Object's thread (synchronous output)
/// or the output worker, one request at a time.
class IPrinterModel {
public:
    virtual ~IPrinterModel() = default;

    virtual PrintResultsPtr ExecutePrintBarCode(long station, const std::u16string& data, long symbology,
                                                long height, long width, long alignment, long textPosition,
                                                const CPrinterState& state) = 0;
    virtual PrintResultsPtr ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                               long alignment, const CPrinterState& state,
                                               CPrintProgress& progress) = 0;
    virtual PrintResultsPtr ExecuteCutPaper(long percentage) = 0;
    virtual PrintResultsPtr ExecutePrintNormal(long station, const CPrinterState& state,
                                               const std::u16string& text, CPrintProgress& progress) = 0;
    virtual PrintResultsPtr ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                     const std::uint8_t* bytes, long length,
                                                     CPrintProgress& progress) = 0;
    virtual PrintResultsPtr ExecuteMarkFeed(long type) = 0;
    virtual PrintResultsPtr ExecutePrintTwoNormal(long stations, const std::u16string& data1,
                                                  const std::u16string& data2, const CPrinterState& state) = 0;
    virtual PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString) = 0;
    virtual PrintResultsPtr ExecutePrintMemoryBitmap(long station, const std::u16string& data, long type,
                                                     long width, long alignment, const CPrinterState& state) = 0;
    /// The printer's part of ClearOutput.
    virtual long ClearDeviceOutput() = 0;

    // ---- What the pipeline asks of the printer around a collection -------------------------------------
    /// Before a transaction (kOperationTransactionPrint, also the pieces of one PrintNormal) or a rotation
    /// (kOperationRotatePrint) prints: nullptr when the printer can take it, else the results that end it.
    virtual PrintResultsPtr CheckCollection(int kind) = 0;
    /// Sends the rotation's on command (before the collected requests) or off command (after them); nothing
    /// for a direction without one.
    virtual void SendRotation(long rotation, bool on) = 0;
    /// Starts a transfer that gathers the bytes of the requests executed until it ends; nullptr where the
    /// printer has none (each request then writes on its own).
    virtual std::unique_ptr<IOutputTransfer> BeginTransfer() = 0;
};

}  // namespace svc
