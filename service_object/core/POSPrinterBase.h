// The generic POSPrinter service logic: device life cycle, result codes and the model's virtual operations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Com.h"
#include "platform/Sync.h"
#include "service_object/base/Object.h"
#include "service_object/core/PrinterProperties.h"
#include "service_object/core/PropertyCommandHook.h"
#include "service_object/events/ControlBinding.h"
#include "service_object/events/EventInterface.h"
#include "service_object/events/EventOwner.h"
#include "service_object/pipeline/OutputHost.h"
#include "service_object/pipeline/OutputPipeline.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/pipeline/RotatePrintCollection.h"
#include "service_object/pipeline/StationsBufferPrintingSetting.h"
#include "service_object/translation/CommandCodeArray.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/ValidationSettings.h"

namespace svc {

/// The POSPrinter service object without a printer model: the OPOS life cycle (open, claim, enable,
/// release, close), ResultCode bookkeeping, the properties, every front end with its check order, and the
/// virtual operations the printer model overrides (their base behaviour answers as a printer without
/// those features). Output goes on to the output pipeline (COutputPipeline), which reaches this object
/// back through two narrow interfaces: IOutputHost (the properties it reads and writes) and IPrinterModel
/// (the model operations that execute requests).
///
/// Every operation answers an OPOS result code; no exception leaves it. All operations run on the Control
/// Object's thread; the event window is bound to the thread that called OpenService.
class CPOSPrinterBase : public CObject, public IEventOwner, public IOutputHost, public IPrinterModel {
public:
    /// The claim lock: one POSPrinter claim across every process and printer entry.
    static constexpr const char16_t* kClaimLockName = u"Global\\POSPinterVX6";
    /// The Control Object callbacks looked up at OpenService, in lookup order.
    static constexpr const char16_t* kCallbackNames[4] = {u"SODirectIO", u"SOError", u"SOOutputComplete",
                                                          u"SOStatusUpdate"};
    /// Stop limit of the output and event threads at Close and destruction.
    static constexpr platform::DWORD kThreadStopMs = 5000;

    CPOSPrinterBase();
    /// Stops the event delivery and the output thread (5000 ms each), releases a held claim lock and the
    /// Control Object's dispatch.
    ~CPOSPrinterBase() override;
    CPOSPrinterBase(const CPOSPrinterBase&) = delete;
    CPOSPrinterBase& operator=(const CPOSPrinterBase&) = delete;

    // ---- Virtual operations, in table order ------------------------------------------------------------
    /// Sends the printer initialisation (model). Base: nothing.
    virtual void PreparePrinter(bool onlyIfNeeded);
    /// Appends the bytes that return the printer's attributes to normal (model); answers the count. Base: 0.
    virtual long BuildInitSequence(std::vector<std::uint8_t>& buffer);
    /// Accepts (0) or refuses a RotatePrint rotation (model). Base: 0.
    virtual long SetRotation(long rotation);
    /// Base: sets OPOS_E_ILLEGAL.
    virtual long RetrieveStatistics(std::u16string& statistics);
    virtual long CheckHealthInteractive();
    virtual long CheckHealthExternal();
    virtual long CheckHealthInternal();

    virtual long OpenService(const std::u16string& deviceClass, const std::u16string& deviceName,
                             platform::IDispatch* dispatch);
    virtual long Close();
    virtual long Claim(long timeout);
    virtual long Release();
    virtual long CheckHealth(long level);
    /// State check, then drops the waiting events, the queued requests (after a running execution) and the
    /// contents of the station buffers, and calls ClearDeviceOutput.
    virtual long ClearOutput();
    /// pData and pString are the caller's by-reference arguments (either may be null).
    virtual long DirectIO(long command, long* pData, std::u16string* pString);
    virtual long GetPropertyNumber(long index);
    virtual void SetPropertyNumber(long index, long value);
    virtual std::u16string GetPropertyString(long index);
    virtual void SetPropertyString(long index, const std::u16string& value);
    virtual long COFreezeEvents(long freeze);

