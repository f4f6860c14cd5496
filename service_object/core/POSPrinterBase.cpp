// The generic POSPrinter service logic: device life cycle, result codes and the model's virtual operations.
#include "service_object/core/POSPrinterBase.h"

#include "common/config/ConfigKeys.h"
#include "common/config/ServiceEntry.h"
#include "service_object/base/Opos.h"
#include "service_object/events/OPOSEvent.h"
#include "service_object/pipeline/DirectIOOperation.h"

namespace svc {
namespace {

// Interval of the wait without a limit (Timeout -1). IsOpened is read before and after each sleep,
// so a Close ends that wait after about one interval at most.
constexpr platform::DWORD kClaimRetryForeverMs = 500;
// Pause between the tries of a limited wait. ClaimLockStep works out its number of tries with a
// literal 100, so the two must change together.
constexpr platform::DWORD kClaimRetryMs = 100;

}  // namespace

CPOSPrinterBase::CPOSPrinterBase() = default;

// Does not go through Close or Release: by now the derived model is already destroyed, and a
// virtual call such as ReleaseDevice would only reach the version of this class.
CPOSPrinterBase::~CPOSPrinterBase() {
    // Delivery first: it releases a worker that waits for the answer to an ErrorEvent.
    m_eventInterface.StopDelivery(kThreadStopMs);
    m_pipeline.Detach(kThreadStopMs);
    // Does nothing when the lock is not held, so an earlier Release does no harm.
    ReleaseClaimLock();
    // GetControlDispatch and GetCallbackId answer from the binding, so it goes only after delivery
    // has been told to stop.
    m_binding.Reset();
}

// ---- Virtual operations with their base behaviour -------------------------------------------------------

void CPOSPrinterBase::PreparePrinter(bool onlyIfNeeded) {
    (void)onlyIfNeeded;
}

// The buffer is left as it came: without an override no initialization bytes are added.
long CPOSPrinterBase::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    (void)buffer;
    return 0;
}

long CPOSPrinterBase::SetRotation(long rotation) {
    (void)rotation;
    return 0;
}

// Refused unless a model overrides it; the string of the caller is not touched.
long CPOSPrinterBase::RetrieveStatistics(std::u16string& statistics) {
    (void)statistics;
    return SetResult(OPOS_E_ILLEGAL);
}

// The three health hooks only return a code and CheckHealth records it. The base versions test
// nothing and leave CheckHealthText alone.
long CPOSPrinterBase::CheckHealthInteractive() {
    return 0;
}
long CPOSPrinterBase::CheckHealthExternal() {
    return 0;
}
long CPOSPrinterBase::CheckHealthInternal() {
    return 0;
}

// The insertion and removal operations record their refusal themselves through SetResult, unlike
// the operations that answer a PrintResultsPtr.
long CPOSPrinterBase::ExecuteBeginInsertion(long timeout) {
    (void)timeout;
    return SetResult(OPOS_E_ILLEGAL);
}

long CPOSPrinterBase::ExecuteBeginRemoval(long timeout) {
    (void)timeout;
    return SetResult(OPOS_E_ILLEGAL);
}

long CPOSPrinterBase::ClearDeviceOutput() {
    return SetResult(OPOS_SUCCESS);
}

// Answers null rather than a results object, so a caller has to test the pointer before reading a
// code from it. ExecuteMarkFeed, in contrast, answers an explicit refusal.
PrintResultsPtr CPOSPrinterBase::ExecuteCutPaper(long percentage) {
    (void)percentage;
    return nullptr;
}

long CPOSPrinterBase::ExecuteEndInsertion() {
    return SetResult(OPOS_E_ILLEGAL);
}
long CPOSPrinterBase::ExecuteEndRemoval() {
    return SetResult(OPOS_E_ILLEGAL);
}

