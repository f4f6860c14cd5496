// The CashDrawer service object: a cash drawer driven through the drawer kick connector of a printer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Com.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"
#include "service_object/core/LinkStatusReceiver.h"
#include "service_object/drawer/CashDrawerProperties.h"
#include "service_object/events/ControlBinding.h"
#include "service_object/events/EventInterface.h"
#include "service_object/events/EventOwner.h"

namespace svc {

class CVX6100DLL;

/// The CashDrawer service object. It has no port of its own: it opens the process's printer link with the
/// port settings of the printer entry that its drawer entry names, opens the drawer with a printer command
/// and follows the drawer sensor through the printer's status reports. The device is sharable: it can be
/// enabled without a claim, which opens the link as a claim does.
///
/// Every operation answers an OPOS result code and records it (ResultCode, ResultCodeExtended 0); no
/// exception leaves it. All operations run on the Control Object's thread; the event window is bound to the
/// thread that called OpenService. Status reports arrive on the link's status thread (into the properties).
///
/// Link uses: the drawer holds at most one use of the link for its claim and one for an enable without a
/// claim, and gives back exactly the uses it holds (Release, disable, Close, destruction), so it never closes
/// a use of the printer service object that shares the link.
class CCashDrawer : public CObject, public IEventOwner {
public:
    static constexpr const char16_t* kDrawerKeyPrefix = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\";
    /// The Control Object callbacks looked up at OpenService.
    static constexpr const char16_t* kDirectIOName = u"SODirectIO";
    static constexpr const char16_t* kStatusUpdateName = u"SOStatusUpdate";
    /// Stop limit of the event thread at Close and at destruction.
    static constexpr platform::DWORD kCloseStopMs = 1000;
    static constexpr platform::DWORD kDestroyStopMs = 5000;
    /// Attempts to open the link when an unclaimed drawer is enabled.
    static constexpr int kEnableTries = 5;
    /// Pause between attempts of Claim(-1), which tries until the link opens (milliseconds).
    static constexpr platform::DWORD kClaimForeverPauseMs = 10;

    /// How WaitForDrawerClose judges the status reports. A report is fresh while its age, rounded to whole
    /// seconds, is below freshSeconds; before beeping, the wait polls freshness waitRounds times, roundMs
    /// apart. Tests shorten them.
    struct StatusTiming {
        int freshSeconds = 10;
        int waitRounds = 100;
        platform::DWORD roundMs = 50;
    };

    /// A drawer on the process's printer link.
    CCashDrawer();
    /// A drawer on the given link (tests use a link of their own).
    explicit CCashDrawer(CVX6100DLL& link);
    /// Closes the device as Close does, gives back any link use still held, sets the being-released flag,
    /// stops the event thread (5000 ms) and releases the Control Object's dispatch.
    ~CCashDrawer() override;
    CCashDrawer(const CCashDrawer&) = delete;
    CCashDrawer& operator=(const CCashDrawer&) = delete;

    long OpenService(const std::u16string& deviceClass, const std::u16string& deviceName,
                     platform::IDispatch* dispatch);
    long Close();
    long Claim(long timeout);
    long Release();
    long CheckHealth(long level);
    /// pData and pString are the caller's by-reference arguments (either may be null).
    long DirectIO(long command, long* pData, std::u16string* pString);
    /// Freezes the event window when freeze is true, releases it otherwise. FreezeEvents is not changed.
    long COFreezeEvents(bool freeze);
    /// Replaces *statistics (when not null) with the statistics document.
    long RetrieveStatistics(std::u16string* statistics);
    long GetPropertyNumber(long index);
    void SetPropertyNumber(long index, long value);
    std::u16string GetPropertyString(long index);
    /// Always OPOS_E_ILLEGAL.
    void SetPropertyString(long index, const std::u16string& value);
    long CompareFirmwareVersion(const std::u16string& firmwareFileName, long* result);
    long ResetStatistics(const std::u16string& statisticsBuffer);
    long UpdateStatistics(const std::u16string& statisticsBuffer);
    long UpdateFirmware(const std::u16string& firmwareFileName);
    /// Kicks the drawer open; DrawerOpened reads 1 afterwards. Outcome in ResultCode (also answered).
    long OpenDrawer();
    /// Waits until the drawer is closed, beeping after beepTimeout ms every beepDelay ms. Ends with 111 when
    /// no status report is fresh (before beeping, or later when the reports stop), and early when the
    /// object is closed, disabled or being released. Outcome in ResultCode (also answered).
    long WaitForDrawerClose(long beepTimeout, long beepFrequency, long beepDuration, long beepDelay);

