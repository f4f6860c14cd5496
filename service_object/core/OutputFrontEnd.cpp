// The output method front ends of the printer service object: each method's checks, then its request to the
// output pipeline.
#include "service_object/core/OutputFrontEnd.h"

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
#include "service_object/translation/BarcodeBuilder.h"
#include "service_object/translation/BarcodeDataRules.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/SymbolRaster.h"

namespace svc {
namespace {

/// The height a barcode request keeps: the printer's one-byte height bounds a linear or PDF417 symbol; a
/// two-dimensional symbol's height only bounds its module size.
long HeldHeight(long symbology, long height, long mapMode) {
    return CSymbolRaster::IsTwoDimensional(symbology) ? height : CBarcodeDataRules::HoldHeight(height, mapMode);
}

// PrintNormal takes data that starts with either of these as raw printer bytes, unless the next
// character is the bar of an OPOS escape sequence.
constexpr char16_t kEsc = 0x1B;
constexpr char16_t kGs = 0x1D;
// Each value is 0x8000 plus the OPOS station bits (journal 1, receipt 2, slip 4): 32771 is 0x8003,
// 32773 is 0x8005 and 32774 is 0x8006. A plain sum such as 3 is not accepted by PrintTwoNormal.
constexpr long kTwoStationJournalReceipt = 32771;
constexpr long kTwoStationJournalSlip = 32773;
constexpr long kTwoStationReceiptSlip = 32774;

// A null result counts as no failure, so PrintCommandArray goes on with the next piece;
// PrintImmediate likewise turns null into success.
bool Failed(const PrintResultsPtr& results) {
    return results && results->m_resultCode != OPOS_SUCCESS;
}

// Leaves the line feed as the one line end the parser meets: A, CR, LF, B becomes A, LF, B, and a
// lone carriage return vanishes.
std::u16string WithoutCarriageReturns(const std::u16string& data) {
    std::u16string out;
    out.reserve(data.size());
    for (char16_t c : data) {
        if (c != u'\r') out.push_back(c);
    }
    return out;
}

}  // namespace

COutputFrontEnd::COutputFrontEnd(CPOSPrinterBase& printer, CPrinterProperties& properties,
                                 COutputPipeline& pipeline)
    : m_printer(printer), m_properties(properties), m_pipeline(pipeline) {}

// ---- Stored bitmaps and logos ----------------------------------------------------------------------------

bool COutputFrontEnd::LookupStoredBitmap(long number, long station, std::u16string& fileName, long& width,
                                         long& alignment) {
    // A number that SetBitmap never filled has no bitmap, like one outside 1..20.
    return m_properties.SavedBitmaps().GetBitmapInfo(number, station, fileName, width, alignment) &&
           !fileName.empty();
}

bool COutputFrontEnd::StoreBitmap(long number, long station, const std::u16string& fileName, long width,
                                  long alignment) {
    return m_properties.SavedBitmaps().SetBitmapInfo(number, station, fileName, width, alignment);
}

bool COutputFrontEnd::StoreLogo(long location, const std::u16string& data) {
    return m_properties.SavedLogo().SetLogo(location, data);
}

// ---- Front ends ----------------------------------------------------------------------------------------

long COutputFrontEnd::PrintNormal(long station, const std::u16string& data) {
    // Runs ahead of the checks, so it happens also for a call that is then refused.
    m_printer.PreparePrinter(true);
    const long state = m_properties.StateCheck();
    if (state != 0) return state;
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // Within a transaction the station's condition is not asked for here, so the request goes on
    // even while StationCheck would report one.
    if (m_pipeline.GetTransactionMode() == PTR_TP_NORMAL) {
        const long condition = m_properties.StationCheck(station);
        if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    }

    CCommandCodeArray array;
    CPrinterFontState font;
    // ESC followed by the bar opens an OPOS sequence and belongs to the parser; ESC or GS followed
    // by another character is meant for the printer itself. Data of one character, or without a
    // line feed, goes to the parser as well.
    if (data.size() >= 2 && (data[0] == kEsc || data[0] == kGs) && data[1] != u'|') {
        const std::size_t lineFeed = data.find(u'\n');
        if (lineFeed != std::u16string::npos) {
            // Printer bytes up to and including the first line feed; the rest of the data is dropped.
            std::vector<std::uint8_t> bytes;
            bytes.reserve(lineFeed + 1);
            // Only the low byte of each character is kept, as each stands for one printer byte:
            // 0x001B gives 0x1B, and 0x0141 would give 0x41.
            for (std::size_t i = 0; i <= lineFeed; ++i)
                bytes.push_back(static_cast<std::uint8_t>(data[i] & 0xFF));
            // Cuts the bytes into commands of at most kBufferSize: one byte more than that gives a
            // full command and a second one with a single byte. The line feed is always among the
            // bytes, so at least one command is added.
            for (std::size_t at = 0; at < bytes.size(); at += CCommandCode::kBufferSize) {
                const std::size_t count = std::min<std::size_t>(CCommandCode::kBufferSize, bytes.size() - at);
                array.AddCommand(bytes.data() + at, static_cast<int>(count), 0);
            }
            return PrintCommandArray(station, array, font, false);
        }
    }
    CValidationSettings settings;
    m_printer.FillValidationSettings(settings);
    CCheckValidate parser(&settings);
    parser.ParseData(station, WithoutCarriageReturns(data), &array, &font);
    return PrintCommandArray(station, array, font, false);
}

// Executes through the printer object before returning, instead of handing a request to Submit.
// The pieces run one by one when the parser accepts the data; otherwise the data goes out as a
// whole.
long COutputFrontEnd::PrintImmediate(long station, const std::u16string& data) {
    m_printer.PreparePrinter(true);
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long condition = m_properties.StationCheck(station);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);

