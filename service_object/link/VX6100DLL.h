// The printer link: the one gateway per process between the service objects and the printer, with its named
// locks, its status receivers and the status thread that polls the printer every 200 ms. A façade over its
// parts: the paced writer (PacedWriter.h), the status poller with its hand-off (StatusPoller.h,
// PollHandOff.h) and transfers (LinkTransfer.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"
#include "service_object/link/LinkTransfer.h"
#include "service_object/link/PrinterStatusThread.h"
#include "service_object/link/SerialPortPrinter.h"
#include "service_object/link/StatusBytes.h"
#include "service_object/link/StatusReceiver.h"

namespace svc {

class CLinkShared;

/// The command lock: held around every request and reply exchange with the printer.
inline constexpr char16_t kCommandLockName[] = u"OPOSCMDSET";
/// The client list lock: held around every change and walk of the status receivers.
inline constexpr char16_t kClientListLockName[] = u"OPOSCMDLOCKER";

/// Port types of a device entry.
inline constexpr int kPortTypeSerial = 0;
inline constexpr int kPortTypeParallel = 1;
inline constexpr int kPortTypeUsb = 2;
inline constexpr int kPortTypeEthernet = 3;

/// Default poll period of the status thread (SetStatusPollPeriod changes it), and the delay before the
/// printer's settings are sent again after it answers again (milliseconds).
inline constexpr platform::DWORD kStatusPollMs = 200;
inline constexpr platform::DWORD kResendDelayMs = 500;
/// Stop limit of the status thread.
inline constexpr platform::DWORD kStatusThreadStopMs = 5000;
/// The status request sent while no receiver is registered: the KT5500's (Model 0) 1D F8 31, framed for
/// code page 437.
inline constexpr std::array<std::uint8_t, 14> kDefaultStatusRequest = {
    0x1D, 0xF9, 0x20, 0x30, 0x1D, 0xF8, 0x31, 0x1D, 0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x33};

/// The printer link. One object per process (Instance()), shared by the printer service object and every
/// cash drawer service object, because the drawer is driven through the printer's port. It moves bytes and
/// status replies only: the receivers (IStatusReceiver, implemented by the service objects) turn replies into
/// properties and events and build every command byte it sends.
///
/// Locks, in their order: the command lock "OPOSCMDSET" and, taken together with it, the port lock
/// "OPOSPRNLOCKER" (inside the port), then the status section (in-process). Holding both for a whole request
/// makes every port call inside it nest instead of going through the lock files. The client list lock "OPOSCMDLOCKER" guards the receivers; the status
/// thread holds it (and only it) while it calls the receivers' OnStatus, so OnStatus must not register or
/// unregister receivers. The named locks are shared by every process of the session that loads the library;
/// the receivers and the port are per process.
///
/// Threads: every operation may be called from any thread (the Control Object's threads of the service
/// objects, the output worker). The status thread calls the receivers' OnStatus.
class CVX6100DLL : public CObject {
public:
    /// The process's link, made at first use and destroyed at exit (stopping the status thread and closing
    /// the port).
    static CVX6100DLL& Instance();

    /// A link of its own (tests); the service objects use Instance().
    CVX6100DLL();
    /// Gives up every use of the port: stops the status thread and closes the port.
    ~CVX6100DLL() override;
    CVX6100DLL(const CVX6100DLL&) = delete;
    CVX6100DLL& operator=(const CVX6100DLL&) = delete;

    // ---- Opening and closing ------------------------------------------------------------------------------
    /// Finds and opens the port of a device entry: port type 0 opens portName directly; 1 and 3 the ports
    /// of the virtual serial port driver; 2 the USB printer's ports, then the virtual driver's. A listed port
    /// equal to portName (letter case ignored) is the only one tried; otherwise the first listed port that
    /// opens is used. Each success adds one use (the open count); false changes nothing.
    bool OpenLink(std::u16string_view portName, int baudRate, int flowControl, int portType);
    /// Gives up one use; the last one stops the status thread and closes the port. Always true.
    bool CloseLink();

    // ---- Status receivers and polling ---------------------------------------------------------------------
    /// Adds a receiver (not owned); a receiver already listed is kept as it is.
    void RegisterReceiver(IStatusReceiver* receiver);
    /// Removes every entry of receiver; with none left the status thread is stopped. After the call the
    /// status thread no longer calls the receiver.
    void UnregisterReceiver(IStatusReceiver* receiver);
    /// The status thread's poll period in milliseconds (kStatusPollMs unless set; at least 1). Takes effect
    /// from the next poll.
    void SetStatusPollPeriod(platform::DWORD milliseconds);
    platform::DWORD GetStatusPollPeriod() const;
    /// Starts the status thread unless it runs.
    void StartStatusPolling();
    /// Stops the status thread (kStatusThreadStopMs).
    void StopStatusPolling();
    /// Waits for the next status delivery to a receiver: WAIT_OBJECT_0 or WAIT_TIMEOUT.
    platform::DWORD WaitStatusDelivered(platform::DWORD milliseconds);
    /// Forgets a status delivery that has not been waited for, so that the next WaitStatusDelivered waits
    /// for a delivery made from now on.
    void ResetStatusDelivered();

