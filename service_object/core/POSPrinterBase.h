// The generic POSPrinter service logic: device life cycle, result codes and the model's virtual operations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/Sync.h"
#include "service_object/base/Object.h"
#include "service_object/core/PrintResults.h"
#include "service_object/core/PrinterProperties.h"
#include "service_object/core/PrinterState.h"
#include "service_object/core/PropertyCommandHook.h"
#include "service_object/events/EventInterface.h"
#include "service_object/events/EventOwner.h"
#include "service_object/pipeline/AsyncPrintThread.h"
#include "service_object/pipeline/OperationExecutor.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/RotatePrintCollection.h"
#include "service_object/pipeline/StationsBufferPrintingSetting.h"
#include "service_object/translation/CommandCodeArray.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/ValidationSettings.h"

namespace svc {

/// The POSPrinter service object without a printer model: the OPOS life cycle (open, claim, enable,
/// release, close), ResultCode bookkeeping, CheckHealth, DirectIO and COFreezeEvents front ends, and the
/// virtual operations the printer model overrides (their base behaviour answers as a printer without
/// those features).
///
/// Every operation answers an OPOS result code; no exception leaves it. All operations run on the Control
/// Object's thread; the event window is bound to the thread that called OpenService.
class CPOSPrinterBase : public CObject, public IEventOwner, public IOperationExecutor {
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
                                               long alignment, const CPrinterState& state);
    /// Memory bitmaps are not supported by any model: always OPOS_E_ILLEGAL.
    virtual PrintResultsPtr ExecutePrintMemoryBitmap(long station, const std::u16string& data, long type,
                                                     long width, long alignment, const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes, long length,
                                                     const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintImmediate(long station, const std::u16string& text,
                                                  const CPrinterState& state);
    virtual PrintResultsPtr ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                     const std::uint8_t* bytes, long length);
    virtual PrintResultsPtr ExecutePrintNormal(long station, const CPrinterState& state,
                                               const std::u16string& text);
    virtual PrintResultsPtr ExecutePrintTwoNormal(long stations, const std::u16string& data1,
                                                  const std::u16string& data2, const CPrinterState& state);
    virtual PrintResultsPtr ExecuteRotatePrint(CRotatePrintCollection& collection);
    /// Base: executes the requests of the collection in order through Execute and removes each one once it
    /// printed; stops at the first that fails and answers its results (the rest stays in the collection,
    /// so a retry resumes there and never prints a request twice).
    virtual PrintResultsPtr ExecuteTransaction(CPrintOperationCollection& collection, bool batch);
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