    CValidationSettings settings;
    m_printer.FillValidationSettings(settings);
    CCheckValidate parser(&settings);
    CCommandCodeArray array;
    CPrinterFontState font;
    // Carriage returns are removed for the parser alone. On the fallback below the printer object
    // gets the caller's data unchanged, with a snapshot into which no parsed font is copied.
    if (parser.ParseData(station, WithoutCarriageReturns(data), &array, &font) == OPOS_SUCCESS) {
        return PrintCommandArray(station, array, font, true);
    }
    const CPrinterState snapshot = m_properties.Snapshot();
    PrintResultsPtr results = m_printer.ExecutePrintImmediate(station, data, snapshot);
    if (!results) return SetResult(OPOS_SUCCESS);
    return SetResult(results->m_resultCode, results->m_resultCodeExtended);
}

// Walks the parsed pieces in order and works in two ways. Immediate pieces are executed one at a
// time, and the first failure ends the walk with the earlier pieces already handed over. Otherwise
// the pieces are collected in one batch that is submitted only after the last one has passed its
// checks, so a refused barcode or bitmap means that nothing of the data is queued.
long COutputFrontEnd::PrintCommandArray(long station, const CCommandCodeArray& array,
                                        const CPrinterFontState& font, bool immediate) {
    CPrinterState snapshot = m_properties.Snapshot();
    // Only the immediate calls below read this snapshot. It carries the parsed font, which goes to
    // Submit separately when a batch is used.
    snapshot.m_parseFontState.CopyFrom(font);
    // The pieces of the batch share one snapshot of the properties as they are now (not the parse state).
    auto batch = std::make_unique<CBatchPrintOperation>(station);
    if (!immediate) batch->SetPieceState(std::make_unique<CPrinterState>(m_properties.Snapshot()));
    std::vector<std::uint8_t> bytes;

    for (int i = 0; i < array.GetCount(); ++i) {
        PrintResultsPtr results;
        if (array.IsCommand(i)) {
            bytes.clear();
            array.GetCommandBytes(i, bytes);
            if (!immediate) {
                batch->AddCommandBytes(bytes.data(), bytes.size());
                continue;
            }
            results = m_printer.ExecutePrintImmediateRaw(station, bytes.data(),
                                                         static_cast<long>(bytes.size()), snapshot);
        } else {
            const std::u16string_view text = array.GetText(i);
            if (CCheckValidate::IsBarcodeSequence(text)) {
                long symbology = 0, height = 0, width = 0, alignment = 0, textPosition = 0;
                std::u16string barcode;
                if (!CCheckValidate::ParseBarcodeSequence(text, symbology, height, width, alignment,
                                                          textPosition, barcode)) {
                    return OPOS_E_ILLEGAL;
                }
                if (!immediate) {
                    // In its place in the batch, so that it prints after the text before it.
                    const long code = CheckBarCode(station, symbology, alignment, textPosition, barcode);
                    // CheckBarCode has already stored the code as ResultCode, so it is returned as
                    // it is; the unfinished batch is freed with its unique_ptr.
                    if (code != 0) return code;
                    auto operation = std::make_unique<CPrintBarCodeOperation>(
                        station, CBarcodeDataRules::PrinterForm(symbology, barcode), symbology,
                        HeldHeight(symbology, height, m_properties.GetMapMode()), width, alignment,
                        textPosition);
                    operation->ShareState(batch->GetPieceState());
                    batch->AddOperation(std::move(operation));
                    continue;
                }
                // The immediate path tests just whether the symbology can encode the data; the
                // fuller CheckBarCode belongs to the batch path.
                if (CBarcodeDataRules::Check(symbology, barcode) != OPOS_SUCCESS) return SetResult(OPOS_E_ILLEGAL);
                results = m_printer.ExecutePrintBarCode(station, CBarcodeDataRules::PrinterForm(symbology, barcode),
                                                        symbology,
                                                        HeldHeight(symbology, height, snapshot.m_mapMode),
                                                        width, alignment, textPosition, snapshot);
            } else if (CCheckValidate::IsBitmapSequence(text)) {
                std::u16string fileName;
                long width = 0, alignment = 0;
                if (!LookupStoredBitmap(CCheckValidate::GetBitmapNumber(text), station, fileName, width,
                                        alignment)) {
                    return OPOS_E_ILLEGAL;
                }
                if (!immediate) {
                    // SetBitmap checked these values when they were stored, but the station's
                    // condition and the busy state may have changed since.
                    const long code = CheckBitmap(station, fileName, width, alignment);
                    if (code != 0) return code;
                    auto operation =
                        std::make_unique<CPrintBitmapOperation>(station, fileName, width, alignment);
                    operation->ShareState(batch->GetPieceState());
                    batch->AddOperation(std::move(operation));
                    continue;
                }
                CPrintProgress progress;  // printed at once: nothing to resume
                results = m_printer.ExecutePrintBitmap(station, fileName, width, alignment, snapshot, progress);
            } else if (text.empty()) {
                // An empty piece adds nothing, so data made up of such pieces leaves the batch
                // empty and ends as a success below.
                continue;
            } else if (!immediate) {
                batch->AddText(text);
                continue;
            } else {
                results = m_printer.ExecutePrintImmediate(station, std::u16string(text), snapshot);
            }
        }
        if (Failed(results)) return SetResult(results->m_resultCode, results->m_resultCodeExtended);
    }

    // An empty batch is not queued, not even for the attribute reset that follows.
    if (immediate || batch->IsEmpty()) return SetResult(OPOS_SUCCESS);
    // The printer's character attributes return to their defaults after the data.
    bytes.clear();
    if (m_printer.BuildInitSequence(bytes) > 0) batch->AddCommandBytes(bytes.data(), bytes.size());
    return Submit(std::move(batch), &font);
}

