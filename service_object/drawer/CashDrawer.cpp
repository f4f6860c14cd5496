// The CashDrawer service object: a cash drawer driven through the drawer kick connector of a printer.
#include "service_object/drawer/CashDrawer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/config/ServiceEntry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/core/StatisticsDocument.h"
#include "service_object/events/OPOSEvent.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {
namespace {

/// The drawer's commands are built in dialect 0 with code page 437, whatever the printer's Model.
constexpr int kDrawerCodePage = 437;
/// Slice of the waits of WaitForDrawerClose, and its step before beeping starts (milliseconds).
constexpr long kWaitSliceMs = 50;
/// The pause before a second status poll of OpenDrawer (milliseconds).
constexpr platform::DWORD kPollRetryMs = 10;
/// The closing command of WaitForDrawerClose: drawer pin 1, 10 ms on.
constexpr int kFinalPulseOnMs = 10;
/// How long disabling waits for a running WaitForDrawerClose to send its closing pulse (milliseconds): its
/// sleeps are 50 ms slices, and a write through the link ends within its stall bound.
constexpr auto kWaitEndLimit = std::chrono::seconds(5);

}  // namespace

CCashDrawer::CCashDrawer() : CCashDrawer(CVX6100DLL::Instance()) {}

// Keeps only a reference, so the link must outlive the drawer. Nothing is opened here; the first
// use of the link is taken by Claim or by an enable without a claim.
CCashDrawer::CCashDrawer(CVX6100DLL& link) : m_link(link) {}

CCashDrawer::~CCashDrawer() {
    // Set before anything else, so that a Claim or WaitForDrawerClose loop still running sees it
    // at its next check and ends.
    m_beingReleased = true;
    if (m_properties.IsOpened()) {
        Close();
    }
    // Does nothing when Close has already given back both uses, because GiveBackLink acts only on
    // the uses still recorded as held.
    GiveBackLink(m_claimLinkHeld, m_enableLinkHeld);
    m_eventInterface.StopDelivery(kDestroyStopMs);
    // Comes after StopDelivery because the event interface has this object as its owner and
    // reaches the Control Object through m_binding.
    m_binding.Reset();
}

// ---- Life cycle
// ---------------------------------------------------------------------------------------------

long CCashDrawer::OpenService(const std::u16string& deviceClass, const std::u16string& deviceName,
                              platform::IDispatch* dispatch) {
    (void)deviceClass;  // the device class is implied by this object
    if (m_properties.IsOpened()) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    m_properties.Reset();

    common::DrawerServiceEntry entry;
    if (!common::ReadDrawerEntryForService(deviceName, entry)) {
        return SetResult(OPOS_E_NOSERVICE);
    }
    CCashDrawerProperties::EntryValues values;
    values.printer = entry.Printer;
    values.pulseOnTime = entry.PulseOnTime;
    values.pinOpen = entry.PinOpen;
    values.interfaceName = entry.Interface;
    values.baudRate = entry.BaudRate;
    values.model = entry.Model;
    values.portType = entry.PortType;
    values.flowCtrl = entry.FlowCtrl;
    // The link is later opened from this stored copy, not from the entry itself, so a changed
    // entry takes effect at the next OpenService.
    m_properties.SetEntryValues(values);

    static constexpr CControlBinding::Callback kCallbacks[] = {
        {kEventKindDirectIO, kDirectIOName},
        {kEventKindStatusUpdate, kStatusUpdateName},
    };
    // Bound before the events start, since GetControlDispatch and GetCallbackId answer from this
    // binding.
    if (!m_binding.Bind(dispatch, kCallbacks)) {
        return SetResult(OPOS_E_NOSERVICE);
    }
    if (!CControlBinding::StartEvents(m_eventInterface, this, CEventInterface::kWindowModeDrawer, kCloseStopMs)) {
        return SetResult(OPOS_E_FAILURE);
    }
    // Set only after the last step that can fail, so a failed OpenService leaves the device
    // closed.
    m_properties.SetOpened(true);
    m_properties.SetState(OPOS_S_IDLE);
    return SetResult(OPOS_SUCCESS);
}

