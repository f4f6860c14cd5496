// The output method front ends of the printer service object and its output pipeline (Submit, Execute).
#include <mutex>

#include "service_object/base/Opos.h"
#include "service_object/core/POSPrinterBase.h"
#include "service_object/pipeline/BatchPrintOperation.h"
#include "service_object/pipeline/CutPaperOperation.h"
#include "service_object/pipeline/DirectIOOperation.h"
#include "service_object/pipeline/MarkFeedOperation.h"
#include "service_object/pipeline/PrintBarCodeOperation.h"
#include "service_object/pipeline/PrintBitmapOperation.h"
#include "service_object/pipeline/PrintMemBmpOperation.h"
#include "service_object/pipeline/PrintNormalOperation.h"
#include "service_object/pipeline/PrintTwoNormalOperation.h"
#include "service_object/pipeline/RotatePrintOperation.h"
#include "service_object/pipeline/TransactionPrintOperation.h"
#include "service_object/translation/CheckValidate.h"

namespace svc {
namespace {

// Turns application output calls into print requests and carries them to the printer model. A
// front end checks its arguments and the device, wraps the data in a request and hands it to
// Submit, which either parks it in an open rotation or transaction buffer or passes it on to run
// at once or join the worker's queue. Execute later maps each request back to one of the model's
// Execute operations. Immediate printing and the slip operations skip that path and call the model
// directly. The station buffers are shared state and are changed under m_bufferMutex, which is
// released before a request is executed or queued.
constexpr char16_t kEsc = 0x1B;
constexpr char16_t kGs = 0x1D;
// The two-station values are 0x8000 plus the station bits: 32771 is 0x8003, journal (1) and
// receipt (2). PrintTwoNormal compares against these whole values, so a plain 3 without the high
// bit is refused.
constexpr long kTwoStationJournalReceipt = 32771;
constexpr long kTwoStationJournalSlip = 32773;
constexpr long kTwoStationReceiptSlip = 32774;
// Keeps the direction of a rotation value and drops the barcode and bitmap flags above it: 0x1001
// (normal with the barcode flag) masks to 0x0001, which is PTR_RP_NORMAL.
constexpr long kRotationDirectionMask = 0x0FFF;

// Recognises the states the operator can end, such as an open cover or missing paper. The range
// test relies on the cover and paper-empty codes being consecutive numbers, 201 to 204.
bool IsPrinterCondition(long code) {
    return code == OPOS_E_OFFLINE || (code >= OPOS_EPTR_COVER_OPEN && code <= OPOS_EPTR_SLP_EMPTY);
}

// A null results object counts as success, the convention the Execute operations share, so it must
// be tested before the code is read.
bool Failed(const PrintResultsPtr& results) {
    return results && results->m_resultCode != OPOS_SUCCESS;
}

// Used before parsing, so that a CR LF pair reaches the parser as a single line feed. A carriage
// return that stands alone is dropped as well.
std::u16string WithoutCarriageReturns(const std::u16string& data) {
    std::u16string out;
    out.reserve(data.size());
    for (char16_t c : data) {
        if (c != u'\r') out.push_back(c);
    }
    return out;
}

}  // namespace

// ---- Output pipeline ------------------------------------------------------------------------------------

long CPOSPrinterBase::Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font) {
    // Each return below, and those of ExecuteOrQueue, puts the state back to idle. A new exit that
    // forgets this would leave the printer busy, and the front ends would then answer OPOS_E_BUSY.
    m_properties.SetState(OPOS_S_BUSY);
    auto snapshot = std::make_unique<CPrinterState>(m_properties);
    // The snapshot fixes the property values at submission, so a request that waits in a buffer or
    // queue is not affected by later property changes. The parser's font state, when given,
    // replaces just that part of it.
    if (font != nullptr) snapshot->m_parseFontState.CopyFrom(*font);
    operation->SetState(std::move(snapshot));

    {
        // Held while the buffers are inspected and filled, so that ClearAfterError cannot empty
        // them between the test for an open buffer and the AddOperation call.
        std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
        const long station = operation->GetStation();
        const int kind = operation->GetKind();
        // Tests the three single stations. Other values, such as the combined ones of
        // PrintTwoNormal or the 0 of a wrapped rotation, pass here and rely on the checks their
        // callers made.
        if ((station == PTR_S_JOURNAL || station == PTR_S_RECEIPT || station == PTR_S_SLIP) &&
            !m_properties.IsValidStation(station)) {
            // A station the printer does not have never prints: refused, even when a transaction buffer was
            // opened for it, so that nothing is accepted into a buffer that no one can print.
            m_properties.SetState(OPOS_S_IDLE);
            return SetResult(OPOS_E_ILLEGAL);
        }
        // A rotation request is what an ended buffer became, so it must not be collected again:
        // RotatePrint may have opened the next buffer for the same station before it submits the
        // old one.
        if (kind != kOperationRotatePrint && m_stationBuffers.RotationAccepts(station, kind)) {
            if (m_stationBuffers.IsUpsideDown(station)) {
                // Upside-down output prints one request at a time, each as its own rotation request, while
                // the rotation stays open.
                std::unique_ptr<CRotatePrintCollection> buffer = m_stationBuffers.DetachRotation(station);
                // Read before the buffer is moved into the new request, because the fresh buffer
                // must be opened with the same value for the rotation to carry on.
                const long rotation = buffer->GetRotation();
                buffer->AddOperation(std::move(operation));
                m_stationBuffers.OpenRotation(station, rotation);
                // From here on the wrapper takes the place of the original request, which now
                // lives in the wrapper's collection. This is why the transaction test below asks
                // the operation again instead of using the station and kind read earlier.
                operation = std::make_unique<CRotatePrintOperation>(0, std::move(buffer));
            } else if (m_stationBuffers.IsRotationCollecting(station)) {
                // Sideways output is collected until RotatePrint ends the rotation. Success here
                // means accepted, not printed, and no output ID is assigned.
                m_stationBuffers.StationBuffers(station)->m_rotation->AddOperation(std::move(operation));
                m_properties.SetState(OPOS_S_IDLE);
                return SetResult(OPOS_SUCCESS);
            }
        }
        // The rotation buffer comes first and the transaction second, so a rotation that ends
        // during a transaction joins it as one request. The transaction's own request is exempt,
        // otherwise it could be collected into a transaction instead of printing.
        if (operation->GetKind() != kOperationTransactionPrint &&
            m_stationBuffers.HasTransaction(operation->GetStation())) {
            m_stationBuffers.StationBuffers(operation->GetStation())
                ->m_transaction->AddOperation(std::move(operation));
            m_properties.SetState(OPOS_S_IDLE);
            return SetResult(OPOS_SUCCESS);
        }
    }
    return ExecuteOrQueue(std::move(operation));
}