long COutputFrontEnd::PrintTwoNormal(long stations, const std::u16string& data1,
                                     const std::u16string& data2) {
    long first = 0;
    long second = 0;
    // Splits the pair for the checks below; the operation receives the combined value as the
    // caller gave it.
    switch (stations) {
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
    if (!m_properties.IsValidStation(first) || !m_properties.IsValidStation(second)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    // The second station's condition is the one passed on in detail: for journal and receipt that
    // is the receipt's.
    const long condition = m_properties.StationCheck(second);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (m_properties.StationCheck(first) != 0) return SetResult(OPOS_E_EXTENDED, 0);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    return Submit(std::make_unique<CPrintTwoNormalOperation>(stations, data1, data2));
}

// Shared by PrintBarCode and the batch path of PrintCommandArray. Answers 0 when everything
// passes, otherwise a code that is already stored as ResultCode, so callers return it without
// another SetResult. The first failing test decides: a disabled device is reported ahead of a bad
// symbology, and that ahead of a busy printer.
long COutputFrontEnd::CheckBarCode(long station, long symbology, long alignment, long textPosition,
                                   std::u16string_view data) {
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
    // Data the symbol cannot carry whole is refused here, before anything is queued or sent.
    const long dataCode = CBarcodeBuilder::CheckData(m_properties.GetModel(), symbology, data);
    if (dataCode != OPOS_SUCCESS) return SetResult(dataCode);
    // Data the symbology cannot encode would print nothing, or another code.
    if (CBarcodeDataRules::Check(symbology, data) != OPOS_SUCCESS) return SetResult(OPOS_E_ILLEGAL);
    return 0;
}

long COutputFrontEnd::PrintBarCode(long station, const std::u16string& data, long symbology, long height,
                                   long width, long alignment, long textPosition) {
    m_printer.PreparePrinter(true);
    const long code = CheckBarCode(station, symbology, alignment, textPosition, data);
    if (code != 0) return code;
    // The checks ran on the data as given; the printer's form is made only for the operation. The
    // height is bounded with the map mode in force at the call, not the one in force at printing
    // time.
    return Submit(std::make_unique<CPrintBarCodeOperation>(
        station, CBarcodeDataRules::PrinterForm(symbology, data), symbology,
        HeldHeight(symbology, height, m_properties.GetMapMode()), width, alignment, textPosition));
}

// Like CheckBarCode it answers 0 or a code already stored as ResultCode, for PrintBitmap and for
// bitmap pieces in a batch. The file name is only tested for being empty; the file is not opened,
// so a missing one is not noticed here.
long COutputFrontEnd::CheckBitmap(long station, const std::u16string& fileName, long width, long alignment) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    const long condition = m_properties.StationCheck(station);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsBitmapStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (fileName.empty()) return SetResult(OPOS_E_NOEXIST);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // PTR_BM_ASIS is a negative number in OPOS and has to be let in by name: 1 and PTR_BM_ASIS
    // pass, while 0 and other negative widths are refused.
    if (!m_properties.IsValidAlignment(station, alignment) || !(width > 0 || width == PTR_BM_ASIS)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    return 0;
}

long COutputFrontEnd::PrintBitmap(long station, const std::u16string& fileName, long width, long alignment) {
    m_printer.PreparePrinter(true);
    const long code = CheckBitmap(station, fileName, width, alignment);
    if (code != 0) return code;
    return Submit(std::make_unique<CPrintBitmapOperation>(station, fileName, width, alignment));
}

long COutputFrontEnd::PrintMemoryBitmap(long station, const std::u16string& data, long type, long width,
                                        long alignment) {
    // Compared as whole values, so a combination of stations is refused along with the journal.
    if (station != PTR_S_RECEIPT && station != PTR_S_SLIP) return SetResult(OPOS_E_ILLEGAL);
    const long state = m_properties.StateCheck();
    if (state != 0) return state;
    return Submit(std::make_unique<CPrintMemBmpOperation>(station, data, type, width, alignment));
}

long COutputFrontEnd::SetBitmap(long bitmapNumber, long station, const std::u16string& fileName, long width,
                                long alignment) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    bool widthOk = width == PTR_BM_ASIS || width > 0;
    // PTR_BM_ASIS names no width to compare. The stations are tested as bits, so a value with both
    // bits set is held against both lines. The line width itself is excluded: with a receipt width
    // of 512, 511 passes and 512 is refused.
    if (widthOk && width != PTR_BM_ASIS) {
        if ((station & PTR_S_RECEIPT) != 0 && width >= m_properties.GetRecLineWidth()) widthOk = false;
        if ((station & PTR_S_SLIP) != 0 && width >= m_properties.GetNumber(PIDXPtr_SlpLineWidth))
            widthOk = false;
    }
    if (!m_properties.IsValidStation(station) || !m_properties.IsBitmapStation(station) ||
        !m_properties.IsValidAlignment(station, alignment) || !widthOk) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    // Refusing the empty name keeps it free as the mark of an unused entry, which
    // LookupStoredBitmap relies on.
    if (fileName.empty()) return SetResult(OPOS_E_NOEXIST);
    // The bitmap number has not been tested up to here; the table's refusal is what reports a bad
    // one.
    if (!StoreBitmap(bitmapNumber, station, fileName, width, alignment)) return SetResult(OPOS_E_ILLEGAL);
    return SetResult(OPOS_SUCCESS);
}

long COutputFrontEnd::SetLogo(long location, const std::u16string& data) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    if (location != PTR_L_TOP && location != PTR_L_BOTTOM) return SetResult(OPOS_E_ILLEGAL);
    if (!StoreLogo(location, data)) return SetResult(OPOS_E_ILLEGAL);
    return SetResult(OPOS_SUCCESS);
}