// Undoes the life cycle in reverse: disable, release, stop events, mark closed. The opened flag
// must fall last, because Release refuses a closed device and the claim's use of the link would
// stay held.
long CCashDrawer::Close() {
    if (!m_properties.IsOpened()) {
        return SetResult(OPOS_E_CLOSED);
    }
    if (m_properties.IsDeviceEnabled()) {
        SetPropertyNumber(PIDX_DeviceEnabled, 0);
    }
    if (m_properties.IsClaimed()) {
        Release();
    }
    m_eventInterface.StopDelivery(kCloseStopMs);
    m_properties.SetOpened(false);
    return SetResult(OPOS_SUCCESS);
}

// Each true answer is one use of the link. The caller must record it in m_claimLinkHeld or
// m_enableLinkHeld, because GiveBackLink closes recorded uses only.
bool CCashDrawer::OpenEntryLink() {
    const CCashDrawerProperties::EntryValues values = m_properties.GetEntryValues();
    return m_link.OpenLink(values.interfaceName, static_cast<int>(values.baudRate),
                           static_cast<int>(values.flowCtrl), static_cast<int>(values.portType));
}

long CCashDrawer::Claim(long timeout) {
    if (!m_properties.IsOpened()) {
        return SetResult(OPOS_E_CLOSED);
    }
    // Refusing a second claim keeps the claim to a single use of the link, which one CloseLink can
    // balance.
    if (m_properties.IsClaimed() || timeout < -1) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    bool opened = false;
    if (timeout == -1) {
        // Tries until the link opens; the object going away or being closed is the way out.
        while (!(opened = OpenEntryLink())) {
            if (m_beingReleased || !m_properties.IsOpened()) {
                return OPOS_E_FAILURE;
            }
            platform::Sleep(kClaimForeverPauseMs);
        }
    } else if (timeout == 0) {
        opened = OpenEntryLink();
    } else {
        // The timeout becomes a number of attempts, not a measured time: 1000 allows up to 10 and
        // 250 allows 2. The loop itself does not pause between them.
        const long tries = timeout / 100;
        for (long attempt = 0; attempt < tries && !opened; ++attempt) {
            if (m_beingReleased) {
                return OPOS_E_FAILURE;
            }
            opened = OpenEntryLink();
        }
    }
    if (!opened) {
        m_properties.SetClaimed(false);
        return SetResult(OPOS_E_FAILURE);
    }
    // A use taken by an earlier enable without a claim is kept beside this one, so the drawer can
    // now hold two. Release gives back both.
    m_claimLinkHeld = true;
    m_properties.SetClaimed(true);
    RegisterForStatus();
    return SetResult(OPOS_SUCCESS);
}