// Ends a submission in one of two ways. In synchronous mode the caller waits and gets the result
// of the execution; in asynchronous mode it gets success as soon as the request is queued, and a
// later failure is not part of this answer.
long CPOSPrinterBase::ExecuteOrQueue(std::unique_ptr<CPrintOperation> operation) {
    // DirectIO points to the caller's variables: it runs at once in both modes.
    if (m_properties.GetAsyncMode() == 0 || operation->IsKind(kOperationDirectIO)) {
        PrintResultsPtr results = Execute(*operation);
        operation.reset();
        m_properties.SetState(OPOS_S_IDLE);
        if (!results) return SetResult(OPOS_SUCCESS);
        return SetResult(results->m_resultCode, results->m_resultCodeExtended);
    }
    // The request gets its ID before Enqueue, because ownership passes to the worker there and the
    // pointer is empty afterwards. The OutputID property is also set first, so the application can
    // match a completion that arrives quickly.
    const long outputId = NextOutputId();
    operation->SetOutputId(outputId);
    m_properties.SetOutputID(outputId);
    m_asyncThread.Enqueue(std::move(operation));
    m_properties.SetState(OPOS_S_IDLE);
    return SetResult(OPOS_SUCCESS);
}

// Selects the model operation from the request's kind. The static_casts are unchecked, so a
// request class must report the kind that belongs to it, and a new kind needs a case here: an
// unknown one yields null, which callers take as success.
PrintResultsPtr CPOSPrinterBase::Execute(CPrintOperation& operation) {
    const long station = operation.GetStation();
    // Execution may record progress in the request's own snapshot (bytes already printed), so a request
    // without one gets its own here rather than the shared empty snapshot.
    const CPrinterState& state = operation.EnsureState();
    switch (operation.GetKind()) {
        case kOperationPrintBarCode: {
            auto& op = static_cast<CPrintBarCodeOperation&>(operation);
            return ExecutePrintBarCode(station, op.m_data, op.m_symbology, op.m_height, op.m_width,
                                       op.m_alignment, op.m_textPosition, state);
        }
        case kOperationPrintBitmap: {
            auto& op = static_cast<CPrintBitmapOperation&>(operation);
            return ExecutePrintBitmap(station, op.m_fileName, op.m_width, op.m_alignment, state);
        }
        case kOperationCutPaper:
            return ExecuteCutPaper(static_cast<CCutPaperOperation&>(operation).m_percentage);
        case kOperationPrintNormal: {
            auto& op = static_cast<CPrintNormalOperation&>(operation);
            // One request class carries either printer bytes or text. Bytes go to the model as
            // already parsed data, text is handed over for the model to translate.
            if (op.IsRaw()) {
                return ExecutePrintNormalParsed(station, state, op.GetBytes().data(),
                                                static_cast<long>(op.GetBytes().size()));
            }
            return ExecutePrintNormal(station, state, op.GetText());
        }
        case kOperationMarkFeed:
            return ExecuteMarkFeed(static_cast<CMarkFeedOperation&>(operation).m_type);
        case kOperationPrintTwoNormal: {
            auto& op = static_cast<CPrintTwoNormalOperation&>(operation);
            return ExecutePrintTwoNormal(station, op.m_data1, op.m_data2, state);
        }
        case kOperationRotatePrint:
            return ExecuteRotatePrint(static_cast<CRotatePrintOperation&>(operation).GetCollection());
        case kOperationDirectIO: {
            auto& op = static_cast<CDirectIOOperation&>(operation);
            // The data and text pointers refer to the caller's variables and are written while the
            // caller waits, which is why such a request is never queued.
            return ExecuteDirectIO(op.m_command, op.m_data, op.m_text);
        }
        case kOperationTransactionPrint:
            return ExecuteTransaction(static_cast<CTransactionPrintOperation&>(operation).GetCollection(),
                                      false);
        case kOperationPrintMemoryBitmap: {
            auto& op = static_cast<CPrintMemBmpOperation&>(operation);
            return ExecutePrintMemoryBitmap(station, op.m_data, op.m_type, op.m_width, op.m_alignment, state);
        }
        // A batch is the parsed content of one print call, a transaction is what the application
        // collected. Both run through ExecuteTransaction and differ in the flag.
        case kOperationBatchPrint:
            return ExecuteTransaction(static_cast<CBatchPrintOperation&>(operation).GetCollection(), true);
        default:
            return nullptr;
    }
}

