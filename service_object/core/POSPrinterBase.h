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
#include "service_object/core/OutputFrontEnd.h"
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
/// release, close), ResultCode bookkeeping, the properties, the output methods (their checks are the output
/// front end, COutputFrontEnd), and the virtual operations the printer model overrides (their base
/// behaviour answers as a printer without those features). Output goes on to the output pipeline
/// (COutputPipeline), which reaches this object back through two narrow interfaces: IOutputHost (the
/// properties it reads and writes) and IPrinterModel (the model operations that execute requests).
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

    // ---- Output methods: their front ends (COutputFrontEnd)
    // -------------------------------------------------
    long PrintNormal(long station, const std::u16string& data) { return m_output.PrintNormal(station, data); }
    long PrintImmediate(long station, const std::u16string& data) {
        return m_output.PrintImmediate(station, data);
    }
    long PrintTwoNormal(long stations, const std::u16string& data1, const std::u16string& data2) {
        return m_output.PrintTwoNormal(stations, data1, data2);
    }
    long PrintBarCode(long station, const std::u16string& data, long symbology, long height, long width,
                      long alignment, long textPosition) {
        return m_output.PrintBarCode(station, data, symbology, height, width, alignment, textPosition);
    }
    long PrintBitmap(long station, const std::u16string& fileName, long width, long alignment) {
        return m_output.PrintBitmap(station, fileName, width, alignment);
    }
    long PrintMemoryBitmap(long station, const std::u16string& data, long type, long width, long alignment) {
        return m_output.PrintMemoryBitmap(station, data, type, width, alignment);
    }
    long SetBitmap(long bitmapNumber, long station, const std::u16string& fileName, long width,
                   long alignment) {
        return m_output.SetBitmap(bitmapNumber, station, fileName, width, alignment);
    }
    long SetLogo(long location, const std::u16string& data) { return m_output.SetLogo(location, data); }
    long CutPaper(long percentage) { return m_output.CutPaper(percentage); }
    long MarkFeed(long type) { return m_output.MarkFeed(type); }
    long RotatePrint(long station, long rotation) { return m_output.RotatePrint(station, rotation); }
    long TransactionPrint(long station, long control) { return m_output.TransactionPrint(station, control); }
    long ValidateData(long station, const std::u16string& data) {
        return m_output.ValidateData(station, data);
    }
    long BeginInsertion(long timeout) { return m_output.BeginInsertion(timeout); }
    long BeginRemoval(long timeout) { return m_output.BeginRemoval(timeout); }
    long EndInsertion() { return m_output.EndInsertion(); }
    long EndRemoval() { return m_output.EndRemoval(); }
    long ClearPrintArea() { return m_output.ClearPrintArea(); }
    long PageModePrint(long control) { return m_output.PageModePrint(control); }

    // ---- Output pipeline (COutputPipeline)
    // -----------------------------------------------------------------
    /// Hands a request to the output pipeline (COutputPipeline::Submit). Control Object's thread.
    long Submit(std::unique_ptr<CPrintOperation> operation, const CPrinterFontState* font = nullptr) {
        return m_pipeline.Submit(std::move(operation), font);
    }
    /// The output pipeline: submission, station buffers, queue and worker.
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
    /// Sets the result: ResultCode := code, ResultCodeExtended := extended; answers code.
    long SetResult(long code, long extended = 0) override { return m_properties.SetResult(code, extended); }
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
    void FillValidationSettings(CValidationSettings& settings);
    /// Stops the output worker (limit in milliseconds); afterwards it never calls this object again. A
    /// model class calls it first in its destructor, so that no request runs on a half-destroyed object.
    void StopOutputWorker(platform::DWORD milliseconds) { m_pipeline.Detach(milliseconds); }

    /// One attempt to take the claim lock; true when this object now holds it.
    virtual bool TryTakeClaimLock();

    /// Claim step 2: the claim lock with the Timeout rules.
    void ClaimLockStep(long timeout);
    /// Releases and closes a held claim lock (the model gives it back when its port step fails).
    void ReleaseClaimLock();

private:
    friend class COutputFrontEnd;  // prepares the printer, fills the parser settings, runs immediate output

    CPrinterProperties m_properties;
    CEventInterface m_eventInterface;
    /// Submission, station buffers, queue and worker; reaches this object as IOutputHost and IPrinterModel.
    COutputPipeline m_pipeline{*this, *this, m_eventInterface};
    COutputFrontEnd m_output{*this, m_properties, m_pipeline};
    platform::HANDLE m_claimLock = nullptr;
    CControlBinding m_binding;  ///< the Control Object and its callbacks, kept until destruction
    CPropertyCommandHook m_noCommandHook;
};

}  // namespace svc