long CCashDrawer::Release() {
    if (!m_properties.IsOpened()) {
        return SetResult(OPOS_E_CLOSED);
    }
    if (!m_properties.IsClaimed()) {
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (m_properties.IsDeviceEnabled()) {
        // Runs while the link is still open, so a WaitForDrawerClose on another thread can send
        // its closing pulse. The device still counts as claimed here, so the disable leaves the
        // link uses to the call below.
        SetPropertyNumber(PIDX_DeviceEnabled, 0);
    }
    // Disabled and unclaimed afterwards: every use of the link goes, an enable's use from before the claim
    // too.
    GiveBackLink(true, m_enableLinkHeld);
    m_properties.SetClaimed(false);
    return SetResult(OPOS_SUCCESS);
}

// Called once a link use has been taken and recorded. GiveBackLink is the counterpart that removes
// the receiver again.
void CCashDrawer::RegisterForStatus() {
    m_link.RegisterReceiver(&m_statusReceiver);
    m_link.StartStatusPolling();
}

// First cuts the request down to what is really held, so naming a use that is not held is
// harmless. After an enable followed by a claim, Release names both: the receiver is unregistered
// once and CloseLink runs twice.
void CCashDrawer::GiveBackLink(bool claimUse, bool enableUse) {
    claimUse = claimUse && m_claimLinkHeld;
    enableUse = enableUse && m_enableLinkHeld;
    if (!claimUse && !enableUse) {
        return;
    }
    // True when one use remains after this call. The receiver then stays registered, because the
    // remaining use still depends on the status reports.
    const bool keepsUse = (m_claimLinkHeld && !claimUse) || (m_enableLinkHeld && !enableUse);
    if (!keepsUse) {
        // Done before CloseLink, while this drawer still holds its use of the link.
        m_link.UnregisterReceiver(&m_statusReceiver);
    }
    if (claimUse) {
        // Cleared before the link is closed, so the same use cannot be given back a second time.
        m_claimLinkHeld = false;
        m_link.CloseLink();
    }
    if (enableUse) {
        m_enableLinkHeld = false;
        m_link.CloseLink();
    }
}

// Makes up to kEnableTries attempts with no pause of its own between them and stops at the first
// success. On false no use is recorded, so there is nothing to give back.
bool CCashDrawer::EnableUnclaimed() {
    for (int attempt = 0; attempt < kEnableTries; ++attempt) {
        if (OpenEntryLink()) {
            m_enableLinkHeld = true;
            RegisterForStatus();
            return true;
        }
    }
    return false;
}

// ---- Properties
// ---------------------------------------------------------------------------------------------

long CCashDrawer::GetPropertyNumber(long index) {
    if (!m_properties.IsOpened()) {
        return SetResult(OPOS_E_CLOSED);
    }
    // Answered ahead of the switch and without SetResult, so a program that polls DrawerOpened
    // does not overwrite the ResultCode of its last operation.
    if (index == PIDXCash_DrawerOpened) {
        return m_properties.GetDrawerOpened();
    }
    long value = 0;
    switch (index) {
        case PIDX_Claimed:
            value = m_properties.IsClaimed() ? 1 : 0;
            break;
        case PIDX_DeviceEnabled:
            value = m_properties.GetFlags() & CCommonProperties::kFlagDeviceEnabled;
            break;
        case PIDX_FreezeEvents:
            value = m_properties.GetFreezeEvents();
            break;
        case PIDX_ResultCode:
            value = m_properties.GetResultCode();
            break;
        case PIDX_ResultCodeExtended:
            value = m_properties.GetResultCodeExtended();
            break;
        case PIDX_ServiceObjectVersion:
            value = CCashDrawerProperties::kServiceObjectVersion;
            break;
        case PIDX_State:
            value = m_properties.GetState();
            break;
        case PIDX_PowerNotify:
            value = m_properties.GetPowerNotify();
            break;
        case PIDX_PowerState:
            value = m_properties.GetPowerState();
            break;
        case PIDX_CapPowerReporting:
            value = m_properties.GetCapPowerReporting();
            break;
        case PIDX_CapStatisticsReporting:
            value = m_properties.GetCapStatisticsReporting();
            break;
        case PIDX_CapUpdateStatistics:
            value = m_properties.GetCapUpdateStatistics();
            break;
        case PIDX_CapCompareFirmwareVersion:
            value = m_properties.GetCapCompareFirmwareVersion();
            break;
        case PIDX_CapUpdateFirmware:
            value = m_properties.GetCapUpdateFirmware();
            break;
        case PIDXCash_CapStatus:
            value = m_properties.GetCapStatus();
            break;
        case PIDXCash_CapStatusMultiDrawerDetect:
            value = m_properties.GetCapStatusMultiDrawerDetect();
            break;
        default:
            // The error code is also the returned value, so the caller needs ResultCode to tell it
            // from a property's value.
            return SetResult(OPOS_E_ILLEGAL);
    }
    // Recorded after the value was taken, so reading ResultCode answers the code of the operation
    // before this read.
    SetResult(OPOS_SUCCESS);
    return value;
}

// Reports its outcome through ResultCode only. Close and Release also disable the device through
// this method, so all the work of disabling belongs in its DeviceEnabled case.
void CCashDrawer::SetPropertyNumber(long index, long value) {
    switch (index) {
        case PIDX_DeviceEnabled: {
            // Zero and negative values disable; any positive value enables.
            const bool enable = value > 0;
            if (enable && !m_properties.IsOpened()) {
                // A closed drawer has no printer entry to open; it would hold the link with nobody to give
                // it back.
                SetResult(OPOS_E_CLOSED);
                return;
            }
            if (!enable) {
                // A WaitForDrawerClose on another thread sees the flag, ends its beeping and sends its closing
                // pulse; the link it writes through is given back only after that.
                m_properties.SetDeviceEnabled(false);
                AwaitWaitEnd();
                // While claimed, the link stays open after a disable and Release gives it back.
                // Without a claim, the enable's own use ends here.
                if (!m_properties.IsClaimed()) {
                    GiveBackLink(false, true);
                }
                break;
            }
            // Opens the link only if no claim, earlier enable or recorded use already covers it,
            // so repeated enables never take more than one use. If opening fails, the device stays
            // disabled.
            if (!m_properties.IsClaimed() && !m_properties.IsDeviceEnabled() && !m_enableLinkHeld &&
                !EnableUnclaimed()) {
                SetResult(OPOS_E_FAILURE);
                return;
            }
            m_properties.SetDeviceEnabled(enable);
            if (enable) {
                m_properties.SetPowerState(PWR_S_UNKNOWN);
            }
            break;
        }
        case PIDX_FreezeEvents:
            // Only the value 1 freezes the event window and any other value releases it, while the
            // property stores the value as given.
            m_eventInterface.SetFrozen(value == 1);
            m_properties.SetFreezeEvents(value);
            break;
        case PIDX_ResultCode:
        case PIDX_ResultCodeExtended:
            // The written value is dropped, and success is recorded after the switch.
            break;
        case PIDX_PowerNotify:
            // Power notification can be chosen only while the device is disabled, so it stays
            // fixed for as long as the device is enabled.
            if (m_properties.IsDeviceEnabled()) {
                SetResult(OPOS_E_ILLEGAL);
                return;
            }
            m_properties.SetPowerNotify(value);
            break;
        default:
            SetResult(OPOS_E_FAILURE);
            return;
    }
    SetResult(OPOS_SUCCESS);
}

std::u16string CCashDrawer::GetPropertyString(long index) {
    switch (index) {
        case PIDX_CheckHealthText:
        case PIDX_DeviceDescription:
        case PIDX_DeviceName:
        case PIDX_ServiceObjectDescription:
            SetResult(OPOS_SUCCESS);
            return m_properties.GetPropertyText(index);
        default:
            SetResult(OPOS_E_ILLEGAL);
            return u"[Error]";
    }
}

void CCashDrawer::SetPropertyString(long index, const std::u16string& value) {
    (void)index, (void)value;
    SetResult(OPOS_E_ILLEGAL);
}

// Refused whatever the arguments, like the three methods that follow. *result is not written, so
// the caller must go by the returned code.
long CCashDrawer::CompareFirmwareVersion(const std::u16string& firmwareFileName, long* result) {
    (void)firmwareFileName, (void)result;
    return SetResult(OPOS_E_ILLEGAL);
}

long CCashDrawer::ResetStatistics(const std::u16string& statisticsBuffer) {
    (void)statisticsBuffer;
    return SetResult(OPOS_E_ILLEGAL);
}

long CCashDrawer::UpdateStatistics(const std::u16string& statisticsBuffer) {
    (void)statisticsBuffer;
    return SetResult(OPOS_E_ILLEGAL);
}

long CCashDrawer::UpdateFirmware(const std::u16string& firmwareFileName) {
    (void)firmwareFileName;
    return SetResult(OPOS_E_ILLEGAL);
}

long CCashDrawer::COFreezeEvents(bool freeze) {
    CControlBinding::Freeze(m_eventInterface, freeze);
    return SetResult(OPOS_SUCCESS);
}

// ---- Drawer operations ------------------------------------------------------------------------------------

bool CCashDrawer::SendLocked(const std::vector<std::uint8_t>& bytes) {
    // The link is shared with the printer service object. Holding the command lock keeps another
    // sender that takes it from putting bytes in the middle of this command.
    m_link.LockCommand();
    const bool sent = m_link.SendData(bytes.data(), static_cast<int>(bytes.size()));
    m_link.UnlockCommand();
    return sent;
}

long CCashDrawer::OpenDrawer() {
    const long state = m_properties.DrawerStateCheck();
    if (state != 0) {
        return SetResult(state);
    }
    // Only a report after the kick counts for WaitForDrawerClose.
    m_properties.ForgetStatusTime();

    const CCashDrawerProperties::EntryValues values = m_properties.GetEntryValues();
    std::vector<std::uint8_t> command;
    // The pulse time is stored as text and only its low eight bits are used, which keeps it within
    // 0 to 255: "100" gives 100, "300" gives 44.
    CPrinterCommandSet(kDrawerCodePage).DrawerOpen(command, platform::TextToLong(values.pulseOnTime) & 0xFF);
    // The answer depends on the kick command alone; the polls below do not change it.
    const long result = SetResult(SendLocked(command) ? OPOS_SUCCESS : OPOS_E_FAILURE);

    // The time of the last report was dropped above, so a new report is requested at once for a
    // following WaitForDrawerClose. Any answer other than 1 leads to one more poll, whose outcome
    // is not checked.
    if (m_link.PollStatus(nullptr) != 1) {
        platform::Sleep(kPollRetryMs);
        m_link.PollStatus(nullptr);
    }
    // Set without reading the sensor, so that a WaitForDrawerClose called next finds the drawer
    // open.
    m_properties.SetDrawerOpened(1);
    return result;
}

// With the default limit of 10 seconds, an age of 9499 ms rounds to 9 and is fresh, while 9500 ms
// rounds to 10 and is not. The plain comparison with limitMs comes first because adding 500 to an
// age near the 64-bit maximum would wrap to a small, fresh-looking number.
bool CCashDrawer::IsStatusFresh() const {
    const std::uint64_t age = m_properties.StatusAgeMs();
    const std::uint64_t limitMs = static_cast<std::uint64_t>(m_timing.freshSeconds) * 1000;
    // Seconds rounded to the nearest whole second must stay below the limit.
    return age < limitMs && (age + 500) / 1000 < static_cast<std::uint64_t>(m_timing.freshSeconds);
}

// The being-released flag is tested before the device state, so destruction ends a wait with
// OPOS_E_FAILURE whatever the properties say.
long CCashDrawer::WaitExitCode() const {
    if (m_beingReleased) {
        return OPOS_E_FAILURE;
    }
    return m_properties.DrawerStateCheck();
}

// A sleep of 120 ms runs as 50, 50 and 20, with a check after each slice, so an ending wait is
// noticed within about one slice. Zero or a negative time returns true at once, without a check.
bool CCashDrawer::SleepChecked(long milliseconds) const {
    long left = std::max(milliseconds, 0L);
    while (left > 0) {
        const long slice = std::min(left, kWaitSliceMs);
        platform::Sleep(static_cast<platform::DWORD>(slice));
        left -= slice;
        if (WaitExitCode() != 0) {
            return false;
        }
    }
    return true;
}

// Works in three steps: wait for a fresh status report, beep until the drawer closes or the wait
// must end, then send the closing pulse. The first step can return early without that pulse, since
// no beep has been sent yet.
long CCashDrawer::WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration,
                                     long beepDelay) {
    (void)beepFrequency;  // the printer's buzzer has one tone
    const long state = m_properties.DrawerStateCheck();
    if (state != 0) {
        return SetResult(state);
    }

    // Tested before the first sleep, so a recent report costs no delay. Otherwise the default
    // timing allows 100 rounds of 50 ms, about 5 seconds, for one to arrive.
    bool fresh = IsStatusFresh();
    for (int round = 0; round < m_timing.waitRounds && !fresh; ++round) {
        platform::Sleep(m_timing.roundMs);
        if (const long exit = WaitExitCode(); exit != 0) {
            return SetResult(exit);
        }
        fresh = IsStatusFresh();
    }
    if (!fresh) {
        return SetResult(OPOS_E_FAILURE);
    }

    const CPrinterCommandSet commands(kDrawerCodePage);
    std::vector<std::uint8_t> beep;
    // Built once here; the beep loop sends the same bytes each time.
    commands.DrawerPulse(beep, true, static_cast<int>(beepDuration), static_cast<int>(beepDelay));

    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        // From here a disable on another thread waits for the closing pulse. The lock covers only
        // this assignment; held through the beep loop, it would block AwaitWaitEnd on the mutex
        // itself, beyond the reach of its time limit.
        m_waitingThread = std::this_thread::get_id();
    }
    const long result = BeepUntilClosed(beepTimeout, beep, beepDelay);
    // Every way out of the beep loop ends with the closing pulse: the drawer closed, the wait was ended by
    // disabling, Release or Close, or the printer stopped reporting.
    std::vector<std::uint8_t> last;
    commands.DrawerPulse(last, false, kFinalPulseOnMs, static_cast<int>(beepDelay));
    // The outcome of this write is ignored, so the result stays the one from the beep loop.
    SendLocked(last);
    {
        std::lock_guard<std::mutex> guard(m_waitMutex);
        // The empty id means that no wait is running. It is restored only after the closing pulse
        // was sent, because a waiting disable may give back the link as soon as it sees it.
        m_waitingThread = std::thread::id();
    }
    m_waitEnded.notify_all();
    return SetResult(result);
}