// ---- IOperationExecutor -----------------------------------------------------------------------------------

bool CPOSPrinterBase::CanOutput() const {
    return m_properties.IsClaimed() && m_properties.IsDeviceEnabled();
}

long CPOSPrinterBase::CheckOutputStation(long station) const {
    return m_properties.StationCheck(station);
}

// Decides whether a failed request is a device problem: 0 means it is not, any other value is the
// condition to report. The station's present condition wins over the recorded one. If the station
// looks fine again, a request that failed with OPOS_EPTR_REC_EMPTY still answers that code, and a
// plain device failure answers OPOS_E_OFFLINE.
long CPOSPrinterBase::DeviceErrorOf(const CPrintResults& results, long station) const {
    const bool condition =
        results.m_resultCode == OPOS_E_EXTENDED && IsPrinterCondition(results.m_resultCodeExtended);
    if (!results.m_deviceFailure && results.m_resultCode != OPOS_E_OFFLINE && !condition) return 0;
    const long now = m_properties.StationCheck(station);
    if (now != 0) return now;
    return condition ? results.m_resultCodeExtended : OPOS_E_OFFLINE;
}

void CPOSPrinterBase::SetOutputState(long state) {
    m_properties.SetState(state);
}

// Raises an ErrorEvent for a failed station and returns the response. The error properties are
// filled first because the application reads them in its event handler.
long CPOSPrinterBase::ReportStationError(long station, long extended) {
    m_properties.StoreNumber(PIDXPtr_ErrorLevel, PTR_EL_RECOVERABLE);
    m_properties.StoreNumber(PIDXPtr_ErrorStation, station);
    m_properties.SetText(PIDXPtr_ErrorString, u"See ResultCodeExtended");
    // The response starts as the extended code, and that value is returned unless RaiseError
    // writes another through the pointer.
    long response = extended;
    m_eventInterface.RaiseError(extended, &response, true);
    // Resets the level alone; ErrorStation and ErrorString keep the values of the last error.
    m_properties.StoreNumber(PIDXPtr_ErrorLevel, PTR_EL_NONE);
    return response;
}

void CPOSPrinterBase::ReportOutputComplete(long outputId) {
    m_eventInterface.RaiseOutputComplete(outputId, false);
}

void CPOSPrinterBase::ClearAfterError() {
    // The application asked to clear: done even when the device was disabled meanwhile.
    m_eventInterface.ClearEvents();
    // Drops the queued requests before the buffers are emptied and the model's ClearDeviceOutput
    // runs, so that waiting output does not follow the clear.
    m_asyncThread.ClearQueue();
    {
        std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
        m_stationBuffers.ClearAllBuffers();
    }
    ClearDeviceOutput();
}