long COutputFrontEnd::CutPaper(long percentage) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // A synchronous caller learns of the condition at once; with AsyncMode on, the request is
    // submitted without asking for it here.
    if (m_properties.GetAsyncMode() == 0) {
        const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
        if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    }
    return Submit(std::make_unique<CCutPaperOperation>(percentage));
}

long COutputFrontEnd::MarkFeed(long type) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    // Whole values are compared, so exactly one of the two feeds is accepted, not both joined.
    if (type != PTR_MF_TO_TAKEUP && type != PTR_MF_TO_CUTTER) return SetResult(OPOS_E_ILLEGAL);
    const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (m_properties.GetNumber(PIDXPtr_CapRecMarkFeed) == 0) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    return Submit(std::make_unique<CMarkFeedOperation>(type));
}

long COutputFrontEnd::RotatePrint(long station, long rotation) {
    if (!m_properties.IsValidStation(station) || !m_properties.IsValidRotation(rotation)) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    // Set before the pipeline is called, so a refused rotation leaves the pipeline's buffers
    // alone.
    if (m_printer.SetRotation(rotation) != 0) return SetResult(OPOS_E_ILLEGAL);

    // The buffers' part answers without setting ResultCode (it is set by a hand-over's submission).
    return m_pipeline.RotatePrint(station, rotation);
}