    /// Set when the last reference is released; the claim and wait loops stop on it.
    void SetBeingReleased() { m_beingReleased = true; }
    bool IsBeingReleased() const { return m_beingReleased.load(); }

    // ---- IEventOwner (event window mode 1) ----------------------------------------------------------------
    platform::IDispatch* GetControlDispatch() override;
    /// Kind 2 "SODirectIO" and kind 5 "SOStatusUpdate"; DISPID_UNKNOWN for the others.
    platform::DISPID GetCallbackId(int eventKind) override;
    void OnErrorEventDelivering() override {}

    CCashDrawerProperties& GetProperties() { return m_properties; }
    CEventInterface& GetEventInterface() { return m_eventInterface; }
    CVX6100DLL& GetLink() { return m_link; }
    void SetStatusTiming(const StatusTiming& timing) { m_timing = timing; }
    /// Link uses this drawer holds (0 to 2).
    int GetLinkUses() const { return (m_claimLinkHeld ? 1 : 0) + (m_enableLinkHeld ? 1 : 0); }

protected:
    /// One attempt to open the printer link with the printer entry's port settings.
    virtual bool OpenEntryLink();

private:
    long SetResult(long code) { return m_properties.SetResult(code, 0); }
    bool IsStatusFresh() const;
    /// The wait of WaitForDrawerClose must end: released, closed or disabled; answers the code to set, or 0.
    long WaitExitCode() const;
    /// Sleeps milliseconds in short slices; false when the wait must end early (WaitExitCode).
    bool SleepChecked(long milliseconds) const;
    /// Writes bytes under the link's command lock.
    bool SendLocked(const std::vector<std::uint8_t>& bytes);
    /// The beep loop of WaitForDrawerClose; answers the code to set (0 once the drawer closed).
    long BeepUntilClosed(long beepTimeout, const std::vector<std::uint8_t>& beep, long beepDelay);
    /// Waits until a WaitForDrawerClose running on another thread has sent its closing pulse, so that the
    /// link it writes through stays open until then; bounded, and never waits for the calling thread.
    void AwaitWaitEnd();
    void RegisterForStatus();
    /// Unregisters from the link when no use is left registered, and gives back the use(s) named.
    void GiveBackLink(bool claimUse, bool enableUse);
    bool EnableUnclaimed();

    CVX6100DLL& m_link;
    CCashDrawerProperties m_properties;
    std::atomic<bool> m_beingReleased{false};
    CControlBinding m_binding;  ///< the Control Object and its two callbacks, kept until destruction
    CEventInterface m_eventInterface;
    /// The properties as the link's status receiver (events go to the event interface).
    CLinkStatusReceiver m_statusReceiver{m_properties, &m_eventInterface};
    StatusTiming m_timing;
    /// Guards m_waitingThread: set while WaitForDrawerClose is in its beep loop (the caller's thread), read by
    /// disabling, Release and Close (any thread), which wait on m_waitEnded for the closing pulse.
    std::mutex m_waitMutex;
    std::condition_variable m_waitEnded;
    std::thread::id m_waitingThread;
    // Control Object's thread only.
    bool m_claimLinkHeld = false;
    bool m_enableLinkHeld = false;
};

}  // namespace svc