// FlagWhenIdle works once per setting. It is reset before the event is raised, so a handler that
// sets it again asks for a further event and does not lose its request.
void CPOSPrinterBase::ReportIdle() {
    if (m_properties.GetFlagWhenIdle() != 0) {
        m_properties.StoreNumber(PIDXPtr_FlagWhenIdle, 0);
        m_eventInterface.RaiseStatusUpdate(PTR_SUE_IDLE, false);
    }
}

// ---- Hooks of the model ----------------------------------------------------------------------------------

void CPOSPrinterBase::FillValidationSettings(CValidationSettings& settings) {
    settings.model = static_cast<int>(m_properties.GetModel());
    settings.characterSet = static_cast<int>(m_properties.GetCharacterSet());
    settings.recLinesToPaperCut = static_cast<int>(m_properties.GetNumber(PIDXPtr_RecLinesToPaperCut));
    settings.stationFont = m_properties.GetStationFontState();
    settings.recLineChars = static_cast<int>(m_properties.GetRecLineChars());
    const char paperClass = m_properties.GetPaperClass();
    // The parser gets ':' as paper class when the properties hold none, so it does not see a zero
    // character.
    settings.paperClass = paperClass != '\0' ? paperClass : ':';
    const long receipt = m_properties.StationCheck(PTR_S_RECEIPT);
    // Passes on just the three receipt conditions listed. Any other condition of the station
    // becomes 0, so the parser treats the receipt as having no error.
    settings.receiptError =
        (receipt == OPOS_E_OFFLINE || receipt == OPOS_EPTR_COVER_OPEN || receipt == OPOS_EPTR_REC_EMPTY)
            ? receipt
            : 0;
}

// Without a model there is no bitmap store. The false answer makes PrintCommandArray refuse data
// that contains a stored-bitmap sequence.
bool CPOSPrinterBase::LookupStoredBitmap(long number, long station, std::u16string& fileName, long& width,
                                         long& alignment) {
    (void)number, (void)station, (void)fileName, (void)width, (void)alignment;
    return false;
}

// False makes SetBitmap answer OPOS_E_ILLEGAL even when its arguments passed the checks; a model
// that can keep bitmaps overrides this.
bool CPOSPrinterBase::StoreBitmap(long number, long station, const std::u16string& fileName, long width,
                                  long alignment) {
    (void)number, (void)station, (void)fileName, (void)width, (void)alignment;
    return false;
}

// Plays the same part for SetLogo: until a model overrides it, a logo with a valid location is
// refused too.
bool CPOSPrinterBase::StoreLogo(long location, const std::u16string& data) {
    (void)location, (void)data;
    return false;
}

// ---- Front ends ----------------------------------------------------------------------------------------

long CPOSPrinterBase::PrintNormal(long station, const std::u16string& data) {
    PreparePrinter(true);
    const long state = m_properties.StateCheck();
    if (state != 0) return state;
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // Inside a transaction the data is just collected, so an open cover or missing paper does not
    // refuse it here; the condition is tested again when the transaction is printed.
    if (m_transactionMode == PTR_TP_NORMAL) {
        const long condition = m_properties.StationCheck(station);
        if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    }

    CCommandCodeArray array;
    CPrinterFontState font;
    // ESC followed by '|' starts an OPOS escape sequence and belongs to the parser, while ESC or
    // GS with another second character is a native printer command. ESC '@' 'A' LF 'B' gives the
    // four bytes up to the line feed and 'B' is lost. Without a line feed the data falls through
    // to the parser.
    if (data.size() >= 2 && (data[0] == kEsc || data[0] == kGs) && data[1] != u'|') {
        const std::size_t lineFeed = data.find(u'\n');
        if (lineFeed != std::u16string::npos) {
            // Printer bytes up to and including the first line feed; the rest of the data is dropped.
            std::vector<std::uint8_t> bytes;
            bytes.reserve(lineFeed + 1);
            // Each character gives its low byte, so values above 0xFF are cut: 0x0141 becomes
            // 0x41.
            for (std::size_t i = 0; i <= lineFeed; ++i)
                bytes.push_back(static_cast<std::uint8_t>(data[i] & 0xFF));
            // One array entry holds at most kBufferSize bytes, so longer data is spread over
            // several consecutive entries and the last one takes the remainder.
            for (std::size_t at = 0; at < bytes.size(); at += CCommandCode::kBufferSize) {
                const std::size_t count = std::min<std::size_t>(CCommandCode::kBufferSize, bytes.size() - at);
                array.AddCommand(bytes.data() + at, static_cast<int>(count), 0);
            }
            return PrintCommandArray(station, array, font, false);
        }
    }
    CValidationSettings settings;
    FillValidationSettings(settings);
    CCheckValidate parser(&settings);
    // The parser's answer is not used here: whatever it placed in the array is printed.
    // PrintImmediate, in contrast, changes its path when parsing fails.
    parser.ParseData(station, WithoutCarriageReturns(data), &array, &font);
    return PrintCommandArray(station, array, font, false);
}