long COutputFrontEnd::TransactionPrint(long station, long control) {
    // Before any check: the buffer is open even when the method then fails.
    m_pipeline.BeginTransactionPrint(station, control);
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long condition = m_properties.StationCheck(PTR_S_RECEIPT);
    if (condition != 0) return SetResult(OPOS_E_EXTENDED, condition);
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);
    // Reached only when all the checks pass, unlike BeginTransactionPrint above; the pipeline's
    // answer is returned without a SetResult here.
    return m_pipeline.EndTransactionPrint(station, control);
}

long COutputFrontEnd::ValidateData(long station, const std::u16string& data) {
    if (!m_properties.IsValidStation(station)) return SetResult(OPOS_E_ILLEGAL);
    if (m_properties.IsBusy()) return SetResult(OPOS_E_BUSY);
    const long power = m_properties.GetPowerState();
    // Relies on the OPOS order of these codes: off (2002), offline (2003) and off or offline
    // (2004) are refused, while unknown (2000) and online (2001) pass. Unknown is the default
    // after ResetCommon, so data can be validated before a first status has arrived.
    if (power >= PWR_S_OFF && power <= PWR_S_OFF_OFFLINE) return SetResult(OPOS_E_OFFLINE);
    // The printer object judges first; only data it accepts goes on to CheckPrintData, whose
    // answer is stored as the result, success included.
    const long code = m_printer.ValidateDataImpl(station, data);
    if (code != OPOS_SUCCESS) return SetResult(code);
    return SetResult(CBarcodeDataRules::CheckPrintData(data));
}

// The four insertion and removal methods follow one pattern: a state check, then a direct call
// whose answer becomes ResultCode. They bypass Submit, and neither the busy state nor the
// station's condition is tested here.
long COutputFrontEnd::BeginInsertion(long timeout) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(m_printer.ExecuteBeginInsertion(timeout));
}

long COutputFrontEnd::BeginRemoval(long timeout) {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(m_printer.ExecuteBeginRemoval(timeout));
}

long COutputFrontEnd::EndInsertion() {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(m_printer.ExecuteEndInsertion());
}

long COutputFrontEnd::EndRemoval() {
    const long state = m_properties.StateCheck();
    if (state != 0) return SetResult(state);
    return SetResult(m_printer.ExecuteEndRemoval());
}

// Page mode is refused as a whole: this method and PageModePrint store OPOS_E_ILLEGAL whatever
// state the device is in.
long COutputFrontEnd::ClearPrintArea() {
    return SetResult(OPOS_E_ILLEGAL);
}

long COutputFrontEnd::PageModePrint(long control) {
    (void)control;
    return SetResult(OPOS_E_ILLEGAL);
}

}  // namespace svc