    // ---- Talking to the printer ---------------------------------------------------------------------------
    // SendData, SendText and ReadPrinter expect the caller to hold the command lock while the link is shared
    // (the status thread polls under it, and a write that reconnects replaces the port it uses).
    /// Writes the bytes (with the port's reconnects); true only when all were written. Nothing to write is
    /// a success. Long output goes out in pieces of about 100 ms of line time at the port's baud rate, and
    /// the status thread's poll is made between two pieces, so status stays live during a long job. A write
    /// that moves nothing for its bounded time (kWriteStallMs, after the port's reconnects) ends it.
    bool SendData(const void* bytes, int length);
    /// As SendData, and tells in sent how many of the bytes went out (also when the write failed part-way):
    /// after a partial write the rest is written as long as the port takes more.
    bool SendData(const void* bytes, int length, int& sent);
    /// Converts text to the primary receiver's code page (the receiver converts) and sends the bytes up to
    /// the first zero byte. False without a receiver, when the text cannot be converted or the write fails.
    bool SendText(std::u16string_view text);
    /// Reads up to count bytes within the port's read time-outs; the count read, -1 on failure.
    int ReadPrinter(void* buffer, int count);
    /// Reads up to count bytes, waiting at most milliseconds for the first one (0: only what is there); the
    /// count read, -1 on failure.
    int ReadPrinterWithin(void* buffer, int count, platform::DWORD milliseconds);

    // ---- Transfers (CLinkTransfer) ---------------------------------------------------------------------------
    /// Where the next byte sent goes in the open transfer; -1 without one. The caller holds the command lock.
    long long TransferPosition() const;

    // ---- Stopping transfers -------------------------------------------------------------------------------
    /// Asks every transfer to stop: from now until the matching EndStop, SendData writes no further piece
    /// (it answers false with the count that went out) and a failing write makes no further reconnect. Called
    /// before disabling, releasing or closing take the command lock, so that they never wait behind a long
    /// transfer. Calls nest.
    void RequestStop();
    void EndStop();
    /// A stop is requested.
    bool IsStopping() const;
    /// The command lock (with the port lock), without time limit; calls nest on one thread.
    void LockCommand();
    void UnlockCommand();
    /// Copies the last reply read from the printer (all zero after a failed exchange) under the command
    /// lock; answers 5.
    int GetStatusBytes(std::uint8_t* out);
    /// 16 when the drawer sensor bit (0x10 of the second reply byte) is set, else 1.
    int GetDrawerSignal();
    /// One status request and reply under the command lock; 1 and the 5 bytes in out (may be null) on a
    /// complete reply, 0 otherwise. Stale input is dropped before the request (a reply that came after its
    /// poll gave up is used instead); a reply longer than five bytes is a failed poll. The reply is waited
    /// for as long as the bytes estimated ahead of the request need, plus 300 ms.
    int PollStatus(std::uint8_t* out);

    // ---- Commands of the primary receiver -----------------------------------------------------------------
    /// The primary receiver (the first printer listed, else the last receiver); nullptr without one.
    IStatusReceiver* GetPrimaryReceiver() const;
    /// Sends the primary receiver's mode command; true when written (or when there is nothing to send).
    bool SendModeCommand();
    /// The bytes that restore the printer's settings after it answered again: the first printer receiver's
    /// character size and second font, then the primary receiver's settings command. The primary
    /// receiver's mode command is sent at once (as part of the restoring).
    std::vector<std::uint8_t> ResendPrinterState();

    // ---- State, for diagnostics and tests -----------------------------------------------------------------
    int GetOpenCount() const;
    bool IsPortOpen() const;
    bool IsPolling() const;
    std::size_t GetReceiverCount() const;
    /// Polls in a row that ended in the offline pattern.
    int GetOfflineCount() const;
    /// What the receivers were given last (a good reply or the offline pattern).
    StatusBytes GetLastStatus() const;
    /// The printer's port.
    CSerialPortPrinter& Port();

private:
    friend class CLinkTransfer;
    CLinkShared& GetShared() { return *m_shared; }

    std::shared_ptr<CLinkShared> m_shared;  // everything the status thread touches
    std::mutex m_openMutex;               // serializes OpenLink and CloseLink (the open count and the port)
    mutable std::mutex m_threadMutex;     // serializes starting and stopping the status thread
    CPrinterStatusThread m_statusThread;  // guarded by m_threadMutex
};

}  // namespace svc