    /// Slip insertion and removal: the printer has no slip station. Base: sets OPOS_E_ILLEGAL.
    virtual long ExecuteBeginInsertion(long timeout);
    virtual long ExecuteBeginRemoval(long timeout);
    /// The printer's part of ClearOutput. Base: sets OPOS_SUCCESS.
    virtual long ClearDeviceOutput();
    virtual PrintResultsPtr ExecuteCutPaper(long percentage);
    virtual long ExecuteEndInsertion();
    virtual long ExecuteEndRemoval();
    virtual PrintResultsPtr ExecuteMarkFeed(long type);
    virtual PrintResultsPtr ExecutePageModePrint(CPrintOperationCollection& collection);
    virtual PrintResultsPtr ExecutePrintBarCode(long station, const std::u16string& data, long symbology,
                                                long height, long width, long alignment, long textPosition,
                                                const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                               long alignment, const CPrinterState& state,
                                               CPrintProgress& progress);
    /// Memory bitmaps are not supported by any model: always OPOS_E_ILLEGAL.
    virtual PrintResultsPtr ExecutePrintMemoryBitmap(long station, const std::u16string& data, long type,
                                                     long width, long alignment, const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes, long length,
                                                     const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintImmediate(long station, const std::u16string& text,
                                                  const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                     const std::uint8_t* bytes, long length,
                                                     CPrintProgress& progress);
    virtual PrintResultsPtr ExecutePrintNormal(long station, const CPrinterState& state,
                                               const std::u16string& text, CPrintProgress& progress);
    virtual PrintResultsPtr ExecutePrintTwoNormal(long stations, const std::u16string& data1,
                                                  const std::u16string& data2, const CPrinterState& state);
    /// Base: a rotation answers OPOS_E_ILLEGAL (no rotation printing), a transaction prints.
    virtual PrintResultsPtr CheckCollection(int kind);
    /// Base: nothing.
    virtual void SendRotation(long rotation, bool on);
    /// Base: none (every request writes on its own).
    virtual std::unique_ptr<IOutputTransfer> BeginTransfer();
    /// Validates the escape sequences of data for a station (model). Base: sets OPOS_SUCCESS.
    virtual long ValidateDataImpl(long station, const std::u16string& data);
    /// Executes a DirectIO request (model). Base: no results object (success).
    virtual PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString);

    // ---- Output method front ends (POSPrinterBaseOutput.cpp) ---------------------------------------------
    // Each checks in its fixed order and answers an OPOS result code; PrintNormal and PrintMemoryBitmap
    // return a failed state check without recording it, every other front end sets the result.
    long PrintNormal(long station, const std::u16string& data);
    long PrintImmediate(long station, const std::u16string& data);
    virtual long PrintTwoNormal(long stations, const std::u16string& data1, const std::u16string& data2);
    long PrintBarCode(long station, const std::u16string& data, long symbology, long height, long width,
                      long alignment, long textPosition);
    long PrintBitmap(long station, const std::u16string& fileName, long width, long alignment);
    long PrintMemoryBitmap(long station, const std::u16string& data, long type, long width, long alignment);
    long SetBitmap(long bitmapNumber, long station, const std::u16string& fileName, long width,
                   long alignment);
    long SetLogo(long location, const std::u16string& data);
    long CutPaper(long percentage);
    long MarkFeed(long type);
    virtual long RotatePrint(long station, long rotation);
    long TransactionPrint(long station, long control);
    virtual long ValidateData(long station, const std::u16string& data);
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

    // ---- Output pipeline (COutputPipeline) -----------------------------------------------------------------
    /// Hands a request to the output pipeline (COutputPipeline::Submit). Control Object's thread.
    long Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font = nullptr) {
        return m_pipeline.Submit(std::move(operation), font);
    }
    /// Executes one request through the model (the pipeline's execution of its kind).
    PrintResultsPtr Execute(CPrintOperation& operation) { return m_pipeline.Execute(operation); }
    /// Drops every queued request; waits for a running execution first.
    void ClearQueue() { m_pipeline.ClearQueue(); }
    CStationsBufferPrintingSetting& GetStationBuffers() { return m_pipeline.GetStationBuffers(); }
    COutputPipeline& GetPipeline() { return m_pipeline; }

    // ---- IOutputHost (the pipeline's view of the properties) -------------------------------------------
    std::unique_ptr<CPrinterState> MakeSnapshot() const override;
    bool IsAsyncMode() const override;
    bool CanOutput() const override;
    bool HasStation(long station) const override;
    long CheckStation(long station) const override;
    void SetOutputState(long state) override;
    void SetOutputId(long id) override;
    void SetErrorProperties(long level, long station, const std::u16string& text) override;
    bool TakeFlagWhenIdle() override;
    bool IsOutputStopping() override { return GetCommandHook().TransfersStopping(); }

    // ---- IEventOwner (event window mode 0) ----------------------------------------------------------------
    platform::IDispatch* GetControlDispatch() override;
    platform::DISPID GetCallbackId(int eventKind) override;
    /// State := OPOS_S_ERROR just before an ErrorEvent reaches the application.
    void OnErrorEventDelivering() override;