// Counts the time it has slept instead of reading a clock. With beepTimeout 100 it sleeps at 0, 50
// and 100, so the first beep goes out at 150 and later ones follow every beepDelay. A negative
// beepTimeout beeps straight away. DrawerOpened, which ends the loop, is changed by status reports
// arriving on another thread.
long CCashDrawer::BeepUntilClosed(long beepTimeout, const std::vector<std::uint8_t>& beep, long beepDelay) {
    long elapsed = 0;
    while (m_properties.GetDrawerOpened() == 1) {
        if (const long exit = WaitExitCode(); exit != 0) {
            return exit;
        }
        if (!IsStatusFresh()) {
            // The printer stopped reporting: the drawer's state is no longer known.
            return OPOS_E_FAILURE;
        }
        if (elapsed <= beepTimeout) {
            // An interrupted sleep goes back to the loop head, which picks the result: success if
            // the drawer has closed meanwhile, otherwise the code of WaitExitCode.
            if (!SleepChecked(kWaitSliceMs)) {
                continue;
            }
            elapsed += kWaitSliceMs;
            continue;
        }
        SendLocked(beep);
        // Checked again after the write, so a drawer that closed in the meantime ends the wait
        // without another pause.
        if (m_properties.GetDrawerOpened() != 1) {
            break;
        }
        // A delay of 0 or less would flood the printer with beeps; one slice is the shortest pause.
        const long pause = beepDelay > 0 ? beepDelay : kWaitSliceMs;
        if (!SleepChecked(pause)) {
            continue;
        }
        elapsed += pause;
    }
    return OPOS_SUCCESS;
}