// Like the other refusals built with MakeResults, this carries the code in the returned object and
// leaves ResultCode as it is.
PrintResultsPtr CPOSPrinterBase::ExecuteMarkFeed(long type) {
    (void)type;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePageModePrint(CPrintOperationCollection& collection) {
    (void)collection;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintBarCode(long station, const std::u16string& data, long symbology,
                                                     long height, long width, long alignment,
                                                     long textPosition, const CPrinterState& state) {
    (void)station, (void)data, (void)symbology, (void)height, (void)width, (void)alignment,
        (void)textPosition;
    (void)state;
    return MakeResults(OPOS_E_ILLEGAL);
}

// The progress object is not advanced, because nothing has been sent when the request is refused.
PrintResultsPtr CPOSPrinterBase::ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                                    long alignment, const CPrinterState& state,
                                                    CPrintProgress& progress) {
    (void)station, (void)fileName, (void)width, (void)alignment, (void)state, (void)progress;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintMemoryBitmap(long station, const std::u16string& data, long type,
                                                          long width, long alignment,
                                                          const CPrinterState& state) {
    (void)station, (void)data, (void)type, (void)width, (void)alignment, (void)state;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes,
                                                          long length, const CPrinterState& state) {
    (void)station, (void)bytes, (void)length, (void)state;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintImmediate(long station, const std::u16string& text,
                                                       const CPrinterState& state) {
    (void)station, (void)text, (void)state;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                          const std::uint8_t* bytes, long length,
                                                          CPrintProgress& progress) {
    (void)station, (void)state, (void)bytes, (void)length, (void)progress;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintNormal(long station, const CPrinterState& state,
                                                    const std::u16string& text, CPrintProgress& progress) {
    (void)station, (void)state, (void)text, (void)progress;
    return MakeResults(OPOS_E_ILLEGAL);
}

PrintResultsPtr CPOSPrinterBase::ExecutePrintTwoNormal(long stations, const std::u16string& data1,
                                                       const std::u16string& data2,
                                                       const CPrinterState& state) {
    (void)stations, (void)data1, (void)data2, (void)state;
    return MakeResults(OPOS_E_ILLEGAL);
}

// Only a rotate print collection is refused here; for other kinds null means there is no
// objection.
PrintResultsPtr CPOSPrinterBase::CheckCollection(int kind) {
    return kind == kOperationRotatePrint ? MakeResults(OPOS_E_ILLEGAL) : nullptr;
}

void CPOSPrinterBase::SendRotation(long rotation, bool on) {
    (void)rotation, (void)on;
}

// Null means that the model offers no transfer object, so callers must be ready for it.
std::unique_ptr<IOutputTransfer> CPOSPrinterBase::BeginTransfer() {
    return nullptr;
}

// Accepts any data for any station; real validation needs an override.
long CPOSPrinterBase::ValidateDataImpl(long station, const std::u16string& data) {
    (void)station, (void)data;
    return SetResult(OPOS_SUCCESS);
}

PrintResultsPtr CPOSPrinterBase::ExecuteDirectIO(long command, long* pData, std::u16string* pString) {
    (void)command, (void)pData, (void)pString;
    return nullptr;
}

// Second step of Claim, after ClaimLockStep. The base has no port to open, so it marks the printer
// claimed itself. Its code is returned without SetResult, which leaves ResultCode as the lock step
// set it.
long CPOSPrinterBase::ClaimDevice(long timeout) {
    (void)timeout;
    m_properties.SetClaimed(true);
    PreparePrinter(false);
    return OPOS_SUCCESS;
}

// Leaves Claimed alone, which Release relies on: it reads the flag again after this call.
void CPOSPrinterBase::ReleaseDevice() {}

// The reference is to a member, so it is valid only as long as this object. The transfer stop
// guards and SetPropertyNumber both go through this hook.
CPropertyCommandHook& CPOSPrinterBase::GetCommandHook() {
    return m_noCommandHook;
}

// ---- Life cycle -----------------------------------------------------------------------------------------

long CPOSPrinterBase::OpenService(const std::u16string& deviceClass, const std::u16string& deviceName,
                                  platform::IDispatch* dispatch) {
    (void)deviceClass;  // the device class is implied by this object
    // An open object keeps its entry values, binding and threads; a second open changes only the
    // result.
    if (m_properties.IsOpened()) {
        return SetResult(OPOS_E_ILLEGAL);
    }

    // Read before anything in the object changes, so an unknown device name leaves properties and
    // binding untouched.
    common::PrinterServiceEntry entry;
    if (!common::ReadPrinterEntryForService(deviceName, entry)) {
        return SetResult(OPOS_E_NOSERVICE);
    }
    PrinterEntryValues values;
    values.keyPath = entry.keyPath;
    values.portName = entry.Interface;
    values.priority = entry.Priority;
    values.paperSetting = entry.PaperPrinterWidth;
    values.baudRate = entry.BaudRate;
    values.model = entry.Model;
    values.portType = entry.PortType;
    values.flowControl = entry.FlowCtrl;
    m_properties.SetEntryValues(values);
    // Done before event delivery and the pipeline start, so neither is running while the
    // properties are reset.
    m_properties.Reset();

    // Pairs each event kind with the callback name at the matching position of kCallbackNames;
    // GetCallbackId later finds the id by the kind. A new row must keep both in step.
    static constexpr CControlBinding::Callback kCallbacks[] = {
        {kEventKindDirectIO, kCallbackNames[0]},
        {kEventKindError, kCallbackNames[1]},
        {kEventKindOutputComplete, kCallbackNames[2]},
        {kEventKindStatusUpdate, kCallbackNames[3]},
    };
    // Has to come before StartEvents, since the event side asks this object for the dispatch and
    // the callback ids held in the binding.
    if (!m_binding.Bind(dispatch, kCallbacks)) {
        return SetResult(OPOS_E_NOSERVICE);
    }
    if (!CControlBinding::StartEvents(m_eventInterface, this, CEventInterface::kWindowModePrinter,
                                      kThreadStopMs)) {
        return SetResult(OPOS_E_FAILURE);
    }
    // When the pipeline does not start, delivery is stopped right here: Opened is still false, so
    // a later Close would return early and leave it running.
    if (!m_pipeline.Start()) {
        m_eventInterface.StopDelivery(kThreadStopMs);
        return SetResult(OPOS_E_FAILURE);
    }

    m_properties.SetState(OPOS_S_IDLE);
    m_properties.SetCheckHealthText({});
    // Set after every step that can fail, so a failed open leaves the object not opened and
    // OpenService can be called again.
    m_properties.SetOpened(true);
    return SetResult(OPOS_SUCCESS);
}

long CPOSPrinterBase::Close() {
    // Closing an object that is not open succeeds without touching ResultCode.
    if (!m_properties.IsOpened()) {
        return OPOS_SUCCESS;
    }
    // A transfer in progress stops rather than keeping this call waiting for the command lock.
    CTransferStopGuard stop(GetCommandHook(), true);
    // Cleared before the release because a waiting ClaimLockStep polls IsOpened and gives up once
    // it is false.
    m_properties.SetOpened(false);
    if (m_properties.IsClaimed()) {
        Release();
    }
    // Delivery first: it releases a worker that waits for the answer to an ErrorEvent while the
    // application is in here and not pumping its messages.
    m_eventInterface.StopDelivery(kThreadStopMs);
    m_pipeline.Stop(kThreadStopMs);
    return SetResult(OPOS_SUCCESS);
}

// Takes the lock between service objects first, then the device. A printer already claimed by this
// object is answered without recording a result, while a closed object records its refusal.
long CPOSPrinterBase::Claim(long timeout) {
    if (m_properties.IsClaimed()) {
        return OPOS_E_ILLEGAL;
    }
    if (!m_properties.IsOpened()) {
        // A closed object must not take the claim lock (nothing would ever release it).
        return SetResult(OPOS_E_ILLEGAL);
    }
    ClaimLockStep(timeout);
    return ClaimDevice(timeout);
}

// The existence of the named mutex is the lock: ownership is not requested and nobody waits on it.
// Whoever creates the name holds the printer for as long as the handle stays open.
bool CPOSPrinterBase::TryTakeClaimLock() {
    platform::HANDLE lock = platform::CreateMutex(false, kClaimLockName);
    if (lock == nullptr) {
        return false;
    }
    // CreateMutex also returns a valid handle when the name exists, and only the last error tells
    // the cases apart, so it must be read before any other call. That handle has to be closed:
    // kept open, it would keep the name alive after the holder lets go, and every later try would
    // fail.
    if (platform::GetLastError() == static_cast<platform::DWORD>(platform::ERROR_ALREADY_EXISTS)) {
        // Another service object, in this or another process, holds the printer.
        platform::CloseHandle(lock);
        return false;
    }
    m_claimLock = lock;
    return true;
}

// Timeout -1 waits without a limit, 0 tries once, a positive value tries repeatedly and anything
// below -1 is refused. The outcome is not returned; it is left in ResultCode and Claimed.
void CPOSPrinterBase::ClaimLockStep(long timeout) {
    // Claimed and the success code are set only together with the lock, so every way of waiting
    // ends in the same state.
    auto take = [this]() {
        if (!TryTakeClaimLock()) {
            return false;
        }
        m_properties.SetClaimed(true);
        SetResult(OPOS_SUCCESS);
        return true;
    };
    if (timeout < -1) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    // The first check saves a sleep once the object is closed; the second keeps take() from
    // claiming for an object closed during the sleep.
    if (timeout == -1) {
        while (!take()) {
            if (!m_properties.IsOpened()) {
                return;
            }
            platform::Sleep(kClaimRetryForeverMs);
            if (!m_properties.IsOpened()) {
                return;
            }
        }
        return;
    }
    // One try at once plus one for each full 100 ms: Timeout 250 gives 3 tries, at about 0, 100
    // and 200 ms; Timeout 0 or 99 gives 1.
    const long tries = timeout / 100 + 1;
    for (long attempt = 1; attempt <= tries; ++attempt) {
        if (take()) {
            return;
        }
        // Nothing follows the last try, so sleeping after it would only delay the answer. A close
        // during the wait also ends here and is recorded as a timeout.
        if (attempt == tries || !m_properties.IsOpened()) {
            break;
        }
        platform::Sleep(kClaimRetryMs);
    }
    // Not taken within the time: left behind like the single try of Timeout 0; the port step decides Claimed.
    SetResult(OPOS_E_TIMEOUT);
}

// Closing the last handle removes the name, which lets another service object create it. The
// member is set to null so that a second call, for instance from the destructor after Release,
// does nothing.
void CPOSPrinterBase::ReleaseClaimLock() {
    if (m_claimLock != nullptr) {
        platform::ReleaseMutex(m_claimLock);
        platform::CloseHandle(m_claimLock);
        m_claimLock = nullptr;
    }
}

long CPOSPrinterBase::Release() {
    // A transfer in progress stops rather than keeping the release waiting for the command lock; it is
    // kept with its progress (nothing prints twice).
    CTransferStopGuard stop(GetCommandHook(), m_properties.IsClaimed());
    if (m_properties.IsClaimed()) {
        ReleaseDevice();
    }
    // Reads the flag again after ReleaseDevice, since an override may have changed it. It is also
    // the answer for a printer that was never claimed.
    if (!m_properties.IsClaimed()) {
        return SetResult(OPOS_E_NOTCLAIMED);
    }
    ReleaseClaimLock();
    m_properties.SetClaimed(false);
    // Releasing also disables, so the application has to enable the device again after its next
    // claim.
    m_properties.SetDeviceEnabled(false);
    return SetResult(OPOS_SUCCESS);
}

// The level picks one hook, and the code it returns is recorded here. An unknown level runs no
// hook but still replaces CheckHealthText.
long CPOSPrinterBase::CheckHealth(long level) {
    switch (level) {
        case OPOS_CH_INTERNAL:
            return SetResult(CheckHealthInternal());
        case OPOS_CH_EXTERNAL:
            return SetResult(CheckHealthExternal());
        case OPOS_CH_INTERACTIVE:
            return SetResult(CheckHealthInteractive());
        default:
            m_properties.SetCheckHealthText(u"Check health level nonexistent.");
            return SetResult(OPOS_E_ILLEGAL);
    }
}

// Records a failed state check, whereas DirectIO returns it without changing ResultCode.
long CPOSPrinterBase::ClearOutput() {
    const long state = m_properties.StateCheck();
    if (state != 0) {
        return SetResult(state);
    }
    return m_pipeline.ClearOutput();
}

long CPOSPrinterBase::DirectIO(long command, long* pData, std::u16string* pString) {
    const long state = m_properties.StateCheck();
    if (state != 0) {
        return state;
    }
    // The command runs at once and cannot wait behind output in progress, so a busy printer
    // refuses it.
    if (m_properties.IsBusy()) {
        return SetResult(OPOS_E_BUSY);
    }
    // Executed at once in both modes (never queued), so the by-reference arguments are only written during
    // the call.
    return Submit(std::make_unique<CDirectIOOperation>(command, pData, pString));
}

long CPOSPrinterBase::GetPropertyNumber(long index) {
    return m_properties.GetPropertyNumber(index);
}

void CPOSPrinterBase::SetPropertyNumber(long index, long value) {
    // Disabling stops a transfer in progress rather than waiting behind it for the command lock.
    const bool disabling = index == PIDX_DeviceEnabled && value == 0 && m_properties.IsDeviceEnabled() &&
                           !m_properties.IsPrinterNotReady();
    // Must exist before SetPropertyNumber, which may wait for the command lock, and it lasts until
    // this method returns. It is armed only when an enabled, ready device is being disabled; other
    // property changes leave a transfer alone.
    CTransferStopGuard stop(GetCommandHook(), disabling);
    m_properties.SetPropertyNumber(index, value, GetCommandHook(), &m_eventInterface);
    // The flag is read back instead of trusting the value passed in, because the change may have
    // been refused.
    if (index == PIDX_DeviceEnabled && m_properties.IsDeviceEnabled()) {
        // A queue kept while the device was disabled is picked up at once.
        m_pipeline.Wake();
    }
}

std::u16string CPOSPrinterBase::GetPropertyString(long index) {
    return m_properties.GetPropertyString(index);
}

void CPOSPrinterBase::SetPropertyString(long index, const std::u16string& value) {
    m_properties.SetPropertyString(index, value);
}

// Only the value 1 freezes delivery; any other value lets events flow, although the property is
// given the value as passed.
long CPOSPrinterBase::COFreezeEvents(long freeze) {
    m_properties.SetFreezeEvents(freeze);
    CControlBinding::Freeze(m_eventInterface, freeze == 1);
    return SetResult(OPOS_SUCCESS);
}

// ---- IEventOwner ----------------------------------------------------------------------------------------

platform::IDispatch* CPOSPrinterBase::GetControlDispatch() {
    return m_binding.Dispatch();
}

platform::DISPID CPOSPrinterBase::GetCallbackId(int eventKind) {
    return m_binding.CallbackId(eventKind);
}

void CPOSPrinterBase::OnErrorEventDelivering() {
    m_properties.SetState(OPOS_S_ERROR);
}

// ---- IOutputHost ------------------------------------------------------------------------------------------

std::unique_ptr<CPrinterState> CPOSPrinterBase::MakeSnapshot() const {
    // The caller owns the new state object.
    return std::make_unique<CPrinterState>(m_properties.Snapshot());
}

bool CPOSPrinterBase::IsAsyncMode() const {
    return m_properties.GetAsyncMode() != 0;
}

// Both flags are needed. Enabling the device can turn this true, which is why SetPropertyNumber
// wakes the pipeline then.
bool CPOSPrinterBase::CanOutput() const {
    return m_properties.IsClaimed() && m_properties.IsDeviceEnabled();
}

bool CPOSPrinterBase::HasStation(long station) const {
    return m_properties.IsValidStation(station);
}

long CPOSPrinterBase::CheckStation(long station) const {
    return m_properties.StationCheck(station);
}

void CPOSPrinterBase::SetOutputState(long state) {
    m_properties.SetState(state);
}

void CPOSPrinterBase::SetOutputId(long id) {
    m_properties.SetOutputID(id);
}

void CPOSPrinterBase::SetErrorProperties(long level, long station, const std::u16string& text) {
    m_properties.StoreNumber(PIDXPtr_ErrorLevel, level);
    // Clearing the level leaves the station and text of the last error in place.
    if (level == PTR_EL_NONE) return;
    m_properties.StoreNumber(PIDXPtr_ErrorStation, station);
    m_properties.SetText(PIDXPtr_ErrorString, text);
}

// Reads and clears in one step, so the application's request is reported once and must be set
// again for the next time.
bool CPOSPrinterBase::TakeFlagWhenIdle() {
    if (m_properties.GetFlagWhenIdle() == 0) return false;
    m_properties.StoreNumber(PIDXPtr_FlagWhenIdle, 0);
    return true;
}

// ---- Parser settings -------------------------------------------------------------------------------------

void CPOSPrinterBase::FillValidationSettings(CValidationSettings& settings) {
    // Points into the properties of this object, so the settings must not outlive it.
    settings.model = &m_properties.GetModel();
    settings.characterSet = static_cast<int>(m_properties.GetCharacterSet());
    settings.recLinesToPaperCut = static_cast<int>(m_properties.GetNumber(PIDXPtr_RecLinesToPaperCut));
    settings.stationFont = m_properties.GetStationFontState();
    settings.recLineChars = static_cast<int>(m_properties.GetRecLineChars());
    const char paperClass = m_properties.GetPaperClass();
    // A paper class that is not set comes as a null character and is replaced by ':', so the
    // settings always hold a usable character.
    settings.paperClass = paperClass != '\0' ? paperClass : ':';
    // Only offline, cover open and receipt empty are passed on; any other code of the station
    // check becomes 0, as if there were no receipt error.
    const long receipt = m_properties.StationCheck(PTR_S_RECEIPT);
    settings.receiptError =
        (receipt == OPOS_E_OFFLINE || receipt == OPOS_EPTR_COVER_OPEN || receipt == OPOS_EPTR_REC_EMPTY)
            ? receipt
            : 0;
    // A logo never set (or set empty) is no logo: ESC|tL and ESC|bL then insert nothing.
    std::u16string logo = m_properties.SavedLogo().GetTopLogo();
    // An empty logo leaves the field as the caller supplied it. The moved string is assigned anew
    // before it is read again for the bottom logo.
    if (!logo.empty()) settings.topLogo = std::move(logo);
    logo = m_properties.SavedLogo().GetBottomLogo();
    if (!logo.empty()) settings.bottomLogo = std::move(logo);
}

}  // namespace svc