// Prints at once on the caller's thread, even in asynchronous mode, and passes by the rotation and
// transaction buffers because it does not use Submit. No output ID is assigned.
long CPOSPrinterBase::PrintImmediate(long station, const std::u16string& data) {
    PreparePrinter(true);
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long condition = m_properties.StationCheck(station);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);

    CValidationSettings settings;
    FillValidationSettings(settings);
    CCheckValidate parser(&settings);
    CCommandCodeArray array;
    CPrinterFontState font;
    if (parser.ParseData(station, WithoutCarriageReturns(data), &array, &font) == OPOS_SUCCESS) {
        return PrintCommandArray(station, array, font, true);
    }
    const CPrinterState snapshot(m_properties);
    // When the parser rejects the data, the original text, carriage returns included, goes to the
    // model in one piece.
    PrintResultsPtr results = ExecutePrintImmediate(station, data, snapshot);
    if (!results) return SetResult(OPOS_SUCCESS);
    return SetResult(results->m_resultCode, results->m_resultCodeExtended);
}

// Adds printer bytes to a batch in requests of at most kMaxBytes. A command may be cut at such a
// border, so the pieces must stay next to each other and in order. A count of 0 adds nothing.
void CPOSPrinterBase::AppendRaw(CPrintOperationCollection& batch, long station, const std::uint8_t* bytes,
                                std::size_t count) {
    for (std::size_t at = 0; at < count; at += CPrintNormalOperation::kMaxBytes) {
        const std::size_t piece = std::min(CPrintNormalOperation::kMaxBytes, count - at);
        auto operation = std::make_unique<CPrintNormalOperation>(station, bytes + at, piece);
        // Items inside a batch do not pass through Submit one by one, so each needs its own
        // snapshot here.
        operation->SetState(std::make_unique<CPrinterState>(m_properties));
        batch.AddOperation(std::move(operation));
    }
}

// Works through the parsed data in order. In immediate mode each element is printed as it is
// reached, so a failure leaves the earlier ones on paper. Otherwise the elements are gathered and
// submitted at the end, and an early return discards the batch with nothing printed.
long CPOSPrinterBase::PrintCommandArray(long station, const CCommandCodeArray& array,
                                        const CPrinterFontState& font, bool immediate) {
    CPrinterState snapshot(m_properties);
    // Elements printed immediately share this snapshot, so they all see the font state left by the
    // parser.
    snapshot.m_parseFontState.CopyFrom(font);
    auto batch = std::make_unique<CBatchPrintOperation>(station);
    CPrintOperationCollection& items = batch->GetCollection();
    std::vector<std::uint8_t> bytes;

    for (int i = 0; i < array.GetCount(); ++i) {
        PrintResultsPtr results;
        if (array.IsCommand(i)) {
            bytes.clear();
            array.GetCommandBytes(i, bytes);
            if (!immediate) {
                AppendRaw(items, station, bytes.data(), bytes.size());
                continue;
            }
            results =
                ExecutePrintImmediateRaw(station, bytes.data(), static_cast<long>(bytes.size()), snapshot);
        } else {
            const std::u16string& text = array.GetText(i);
            // Barcode and bitmap sequences arrive as text entries, so they must be recognised
            // before the plain text case, which would print the sequence itself.
            if (CCheckValidate::IsBarcodeSequence(text)) {
                long symbology = 0, height = 0, width = 0, alignment = 0, textPosition = 0;
                std::u16string barcode;
                if (!CCheckValidate::ParseBarcodeSequence(text, symbology, height, width, alignment,
                                                          textPosition, barcode)) {
                    return OPOS_E_ILLEGAL;
                }
                if (!immediate) {
                    // In its place in the batch, so that it prints after the text before it.
                    const long code = CheckBarCode(station, symbology, alignment, textPosition);
                    if (code != 0) return code;
                    auto operation = std::make_unique<CPrintBarCodeOperation>(
                        station, barcode, symbology, height, width, alignment, textPosition);
                    operation->SetState(std::make_unique<CPrinterState>(m_properties));
                    items.AddOperation(std::move(operation));
                    continue;
                }
                results = ExecutePrintBarCode(station, barcode, symbology, height, width, alignment,
                                              textPosition, snapshot);
            } else if (CCheckValidate::IsBitmapSequence(text)) {
                std::u16string fileName;
                long width = 0, alignment = 0;
                // The sequence carries a bitmap number alone; file name, width and alignment come
                // from what was stored under it for this station.
                if (!LookupStoredBitmap(CCheckValidate::GetBitmapNumber(text), station, fileName, width,
                                        alignment)) {
                    return OPOS_E_ILLEGAL;
                }
                if (!immediate) {
                    // Checked again at print time, because the device may have changed since the
                    // bitmap was stored.
                    const long code = CheckBitmap(station, fileName, width, alignment);
                    if (code != 0) return code;
                    auto operation =
                        std::make_unique<CPrintBitmapOperation>(station, fileName, width, alignment);
                    operation->SetState(std::make_unique<CPrinterState>(m_properties));
                    items.AddOperation(std::move(operation));
                    continue;
                }
                results = ExecutePrintBitmap(station, fileName, width, alignment, snapshot);
            } else if (text.empty()) {
                continue;
            } else if (!immediate) {
                auto operation = std::make_unique<CPrintNormalOperation>(station, text);
                operation->SetState(std::make_unique<CPrinterState>(m_properties));
                items.AddOperation(std::move(operation));
                continue;
            } else {
                results = ExecutePrintImmediate(station, text, snapshot);
            }
        }
        // Reached by immediate elements alone, since the gathered ones continue the loop above.
        // The first failure ends the call and the remaining elements are not sent.
        if (Failed(results)) return SetResult(results->m_resultCode, results->m_resultCodeExtended);
    }

    // An empty batch is not submitted, so empty data succeeds without sending an initialisation
    // sequence or using up an output ID.
    if (immediate || items.GetCount() == 0) return SetResult(OPOS_SUCCESS);
    // The printer's character attributes return to their defaults after the data.
    bytes.clear();
    // Added to the batch itself and not sent separately, so that it follows the data wherever the
    // batch goes: to the printer, the queue, or a rotation or transaction buffer.
    if (BuildInitSequence(bytes) > 0) AppendRaw(items, station, bytes.data(), bytes.size());
    return Submit(std::move(batch), &font);
}