void CCashDrawer::AwaitWaitEnd() {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The waiting thread cannot send its closing pulse while it is blocked here, so it would only
    // sit out the whole time limit.
    if (m_waitingThread == std::this_thread::get_id()) {
        return;
    }
    // Returns at once when no wait is running. The lock is released while waiting, which lets
    // WaitForDrawerClose clear the id. After kWaitEndLimit the caller carries on regardless.
    m_waitEnded.wait_for(lock, kWaitEndLimit, [this] { return m_waitingThread == std::thread::id(); });
}

long CCashDrawer::CheckHealth(long level) {
    const long state = m_properties.DrawerStateCheck();
    if (state != 0) {
        return SetResult(state);
    }
    std::u16string text;
    // Only the internal check replaces this code; the other levels keep it and differ in their
    // text.
    long result = OPOS_E_ILLEGAL;
    switch (level) {
        case OPOS_CH_INTERNAL: {
            // Judges the signal obtained from the link, not DrawerOpened, which OpenDrawer sets by
            // itself. PinOpen decides which signal level counts as open.
            const bool open =
                CCashDrawerProperties::IsOpenLevel(m_link.GetDrawerSignal(), m_properties.GetPinOpen());
            text = std::u16string(u"Internal Heath Check: ") + (open ? u"OPEN DRAWER" : u"CLOSE DRAWER");
            result = OPOS_SUCCESS;
            break;
        }
        case OPOS_CH_EXTERNAL:
            text = u"External Heath Check: check health level not supported.";
            break;
        case OPOS_CH_INTERACTIVE:
            text = u"Interactive Heath Check: check health level not supported.";
            break;
        default:
            text = u"Check health level nonexistent.";
            break;
    }
    // Stored for refused levels too, so CheckHealthText explains the OPOS_E_ILLEGAL answer.
    m_properties.SetCheckHealthText(std::move(text));
    return SetResult(result);
}

