// The part of the printer link that the status thread shares with the link object: locks, receivers,
// sending and the status loop.
#include "service_object/link/LinkShared.h"

#include <algorithm>

#include "platform/Log.h"
#include "service_object/link/VX6100DLL.h"

namespace svc {

// Carries bytes to the printer and brings its status back to the receivers. SendData works under
// the command lock and either writes through the paced writer or adds to the open transfer, which
// FlushTransfer drains. RunStatusLoop polls, stores the reply or the offline pattern as the last
// status, and has Deliver hand it on. The primary receiver supplies the printer-specific bytes,
// and receiversMutex is released before they are sent.
CLinkShared::CLinkShared() {
    pollPeriodMs.store(kStatusPollMs);
    port.SetStopFlag(&stopRequests);
    commandLock = platform::CreateMutex(false, kCommandLockName);
    if (commandLock != nullptr) platform::ReleaseMutex(commandLock);  // not owned: fails harmlessly
    clientListLock = platform::CreateMutex(false, kClientListLockName);
    if (clientListLock != nullptr) platform::ReleaseMutex(clientListLock);
    if (commandLock == nullptr || clientListLock == nullptr) {
        platform::LogMessage("printer link: a named lock could not be created");
    }
}

CLinkShared::~CLinkShared() {
    if (commandLock != nullptr) platform::CloseHandle(commandLock);
    if (clientListLock != nullptr) platform::CloseHandle(clientListLock);
}

// The limit covers only the wait for the command lock. An abandoned lock counts as taken, because
// the wait passes ownership on even when the earlier holder ended without releasing it.
bool CLinkShared::LockCommand(platform::DWORD milliseconds) {
    const platform::DWORD result = platform::WaitForSingleObject(commandLock, milliseconds);
    if (result != platform::WAIT_OBJECT_0 && result != platform::WAIT_ABANDONED_0) return false;
    port.LockPort();  // every port lock user holds the command lock first: this never waits long
    return true;
}

void CLinkShared::UnlockCommand() {
    // The port lock goes first, so that the next holder of the command lock does not have to wait
    // for it.
    port.UnlockPort();
    platform::ReleaseMutex(commandLock);
}

IStatusReceiver* CLinkShared::PrimaryLocked() const {
    for (IStatusReceiver* r : receivers) {
        if (r->IsPrinterReceiver()) return r;
    }
    return receivers.empty() ? nullptr : receivers.back();
}

// The receiver builds its request while receiversMutex is held, so it must not call back into
// anything that takes this non-recursive mutex.
std::vector<std::uint8_t> CLinkShared::StatusRequest() const {
    std::lock_guard guard(receiversMutex);
    const IStatusReceiver* primary = PrimaryLocked();
    if (primary == nullptr) return {kDefaultStatusRequest.begin(), kDefaultStatusRequest.end()};
    std::vector<std::uint8_t> request;
    primary->BuildStatusRequest(request);
    return request;
}

bool CLinkShared::StopsPrinting(const StatusBytes& status) const {
    std::lock_guard guard(receiversMutex);
    const IStatusReceiver* primary = PrimaryLocked();
    return primary != nullptr && primary->StopsPrinting(status.data(), kStatusLength);
}

int CLinkShared::PollStatus(std::uint8_t* out) {
    CCommandHold command(*this);
    return poller.PollLocked(out);
}

bool CLinkShared::SendData(const void* bytes, int length, int& sent, bool holdWhileBusy) {
    sent = 0;
    // Tested before the pointer, so the possibly null data() of an empty vector counts as success.
    if (length == 0) return true;
    if (length < 0 || bytes == nullptr) return false;
    CCommandHold command(*this);
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    CLinkTransfer::State* open = transfer;
    if (open == nullptr) return writer.Write(data, length, sent, holdWhileBusy, false);

    if (open->failed) return false;
    const long long start = open->position;
    open->bytes.insert(open->bytes.end(), data, data + length);
    open->position += length;
    // Small sends can go on for long without a write, so a waiting status poll is served here as
    // well.
    ServePendingPoll();
    // At 9600 baud a byte counts 1041 us: 96 collected bytes (99936 us) stay, 97 (100977 us) are
    // flushed.
    if (static_cast<long long>(open->bytes.size()) * writer.CharUs() >= CPacedWriter::kPieceUs) {
        FlushTransfer(*open, false);
    }
    if (open->failed) {
        // Older bytes leave first, so only those past start belong to this call: with start 500
        // and length 100, 540 written gives 40, and 480 written gives 0.
        sent = static_cast<int>(std::clamp<long long>(open->written - start, 0, length));
        return false;
    }
    sent = length;
    return true;
}

void CLinkShared::FlushTransfer(CLinkTransfer::State& state, bool all) {
    int out = 0;
    const bool ok = writer.Write(state.bytes.data(), static_cast<int>(state.bytes.size()), out, true,
                                 state.written > 0, !all);
    // Written bytes are dropped even after a failure, so the buffer holds exactly those not yet
    // out. A tail kept back is no failure, since Write answers true for it.
    state.written += out;
    state.bytes.erase(state.bytes.begin(), state.bytes.begin() + out);
    if (!ok) state.failed = true;
}

bool CLinkShared::SendModeCommand(bool holdWhileBusy) {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard guard(receiversMutex);
        if (IStatusReceiver* primary = PrimaryLocked()) primary->BuildModeCommand(bytes);
    }
    int sent = 0;
    return SendData(bytes.data(), static_cast<int>(bytes.size()), sent, holdWhileBusy);
}

