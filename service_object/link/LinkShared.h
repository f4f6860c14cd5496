// The part of the printer link that the status thread shares with the link object: the port, the named
// locks, the receivers and the link's parts (paced writer, status poller, open transfer).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "service_object/base/OPOSThread.h"
#include "service_object/link/LinkTransfer.h"
#include "service_object/link/PacedWriter.h"
#include "service_object/link/SerialPortPrinter.h"
#include "service_object/link/StatusPoller.h"
#include "service_object/link/StatusReceiver.h"

namespace svc {

/// Owned by the link and its status thread together (shared_ptr), so that the thread never outlives it.
///
/// Locks, in their order: the command lock "OPOSCMDSET" with the port lock inside it (LockCommand), then the
/// poller's status section. The client list lock "OPOSCMDLOCKER" and receiversMutex guard the receivers:
/// changes take both, the delivery loop walks them under the client list lock, the primary lookups under
/// receiversMutex. transfer is guarded by the command lock.
class CLinkShared : public IPollHost, public IPieceGap {
public:
    CLinkShared();
    ~CLinkShared() override;
    CLinkShared(const CLinkShared&) = delete;
    CLinkShared& operator=(const CLinkShared&) = delete;

    // ---- ICommandLock / IPollHost -----------------------------------------------------------------------
    /// Takes the command lock and, inside it, the port lock (within milliseconds); while both are held every
    /// port call nests in them instead of going through the lock files. Calls nest.
    bool LockCommand(platform::DWORD milliseconds) override;
    void UnlockCommand() override;
    /// Takes receiversMutex only.
    std::vector<std::uint8_t> StatusRequest() const override;
    bool StopsPrinting(const StatusBytes& status) const override;

    // ---- IPieceGap ----------------------------------------------------------------------------------------
    void ServePendingPoll() override { poller.ServePending(); }
    void WaitBetweenPieces(long long us) override { poller.WaitBetweenPieces(us, stopRequests); }
    bool PrinterHolds() const override { return poller.PrinterHolds(); }
    bool Stopping() const override { return stopRequests.load() > 0; }

    /// The primary receiver (first printer, else the last receiver); receiversMutex held.
    IStatusReceiver* PrimaryLocked() const;
    /// One status exchange under the command lock.
    int PollStatus(std::uint8_t* out);
    /// Writes the bytes (paced), or collects them into the open transfer. holdWhileBusy: see
    /// CPacedWriter::Write.
    bool SendData(const void* bytes, int length, int& sent, bool holdWhileBusy = true);
    bool SendData(const void* bytes, int length) {
        int sent = 0;
        return SendData(bytes, length, sent);
    }
    /// Writes a transfer's collected bytes (paced); all: the last part piece too. The command lock is held.
    void FlushTransfer(CLinkTransfer::State& state, bool all);
    bool SendModeCommand(bool holdWhileBusy = true);
    std::vector<std::uint8_t> ResendPrinterState();
    /// Calls every receiver's OnStatus with the last status and sets done after each.
    void Deliver(platform::HANDLE done);

    CSerialPortPrinter port;
    platform::HANDLE commandLock = nullptr;
    platform::HANDLE clientListLock = nullptr;
    std::atomic<int> openCount{0};
    std::atomic<int> offlineCount{0};
    std::atomic<platform::DWORD> pollPeriodMs{0};
    std::atomic<int> stopRequests{0};  ///< RequestStop calls not yet ended
    CPacedWriter writer{port, *this};
    CStatusPoller poller{*this, port, writer};
    CLinkTransfer::State* transfer = nullptr;  ///< the open transfer; guarded by the command lock

    mutable std::mutex receiversMutex;
    std::vector<IStatusReceiver*> receivers;
};

/// The status loop: a poll every poll period, the offline pattern after three failed polls in a row, the
/// printer's settings sent again kResendDelayMs after it answers again.
platform::DWORD RunStatusLoop(const std::shared_ptr<CLinkShared>& shared,
                              const std::shared_ptr<COPOSThread::Signals>& signals);

}  // namespace svc