long CPOSPrinterBase::PrintTwoNormal(long stations, const std::u16string& data1,
                                     const std::u16string& data2) {
    long first = 0;
    long second = 0;
    switch (stations) {
        // The combined value is broken up to check each station: 32773 gives the journal as first
        // and the slip as second.
        case kTwoStationJournalReceipt:
            first = PTR_S_JOURNAL, second = PTR_S_RECEIPT;
            break;
        case kTwoStationJournalSlip:
            first = PTR_S_JOURNAL, second = PTR_S_SLIP;
            break;
        case kTwoStationReceiptSlip:
            first = PTR_S_RECEIPT, second = PTR_S_SLIP;
            break;
        default:
            return SetResult(OPOS_E_ILLEGAL);
    }
    // Both stations must exist, as one request prints on the two together.
    if (!m_properties.IsValidStation(first) || !m_properties.IsValidStation(second)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    const long condition = m_properties.StationCheck(second);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (m_properties.StationCheck(first) != 0) return SetResult(OPOS_E_EXTENDED, 0);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // The request keeps the combined value as its station. Submit's test for missing stations does
    // not match it, which is why both stations are checked above.
    return Submit(std::make_unique<CPrintTwoNormalOperation>(stations, data1, data2));
}

// Shared by PrintBarCode and by barcodes inside printed text. On failure it sets the result and
// returns its code; 0 means the barcode may be submitted and leaves the result alone. The order
// decides which error wins: a device or station condition hides a bad argument. Data, height and
// width are not examined.
long CPOSPrinterBase::CheckBarCode(long station, long symbology, long alignment, long textPosition) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    const long condition = m_properties.StationCheck(station);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsBarcodeStation(station) || !CPrinterProperties::IsValidSymbology(symbology) ||
        !m_properties.IsValidAlignment(station, alignment) ||
        !CPrinterProperties::IsValidTextPosition(textPosition)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    return 0;
}

long CPOSPrinterBase::PrintBarCode(long station, const std::u16string& data, long symbology, long height,
                                   long width, long alignment, long textPosition) {
    PreparePrinter(true);
    const long code = CheckBarCode(station, symbology, alignment, textPosition);
    if (code != 0) return code;
    return Submit(std::make_unique<CPrintBarCodeOperation>(station, data, symbology, height, width, alignment,
                                                           textPosition));
}

// The bitmap counterpart of CheckBarCode, used for direct calls and for stored bitmaps in text. An
// empty name answers OPOS_E_NOEXIST; whether a named file exists is not tested here.
long CPOSPrinterBase::CheckBitmap(long station, const std::u16string& fileName, long width, long alignment) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    const long condition = m_properties.StationCheck(station);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsBitmapStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (fileName.empty()) return SetResult(OPOS_E_NOEXIST);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // PTR_BM_ASIS is a negative number, so it needs its own test beside width > 0. A width of 0
    // and other negative values are refused.
    if (!m_properties.IsValidAlignment(station, alignment) || !(width > 0 || width == PTR_BM_ASIS)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    return 0;
}

