// The generic POSPrinter service logic: device life cycle, result codes and the model's virtual operations.
#pragma once

#include <cstdint>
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

namespace svc {

class CPrintOperationCollection;
class CRotatePrintCollection;

/// The POSPrinter service object without a printer model: the OPOS life cycle (open, claim, enable,
/// release, close), ResultCode bookkeeping, CheckHealth, DirectIO and COFreezeEvents front ends, and the
/// virtual operations the printer model overrides (their base behaviour answers as a printer without
/// those features).
///
/// Every operation answers an OPOS result code; no exception leaves it. All operations run on the Control
/// Object's thread; the event window is bound to the thread that called OpenService.
class CPOSPrinterBase : public CObject, public IEventOwner {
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
    /// State check, then drops the waiting events and calls ClearDeviceOutput. The output queue and the
    /// station buffers join it with the output pipeline.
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
    virtual PrintResultsPtr ExecuteTransaction(CPrintOperationCollection& collection, bool batch);
    /// Validates the escape sequences of data for a station (model). Base: sets OPOS_SUCCESS.
    virtual long ValidateDataImpl(long station, const std::u16string& data);
    /// Executes a DirectIO request (model). Base: no results object (success).
    virtual PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString);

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
    /// One attempt to take the claim lock; true when this object now holds it.
    virtual bool TryTakeClaimLock();

    /// Claim step 2: the claim lock with the Timeout rules.
    void ClaimLockStep(long timeout);

private:
    void ReleaseClaimLock();

    long m_transactionMode;
    CPrinterProperties m_properties;
    CAsyncPrintThread m_asyncThread;
    CEventInterface m_eventInterface;
    long m_outputRequestCounter = 0;
    platform::HANDLE m_claimLock = nullptr;
    platform::ComPtr<platform::IDispatch> m_control;  ///< the Control Object, kept until destruction
    platform::DISPID m_callbackIds[4] = {platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN,
                                         platform::DISPID_UNKNOWN, platform::DISPID_UNKNOWN};
    CPropertyCommandHook m_noCommandHook;
};

}  // namespace svc