    // ---- Output pipeline (POSPrinterBaseOutput.cpp) -------------------------------------------------------
    /// Attaches a property snapshot (with font as its parse font state when given), then puts the request
    /// into an open rotation or transaction buffer, executes it at once (AsyncMode false: its results
    /// become ResultCode) or queues it with the next output id (AsyncMode true). Control Object's thread.
    long Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font = nullptr);
    /// Drops every queued request; waits for a running execution first.
    void ClearQueue() { m_asyncThread.ClearQueue(); }
    CStationsBufferPrintingSetting& GetStationBuffers() { return m_stationBuffers; }

    // ---- IOperationExecutor (the output worker's calls) --------------------------------------------------
    bool CanOutput() const override;
    long CheckOutputStation(long station) const override;
    /// Calls the model operation of the request's kind with its arguments and snapshot; batches and
    /// transactions execute their requests in order (ExecuteTransaction).
    PrintResultsPtr Execute(CPrintOperation& operation) override;
    /// 0 unless the results say the printer could not take the request: OPOS_E_OFFLINE, OPOS_E_EXTENDED
    /// with a printer condition (108, 201 to 204), or results marked as a device failure (a write through
    /// the printer link failed). Answers the station check's code when it fails now, else the condition
    /// carried by the results, else 108.
    long DeviceErrorOf(const CPrintResults& results, long station) const override;
    void SetOutputState(long state) override;
    long ReportStationError(long station, long extended) override;
    void ReportOutputComplete(long outputId) override;
    void ClearAfterError() override;
    void ReportIdle() override;

    // ---- IEventOwner (event window mode 0) ----------------------------------------------------------------
    platform::IDispatch* GetControlDispatch() override;
    platform::DISPID GetCallbackId(int eventKind) override;
    /// State := OPOS_S_ERROR just before an ErrorEvent reaches the application.
    void OnErrorEventDelivering() override;

    // ---- Access for the front ends, the pipeline and the model -------------------------------------------
    CPrinterProperties& GetProperties() { return m_properties; }
    const CPrinterProperties& GetProperties() const { return m_properties; }
    CEventInterface& GetEventInterface() { return m_eventInterface; }
    CAsyncPrintThread& GetAsyncPrintThread() { return m_asyncThread; }
    /// PTR_TP_NORMAL or PTR_TP_TRANSACTION.
    long GetTransactionMode() const { return m_transactionMode; }
    void SetTransactionMode(long mode) { m_transactionMode = mode; }
    /// Increments the output request counter and answers the new value (the first id is 1).
    long NextOutputId() { return ++m_outputRequestCounter; }
    /// Sets the result: ResultCode := code, ResultCodeExtended := extended; answers code.
    long SetResult(long code, long extended = 0) { return m_properties.SetResult(code, extended); }
    /// The output request counter's last value (0 before the first asynchronous request).
    long GetOutputRequestCounter() const { return m_outputRequestCounter; }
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
    /// RecLinesToPaperCut, the station font state, RecLineChars, paper class, the receipt error). The model
    /// adds its stored logos and trace hook.
    virtual void FillValidationSettings(CValidationSettings& settings);
    /// The stored bitmap of a number for a station (SetBitmap): file name, width and alignment. Base: none.
    virtual bool LookupStoredBitmap(long number, long station, std::u16string& fileName, long& width,
                                    long& alignment);
    /// Stores a SetBitmap definition; false when refused. Base: refused.
    virtual bool StoreBitmap(long number, long station, const std::u16string& fileName, long width,
                             long alignment);
    /// Stores SetLogo data for a location; false when refused. Base: refused.
    virtual bool StoreLogo(long location, const std::u16string& data);
    /// Stops the output worker (limit in milliseconds); afterwards it never calls this object again. A
    /// model class calls it first in its destructor, so that no request runs on a half-destroyed object.
    void StopOutputWorker(platform::DWORD milliseconds) { m_asyncThread.Detach(milliseconds); }

    /// One attempt to take the claim lock; true when this object now holds it.
    virtual bool TryTakeClaimLock();

    /// Claim step 2: the claim lock with the Timeout rules.
    void ClaimLockStep(long timeout);
    /// Releases and closes a held claim lock (the model gives it back when its port step fails).
    void ReleaseClaimLock();
    /// Checks of PrintBarCode and PrintBitmap after PreparePrinter; 0 or the code that was set.
    long CheckBarCode(long station, long symbology, long alignment, long textPosition);
    long CheckBitmap(long station, const std::u16string& fileName, long width, long alignment);
    /// Executes or queues a request that no station buffer took (Submit steps 5 and 6).
    long ExecuteOrQueue(std::unique_ptr<CPrintOperation> operation);
    /// Appends a command bytes request (split into pieces of at most 256 bytes) to a batch.
    void AppendRaw(CPrintOperationCollection& batch, long station, const std::uint8_t* bytes,
                   std::size_t count);

private:
    long m_transactionMode;
    CPrinterProperties m_properties;
    CAsyncPrintThread m_asyncThread;
    /// Transaction and rotation buffers per station. Guarded by m_bufferMutex: the Control Object's thread
    /// (output methods, TransactionPrint, RotatePrint, ClearOutput) and the worker (ClearOutput after an
    /// OPOS_ER_CLEAR answer).
    CStationsBufferPrintingSetting m_stationBuffers;
    std::recursive_mutex m_bufferMutex;
    CEventInterface m_eventInterface;
    long m_outputRequestCounter = 0;
    platform::HANDLE m_claimLock = nullptr;
    platform::ComPtr<platform::IDispatch> m_control;  ///< the Control Object, kept until destruction
    platform::DISPID m_callbackIds[4] = {platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN,
                                         platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN};
    CPropertyCommandHook m_noCommandHook;
};

}  // namespace svc