    // ---- Access for the front ends, the pipeline and the model -------------------------------------------
    CPrinterProperties& GetProperties() { return m_properties; }
    const CPrinterProperties& GetProperties() const { return m_properties; }
    CEventInterface& GetEventInterface() { return m_eventInterface; }
    CAsyncPrintThread& GetAsyncPrintThread() { return m_pipeline.GetWorker(); }
    /// PTR_TP_NORMAL or PTR_TP_TRANSACTION.
    long GetTransactionMode() const { return m_pipeline.GetTransactionMode(); }
    void SetTransactionMode(long mode) { m_pipeline.SetTransactionMode(mode); }
    /// Increments the output request counter and answers the new value (the first id is 1).
    long NextOutputId() { return m_pipeline.NextOutputId(); }
    /// Sets the result: ResultCode := code, ResultCodeExtended := extended; answers code.
    long SetResult(long code, long extended = 0) override { return m_properties.SetResult(code, extended); }
    /// The output request counter's last value (0 before the first asynchronous request).
    long GetOutputRequestCounter() const { return m_pipeline.GetOutputRequestCounter(); }
    /// True while this object holds the claim lock.
    bool HoldsClaimLock() const { return m_claimLock != nullptr; }

protected:
    /// Claim's port and status steps (open the printer link with the entry's port settings and the Timeout
    /// rules, register the properties as a status receiver, start polling, PreparePrinter(false), wait for
    /// the first status). Answers what Claim answers: 0, or OPOS_E_FAILURE when the port did not open.
    /// Base (no printer link): Claimed := true, PreparePrinter(false), 0.
    virtual long ClaimDevice(long timeout);
    /// Release's port step, run while Claimed: unregister the status receiver and give up the link.
    /// Base: nothing.
    virtual void ReleaseDevice();
    /// The printer link's command lock and byte sending for SetPropertyNumber. Base: a hook that sends
    /// nothing.
    virtual CPropertyCommandHook& GetCommandHook();
    /// Fills the escape sequence parser's settings from the properties (Model, CharacterSet,
    /// RecLinesToPaperCut, the station font state, RecLineChars, paper class, the receipt error, the stored
    /// logos). The model adds its trace hook.
    virtual void FillValidationSettings(CValidationSettings& settings);
    /// The stored bitmap of a number for a station (SetBitmap): file name, width and alignment; false for a
    /// number outside 1..20, a station other than the receipt or slip, or a number never stored.
    virtual bool LookupStoredBitmap(long number, long station, std::u16string& fileName, long& width,
                                    long& alignment);
    /// Stores a SetBitmap definition in the properties; false when refused.
    virtual bool StoreBitmap(long number, long station, const std::u16string& fileName, long width,
                             long alignment);
    /// Stores SetLogo data for a location in the properties; false when refused.
    virtual bool StoreLogo(long location, const std::u16string& data);
    /// Stops the output worker (limit in milliseconds); afterwards it never calls this object again. A
    /// model class calls it first in its destructor, so that no request runs on a half-destroyed object.
    void StopOutputWorker(platform::DWORD milliseconds) { m_pipeline.Detach(milliseconds); }

    /// One attempt to take the claim lock; true when this object now holds it.
    virtual bool TryTakeClaimLock();

    /// Claim step 2: the claim lock with the Timeout rules.
    void ClaimLockStep(long timeout);
    /// Releases and closes a held claim lock (the model gives it back when its port step fails).
    void ReleaseClaimLock();
    /// Checks of PrintBarCode and PrintBitmap after PreparePrinter; 0 or the code that was set. The barcode
    /// checks end with the data: what the symbology's command cannot carry whole sets OPOS_E_ILLEGAL.
    long CheckBarCode(long station, long symbology, long alignment, long textPosition,
                      std::u16string_view data);
    long CheckBitmap(long station, const std::u16string& fileName, long width, long alignment);

private:
    CPrinterProperties m_properties;
    CEventInterface m_eventInterface;
    /// Submission, station buffers, queue and worker; reaches this object as IOutputHost and IPrinterModel.
    COutputPipeline m_pipeline{*this, *this, m_eventInterface};
    platform::HANDLE m_claimLock = nullptr;
    CControlBinding m_binding;  ///< the Control Object and its callbacks, kept until destruction
    CPropertyCommandHook m_noCommandHook;
};

}  // namespace svc