// Sends the mode command itself but only returns the font and init bytes, which the caller must
// write. Without a printer receiver the result is empty.
std::vector<std::uint8_t> CLinkShared::ResendPrinterState() {
    SendModeCommand(false);

    std::vector<std::uint8_t> bytes;
    platform::MutexGuard list(clientListLock);
    std::lock_guard guard(receiversMutex);
    IStatusReceiver* printer = nullptr;
    for (IStatusReceiver* r : receivers) {
        if (r->IsPrinterReceiver()) {
            printer = r;
            break;
        }
    }
    if (printer == nullptr) return bytes;
    printer->BuildFontRestore(bytes);
    PrimaryLocked()->BuildInitSequence(bytes);
    return bytes;
}

// Every receiver gets the same copy of the status. receiversMutex is not held here, so OnStatus
// may use calls that take it. With no receivers, done is not set.
void CLinkShared::Deliver(platform::HANDLE done) {
    const StatusBytes status = poller.LastStatus();
    platform::MutexGuard list(clientListLock);
    for (IStatusReceiver* r : receivers) {
        r->OnStatus(status.data(), kStatusLength);
        platform::SetEvent(done);
    }
}

platform::DWORD RunStatusLoop(const std::shared_ptr<CLinkShared>& shared,
                              const std::shared_ptr<COPOSThread::Signals>& signals) {
    const platform::HANDLE waits[2] = {signals->wake, signals->stop};
    auto wait = [&] { platform::WaitForMultipleObjects(2, waits, false, shared->pollPeriodMs.load()); };

    // The first three failures only lead to another try; the fourth in a row reports offline. The
    // count then stays at 0, so each further failure is reported at once, until a reply restores
    // it.
    int retries = 3;
    wait();
    while (!signals->StopRequested()) {
        // Restarting at 1 avoids overflow and still reads as offline.
        if (shared->offlineCount.load() > 9999999) shared->offlineCount.store(1);
        StatusBytes reply{};
        const int r = shared->poller.PollFromStatusThread(reply.data());
        if (r == 0) {
            if (retries > 0) {
                --retries;
                platform::Sleep(10);
                wait();
                continue;
            }
            shared->offlineCount.fetch_add(1);
            shared->poller.SetLastStatus(kOfflineStatus);
        } else {
            retries = 3;
            shared->poller.SetLastStatus(reply);
            if (shared->offlineCount.load() > 0) {
                // The printer answers again (it may have been switched off): give it its settings back.
                if (platform::WaitForSingleObject(signals->stop, kResendDelayMs) == platform::WAIT_OBJECT_0 ||
                    signals->StopRequested()) {
                    break;
                }
                // Under the command lock, so that the settings never land inside another request's bytes.
                CCommandHold command(*shared);
                const std::vector<std::uint8_t> bytes = shared->ResendPrinterState();
                if (!bytes.empty()) shared->port.WriteData(bytes.data(), static_cast<int>(bytes.size()));
            }
            // Cleared only after the settings were sent, since a nonzero count is what triggers
            // the resend.
            shared->offlineCount.store(0);
        }
        shared->Deliver(signals->done);
        wait();
    }
    return 0;
}

}  // namespace svc