long CPOSPrinterBase::PrintBitmap(long station, const std::u16string& fileName, long width, long alignment) {
    PreparePrinter(true);
    const long code = CheckBitmap(station, fileName, width, alignment);
    if (code != 0) return code;
    return Submit(std::make_unique<CPrintBitmapOperation>(station, fileName, width, alignment));
}

long CPOSPrinterBase::PrintMemoryBitmap(long station, const std::u16string& data, long type, long width,
                                        long alignment) {
    // Compares whole values, so a combination of receipt and slip is refused like the journal.
    if (station != PTR_S_RECEIPT && station != PTR_S_SLIP) return SetResult(OPOS_E_ILLEGAL);
    const long state = m_properties.StateCheck();
    if (state != 0) return state;
    return Submit(std::make_unique<CPrintMemBmpOperation>(station, data, type, width, alignment));
}

// Stores a bitmap for later use by number; nothing is submitted or printed. PrintCommandArray
// finds it again through LookupStoredBitmap.
long CPOSPrinterBase::SetBitmap(long bitmapNumber, long station, const std::u16string& fileName, long width,
                                long alignment) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    bool widthOk = width == PTR_BM_ASIS || width > 0;
    if (widthOk && width != PTR_BM_ASIS) {
        // The station is tested by bits, so a value naming both receipt and slip must fit both
        // line widths. PTR_BM_ASIS is exempt, as the real width is not known here.
        if ((station & PTR_S_RECEIPT) != 0 && width >= m_properties.GetRecLineWidth()) widthOk = false;
        if ((station & PTR_S_SLIP) != 0 && width >= m_properties.GetNumber(PIDXPtr_SlpLineWidth))
            widthOk = false;
    }
    if (!m_properties.IsValidStation(station) || !m_properties.IsBitmapStation(station) ||
        !m_properties.IsValidAlignment(station, alignment) || !widthOk) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (fileName.empty()) return SetResult(OPOS_E_NOEXIST);
    if (!StoreBitmap(bitmapNumber, station, fileName, width, alignment)) return SetResult(OPOS_E_ILLEGAL);
    return SetResult(OPOS_SUCCESS);
}

// Hands the text to the model's store without parsing it here. The location must be exactly top or
// bottom, and an empty text is not refused by these checks.
long CPOSPrinterBase::SetLogo(long location, const std::u16string& data) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    if (location != PTR_L_TOP && location != PTR_L_BOTTOM) return SetResult(OPOS_E_ILLEGAL);
    if (!StoreLogo(location, data)) return SetResult(OPOS_E_ILLEGAL);
    return SetResult(OPOS_SUCCESS);
}

long CPOSPrinterBase::CutPaper(long percentage) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // In synchronous mode a bad receipt station is answered right away. In asynchronous mode the
    // cut is accepted regardless, and the condition is left to the moment the request runs.
    if (m_properties.GetAsyncMode() == 0) {
        const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
        if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    }
    return Submit(std::make_unique<CCutPaperOperation>(percentage));
}

long CPOSPrinterBase::MarkFeed(long type) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    // Accepts one target per call. The two values are 1 and 2, and their combination 3 is refused.
    if (type != PTR_MF_TO_TAKEUP && type != PTR_MF_TO_CUTTER) return SetResult(OPOS_E_ILLEGAL);
    const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (m_properties.GetNumber(PIDXPtr_CapRecMarkFeed) == 0) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    return Submit(std::make_unique<CMarkFeedOperation>(type));
}