long CCashDrawer::DirectIO(long command, long* pData, std::u16string* pString) {
    (void)pData;
    const long state = m_properties.StateCheck();
    if (state != 0) {
        return SetResult(state);
    }
    // Command 0 sends the caller's text to the printer, command 1 is accepted without doing
    // anything, and any other number is refused.
    switch (command) {
        case 0: {
            if (pString == nullptr || pString->empty()) {
                return SetResult(OPOS_SUCCESS);  // nothing to send
            }
            // Takes the same command lock as SendLocked, which handles only byte vectors and so
            // cannot be used for text.
            m_link.LockCommand();
            const bool sent = m_link.SendText(*pString);
            m_link.UnlockCommand();
            return SetResult(sent ? OPOS_SUCCESS : OPOS_E_FAILURE);
        }
        case 1:
            return SetResult(OPOS_SUCCESS);
        default:
            return SetResult(OPOS_E_ILLEGAL);
    }
}

long CCashDrawer::RetrieveStatistics(std::u16string* statistics) {
    const long state = m_properties.StateCheck();
    if (state != 0) {
        return SetResult(state);
    }
    // Zeroed first, so any byte the link does not fill reads as 0. A version byte of 0x12 is
    // reported as revision 1.2, and 0 as 0.0.
    std::uint8_t status[kStatusLength] = {};
    m_link.GetStatusBytes(status);
    if (statistics != nullptr) {
        // The fifth status byte is the version byte.
        *statistics = BuildStatisticsDocument({u"CashDrawer", u"Corvelle Cash Drawer", status[4], u"RJ-12"});
    }
    return SetResult(OPOS_SUCCESS);
}

// ---- IEventOwner ------------------------------------------------------------------------------------------

platform::IDispatch* CCashDrawer::GetControlDispatch() {
    // Stays valid after Close, because only the destructor resets the binding.
    return m_binding.Dispatch();
}

platform::DISPID CCashDrawer::GetCallbackId(int eventKind) {
    return m_binding.CallbackId(eventKind);
}

}  // namespace svc