// Starts, changes or ends the rotation of a station. Output collected so far becomes one rotation
// request, and a new buffer is opened unless the call returns a rotated station to normal.
long CPOSPrinterBase::RotatePrint(long station, long rotation) {
    if (!m_properties.IsValidStation(station) || !m_properties.IsValidRotation(rotation)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // The model may veto the rotation. It is asked before the buffers are touched, so a refusal
    // leaves the open rotation as it was.
    if (SetRotation(rotation) != 0) return SetResult(OPOS_E_ILLEGAL);

    std::unique_lock<std::recursive_mutex> guard(m_bufferMutex);
    const long current = m_stationBuffers.RotationValue(station);
    // Repeating the current value keeps the open buffer and what it has collected, so nothing is
    // printed early.
    if (rotation == current) return OPOS_SUCCESS;
    // Every change of the rotation ends the open one: what it collected prints first, with the rotation it
    // was collected for, and is never dropped in favour of the new buffer. That includes a change of the
    // barcode flag alone and an open buffer whose direction is normal (a flag with PTR_RP_NORMAL).
    std::unique_ptr<CRotatePrintCollection> ended = m_stationBuffers.DetachRotation(station);
    // False just for a step from a rotated direction to normal. From 0x0101 (right 90) to 0x0001
    // the first test fails, since 0x0101 is not 1, and so does the second, so the rotation merely
    // ends. From 0x0001 to 0x1001 the first test holds and a buffer is opened for the flag.
    const bool open = (current & kRotationDirectionMask) == PTR_RP_NORMAL ||
                      (rotation & kRotationDirectionMask) != PTR_RP_NORMAL;
    // Only a station without buffers cannot open one, and such a station had nothing to end.
    if (open && !m_stationBuffers.OpenRotation(station, rotation)) return OPOS_E_FAILURE;
    // Submit may print synchronously, so the lock is given up first; otherwise the worker's
    // ClearAfterError would wait for the whole printing.
    guard.unlock();
    if (ended && ended->GetCount() > 0) {
        // A failure here is returned after the new buffer was opened, so the new rotation remains
        // in effect.
        const long code = Submit(std::make_unique<CRotatePrintOperation>(station, std::move(ended)));
        if (code != 0) return code;
    }
    return OPOS_SUCCESS;
}

// PTR_TP_TRANSACTION opens a buffer in which Submit collects the station's requests; PTR_TP_NORMAL
// takes that buffer out and submits its content as one request.
long CPOSPrinterBase::TransactionPrint(long station, long control) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_bufferMutex);
        if (control == PTR_TP_TRANSACTION) {
            m_transactionMode = PTR_TP_TRANSACTION;
            m_stationBuffers.OpenTransaction(station);
        } else if (control == PTR_TP_NORMAL) {
            m_transactionMode = PTR_TP_NORMAL;
        }
    }
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);

    std::unique_lock<std::recursive_mutex> guard(m_bufferMutex);
    if (control == PTR_TP_TRANSACTION) {
        m_transactionMode = PTR_TP_TRANSACTION;
        // A transaction that is already open counts as success. When no buffer can be opened for
        // the station, the answer is OPOS_E_ILLEGAL.
        const bool open =
            m_stationBuffers.HasTransaction(station) || m_stationBuffers.OpenTransaction(station);
        return SetResult(open ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    }
    if (control != PTR_TP_NORMAL) return SetResult(OPOS_E_ILLEGAL);
    m_transactionMode = PTR_TP_NORMAL;
    // Detaching ends the collecting, so output submitted after this point prints by itself again.
    // The local pointer now owns the requests.
    std::unique_ptr<CPrintOperationCollection> buffer = m_stationBuffers.DetachTransaction(station);
    guard.unlock();
    // Ending a transaction that collected nothing, or was not open, succeeds without a request.
    if (!buffer || buffer->GetCount() == 0) return SetResult(OPOS_SUCCESS);
    return Submit(std::make_unique<CTransactionPrintOperation>(station, std::move(buffer)));
}

// Checks the data without printing it: the answer comes from the model's ValidateDataImpl. The
// station check does not run, so missing paper does not prevent a validation.
long CPOSPrinterBase::ValidateData(long station, const std::u16string& data) {
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long power = m_properties.GetPowerState();
    // The range test relies on the off and offline power states being consecutive numbers, with
    // PWR_S_OFF the lowest.
    if (power >= PWR_S_OFF && power <= PWR_S_OFF_OFFLINE) return SetResult(OPOS_E_OFFLINE);
    return SetResult(ValidateDataImpl(station, data));
}

// Calls the model directly and does not go through Submit, so it runs at once whatever AsyncMode
// says. The base model answers OPOS_E_ILLEGAL, as it has no slip station.
long CPOSPrinterBase::BeginInsertion(long timeout) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(ExecuteBeginInsertion(timeout));
}

long CPOSPrinterBase::BeginRemoval(long timeout) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(ExecuteBeginRemoval(timeout));
}

// Leaves it to the model to know whether an insertion was begun; no such state is kept here.
long CPOSPrinterBase::EndInsertion() {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(ExecuteEndInsertion());
}

long CPOSPrinterBase::EndRemoval() {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(ExecuteEndRemoval());
}

// Page mode has no support at this level, so the call is refused before any device check, whatever
// the state of the printer.
long CPOSPrinterBase::ClearPrintArea() {
    return SetResult(OPOS_E_ILLEGAL);
}

// The control value is ignored: starting, printing and cancelling a page are all refused alike.
long CPOSPrinterBase::PageModePrint(long control) {
    (void)control;
    return SetResult(OPOS_E_ILLEGAL);
}

}  // namespace svc
