// The printer link: port selection, the open count, the status receivers, the status loop and the
// exchanges with the printer.
#include "service_object/link/VX6100DLL.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>

#include "common/ports/PortLists.h"
#include "platform/Log.h"

namespace svc {

namespace {

std::u16string UpperAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

/// Holds a named mutex for a scope; an abandoned mutex counts as taken.
using NamedLockGuard = platform::MutexGuard;

using SteadyClock = std::chrono::steady_clock;

long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

/// Line time kept in flight ahead of a status request: long output goes out in pieces that fill the line up
/// to this much line time, the next piece as soon as less than kRefillUs is still estimated on the line
/// (early enough that a late wake-up on a busy machine leaves no gap on the wire).
constexpr long long kPieceUs = 100'000;
constexpr long long kRefillUs = 30'000;
/// How long a transfer waits while the printer takes no data (its status says so, its handshake line holds,
/// or it stopped answering status requests) before it ends with what went out.
constexpr long long kHoldLimitUs = 2'000'000;
/// How long a status reply may take once the bytes ahead of its request have reached the printer.
constexpr long long kReplyWindowMs = 300;
/// How long the status thread waits for a busy sender to take its poll before it counts the poll as failed
/// (a sender stuck in a write takes none).
constexpr auto kServeWait = std::chrono::milliseconds(150);
/// The same once a sender failed to take a poll and has not taken one since (it is still stuck).
constexpr auto kStuckServeWait = std::chrono::milliseconds(20);
/// How long an unanswered status request counts as still on its way while a transfer is held for the
/// printer: the polls in that time fail at once instead of queueing more requests behind output the printer
/// stopped taking. After it a poll asks again (the printer may have lost the request).
constexpr long long kRequestLifeUs = 1'000'000;
/// How long the status thread waits for a poll that a sender took (its request waits behind at most one
/// piece, its reply window is kReplyWindowMs).
constexpr auto kServedWait = std::chrono::milliseconds(2000);

}  // namespace

/// The part of the link that the status thread shares with the link object.
/// What a transfer collected and wrote. Touched by the thread of the transfer, under the command lock.
struct CLinkTransfer::State {
    std::vector<std::uint8_t> bytes;  // collected, not yet written
    long long position = 0;           // bytes collected in all
    long long written = 0;            // of those, written
    bool failed = false;
};

struct CVX6100DLL::Shared {
    using Gather = CLinkTransfer::State;

    Shared();
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    /// Takes the command lock and, inside it, the port lock (within milliseconds); while both are held every
    /// port call nests in them instead of going through the lock files. Calls nest.
    bool LockCommand(platform::DWORD milliseconds = platform::INFINITE);
    void UnlockCommand();

    /// The primary receiver's status request (the default one without a receiver). Takes receiversMutex
    /// only.
    std::vector<std::uint8_t> StatusRequest() const;
    /// The primary receiver (first printer, else the last receiver); receiversMutex held.
    IStatusReceiver* PrimaryLocked() const;
    int PollStatus(std::uint8_t* out);
    /// One status exchange; the command lock is held.
    int PollLocked(std::uint8_t* out);
    /// The status thread's poll: the exchange itself when the command lock is free, else it asks the sender
    /// that holds it to make the exchange between two pieces. 0 when no sender took it in kServeWait.
    int PollFromStatusThread(std::uint8_t* out);
    /// Makes the exchange the status thread asked for, if any; the command lock is held.
    void ServePendingPoll();
    /// A sender's wait between two pieces: up to us microseconds, less when the status thread asks for a
    /// poll or a stop is requested.
    void WaitBetweenPieces(long long us);
    /// Ten bits a byte at the port's baud rate (9600 when it has none).
    long long CharUs() const;
    /// Line time still ahead of the next byte written: the estimate of what the printer has not yet taken,
    /// or what the port's driver still holds when it reports more.
    long long InFlightUs() const;
    void AddInFlight(long long bytes);
    /// holdWhileBusy: pieces after the first wait while the printer says it takes no data (status or
    /// handshake line), up to kHoldLimitUs without progress. Appends to the open transfer.
    bool SendData(const void* bytes, int length, int& sent, bool holdWhileBusy = true);
    /// The paced writing of SendData; the command lock is held. started: a piece of the same transfer went
    /// out already (so the first piece is held as well).
    /// keepTail: stops (answering true) before a piece that the bytes left cannot fill.
    bool WritePaced(const std::uint8_t* data, int length, int& sent, bool holdWhileBusy, bool started,
                    bool keepTail = false);
    /// Writes the gathered bytes (paced); all: the last part piece too. The command lock is held.
    void FlushGathered(Gather& gather, bool all);
    bool SendData(const void* bytes, int length) {
        int sent = 0;
        return SendData(bytes, length, sent);
    }
    /// The primary receiver reads this reply as a printer that takes no print data.
    bool StopsPrinting(const StatusBytes& status) const;
    bool SendModeCommand(bool holdWhileBusy = true);
    std::vector<std::uint8_t> ResendPrinterState();
    /// Calls every receiver's OnStatus with the last status and sets done after each.
    void Deliver(platform::HANDLE done);

    CSerialPortPrinter port;
    platform::HANDLE commandLock = nullptr;
    platform::HANDLE clientListLock = nullptr;
    std::atomic<int> openCount{0};
    std::atomic<int> offlineCount{0};
    std::atomic<platform::DWORD> pollPeriodMs{kStatusPollMs};
    std::atomic<int> stopRequests{0};  // RequestStop calls not yet ended
    // The last good reply said the printer takes no print data now (cover open, paper out): long output is
    // held back until a reply says otherwise.
    std::atomic<bool> printerHolds{false};
    // The last piece written did not fit in the line within the write time-out: a poll asked of the sender
    // fails at once instead of waiting behind the full line (and its reconnects).
    std::atomic<bool> lineStuck{false};
    // The last status request got no answer: long output is held back until one is answered, rather than
    // filling the line of a printer that may have stopped reading.
    std::atomic<bool> printerSilent{false};

    platform::CriticalSection statusSection;
    StatusBytes reply{};       // guarded by statusSection: the last reply as read, zeroed before a request
    StatusBytes lastStatus{};  // guarded by statusSection: what the receivers are given

    // When the line is estimated to be idle (steady clock, microseconds): every write adds its bytes' line
    // time; a status reply moves it to its arrival (the printer took everything ahead of the request).
    std::atomic<long long> lineFreeAtUs{0};
    bool awaitingReply = false;  // guarded by the command lock: the last request's reply has not come yet
    long long requestSentUs = 0;  // guarded by the command lock: when the last request went out
    // A sender holds its next piece because the printer takes no data (or stopped answering).
    std::atomic<bool> transferHeld{false};
    // The last poll asked of a sender was not taken in kServeWait (the sender is stuck in a write).
    std::atomic<bool> senderStuck{false};

    // The open transfer (CLinkTransfer), or null; guarded by the command lock, which the transfer holds
    // for its whole life (so only its thread sends while it is open).
    Gather* transfer = nullptr;

    // A poll the status thread hands to the sender that holds the command lock.
    std::mutex pollMutex;
    std::condition_variable pollChanged;
    bool pollWanted = false;  // the status thread waits for a sender to take it
    bool pollTaken = false;   // a sender makes the exchange now
    bool pollServed = false;  // the result below is ready
    int servedResult = 0;
    StatusBytes servedReply{};

    // The receivers. Changed under the client list lock and receiversMutex; the delivery loop walks them
    // under the client list lock; the primary lookups under receiversMutex.
    mutable std::mutex receiversMutex;
    std::vector<IStatusReceiver*> receivers;
};

CVX6100DLL::Shared::Shared() {
    commandLock = platform::CreateMutex(false, kCommandLockName);
    if (commandLock != nullptr) platform::ReleaseMutex(commandLock);  // not owned: fails harmlessly
    clientListLock = platform::CreateMutex(false, kClientListLockName);
    if (clientListLock != nullptr) platform::ReleaseMutex(clientListLock);
    if (commandLock == nullptr || clientListLock == nullptr) {
        platform::LogMessage("printer link: a named lock could not be created");
    }
}

CVX6100DLL::Shared::~Shared() {
    if (commandLock != nullptr) platform::CloseHandle(commandLock);
    if (clientListLock != nullptr) platform::CloseHandle(clientListLock);
}

bool CVX6100DLL::Shared::LockCommand(platform::DWORD milliseconds) {
    const platform::DWORD result = platform::WaitForSingleObject(commandLock, milliseconds);
    if (result != platform::WAIT_OBJECT_0 && result != platform::WAIT_ABANDONED_0) return false;
    port.LockPort();  // every port lock user holds the command lock first: this never waits long
    return true;
}

void CVX6100DLL::Shared::UnlockCommand() {
    port.UnlockPort();
    platform::ReleaseMutex(commandLock);
}

namespace {

/// Holds the link's command lock (and the port lock inside it) for a scope.
class CommandHold {
public:
    explicit CommandHold(CVX6100DLL::Shared& shared, platform::DWORD milliseconds = platform::INFINITE)
        : m_shared(shared), m_owns(shared.LockCommand(milliseconds)) {}
    ~CommandHold() {
        if (m_owns) m_shared.UnlockCommand();
    }
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;
    bool Owns() const { return m_owns; }

private:
    CVX6100DLL::Shared& m_shared;
    bool m_owns;
};

}  // namespace

IStatusReceiver* CVX6100DLL::Shared::PrimaryLocked() const {
    for (IStatusReceiver* r : receivers) {
        if (r->IsPrinterReceiver()) return r;
    }
    return receivers.empty() ? nullptr : receivers.back();
}

std::vector<std::uint8_t> CVX6100DLL::Shared::StatusRequest() const {
    std::lock_guard guard(receiversMutex);
    const IStatusReceiver* primary = PrimaryLocked();
    if (primary == nullptr) return {kDefaultStatusRequest.begin(), kDefaultStatusRequest.end()};
    std::vector<std::uint8_t> request;
    primary->BuildStatusRequest(request);
    return request;
}

long long CVX6100DLL::Shared::CharUs() const {
    const int baud = port.BaudRate() > 0 ? port.BaudRate() : 9600;
    return std::max<long long>(1, 10'000'000LL / baud);
}

long long CVX6100DLL::Shared::InFlightUs() const {
    // Neither a pseudo-terminal nor a USB serial adapter reports its queue (they answer 0), so the estimate
    // from bytes and baud rate stands; a serial port whose driver holds more (the printer held its handshake
    // line) is believed.
    const long long estimate = std::max<long long>(0, lineFreeAtUs.load() - NowUs());
    const int queued = port.OutputQueued();
    return queued > 0 ? std::max(estimate, queued * CharUs()) : estimate;
}

void CVX6100DLL::Shared::AddInFlight(long long bytes) {
    const long long start = std::max(lineFreeAtUs.load(), NowUs());
    lineFreeAtUs.store(start + bytes * CharUs());
}

bool CVX6100DLL::Shared::StopsPrinting(const StatusBytes& status) const {
    std::lock_guard guard(receiversMutex);
    const IStatusReceiver* primary = PrimaryLocked();
    return primary != nullptr && primary->StopsPrinting(status.data(), kStatusLength);
}

bool CVX6100DLL::Shared::SendData(const void* bytes, int length, int& sent, bool holdWhileBusy) {
    sent = 0;
    if (length == 0) return true;
    if (length < 0 || bytes == nullptr) return false;
    CommandHold command(*this);
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    Gather* gather = transfer;
    if (gather == nullptr) return WritePaced(data, length, sent, holdWhileBusy, false);

    if (gather->failed) return false;
    const long long start = gather->position;
    gather->bytes.insert(gather->bytes.end(), data, data + length);
    gather->position += length;
    ServePendingPoll();
    if (static_cast<long long>(gather->bytes.size()) * CharUs() >= kPieceUs) FlushGathered(*gather, false);
    if (gather->failed) {
        sent = static_cast<int>(std::clamp<long long>(gather->written - start, 0, length));
        return false;
    }
    sent = length;
    return true;
}

void CVX6100DLL::Shared::FlushGathered(Gather& gather, bool all) {
    int out = 0;
    const bool ok = WritePaced(gather.bytes.data(), static_cast<int>(gather.bytes.size()), out, true,
                               gather.written > 0, !all);
    gather.written += out;
    gather.bytes.erase(gather.bytes.begin(), gather.bytes.begin() + out);
    if (!ok) gather.failed = true;
}

bool CVX6100DLL::Shared::WritePaced(const std::uint8_t* data, int length, int& sent, bool holdWhileBusy,
                                    bool started, bool keepTail) {
    // Long output goes out in pieces of about kPieceUs of line time, the next one while the last is still
    // on the line (the wire stays busy), so that a status request never waits behind more than one piece:
    // the status thread's poll is made here between two pieces. Neither a pseudo-terminal nor a USB serial
    // adapter reports its queue, so what is in flight is estimated from the byte count and the baud rate.
    // While the printer says it takes no data (its last status, or its handshake line) the next piece waits
    // rather than filling the printer's buffer, so that its status requests still get through. A transfer
    // that makes no progress for kHoldLimitUs while held, or whose write moves nothing after the port's
    // reconnects, ends; bytes that went out are never counted as lost. A stop request ends it between two
    // pieces.
    sent = 0;
    const long long charUs = CharUs();
    long long progressUs = NowUs();
    struct HeldFlag {
        std::atomic<bool>& flag;
        ~HeldFlag() { flag.store(false); }
    } heldFlag{transferHeld};
    while (sent < length) {
        if (stopRequests.load() > 0) break;
        ServePendingPoll();
        const bool held = port.HandshakeHolds() || (holdWhileBusy && (started || sent > 0) &&
                                                    (printerHolds.load() || printerSilent.load()));
        transferHeld.store(held);
        if (held) {
            if (NowUs() - progressUs > kHoldLimitUs) break;
            WaitBetweenPieces(10'000);
            continue;
        }
        const long long ahead = InFlightUs();
        if (ahead > kRefillUs) {
            // More than a piece ahead comes only from a driver's queue that does not move as it should.
            if (ahead > kPieceUs + kRefillUs && NowUs() - progressUs > kHoldLimitUs) break;
            WaitBetweenPieces(std::min(ahead - kRefillUs, kPieceUs));
            continue;
        }
        const long long room = std::max<long long>(1, (kPieceUs - ahead) / charUs);
        if (keepTail && length - sent < room) return true;
        const int piece = static_cast<int>(std::min<long long>(length - sent, room));
        const int n = port.WriteData(data + sent, piece);
        // A write that could not place the whole piece waited its time-out for the line: the printer is not
        // reading, and a status request would wait behind the same full line.
        lineStuck.store(n < piece);
        if (n <= 0) break;
        const int taken = std::min(n, piece);
        sent += taken;
        AddInFlight(taken);
        progressUs = NowUs();
    }
    return sent == length;
}

int CVX6100DLL::Shared::PollStatus(std::uint8_t* out) {
    CommandHold command(*this);
    return PollLocked(out);
}

int CVX6100DLL::Shared::PollLocked(std::uint8_t* out) {
    const std::vector<std::uint8_t> request = StatusRequest();
    int count = 0;
    StatusBytes got{};
    {
        platform::CriticalSectionGuard section(statusSection);
        // A reply that came after its poll gave up is still this printer's status: use it. Anything else
        // waiting is stale and must not be read as the next reply.
        std::uint8_t waiting[16] = {};
        const int pending = port.ReadWithin(waiting, sizeof waiting, 0);
        const bool late = awaitingReply && pending == kStatusLength;
        if (!late && pending == 0 && awaitingReply && transferHeld.load() &&
            NowUs() - requestSentUs < kRequestLifeUs) {
            // The last request still waits behind output that the printer stopped taking: another one would
            // only queue behind it. The poll fails at once; the reply is still used when it comes.
            return 0;
        }
        awaitingReply = false;
        if (late) {
            std::copy_n(waiting, kStatusLength, reply.begin());
            got = reply;
            count = kStatusLength;
            printerHolds.store(StopsPrinting(got));
            printerSilent.store(false);
        } else {
            if (pending > 0) port.PurgeInput();
            port.SetFlowControl(false);
            reply.fill(0);
            // The request goes out whole, at once (not paced: it is what the pacing makes room for).
            int written = 0;
            while (written < static_cast<int>(request.size())) {
                const int n = port.WriteData(request.data() + written, static_cast<int>(request.size()) - written);
                if (n <= 0) break;
                written += n;
            }
            if (written > 0) AddInFlight(written);
            requestSentUs = NowUs();
            if (written < static_cast<int>(request.size())) {
                port.SetFlowControl(true);
                printerSilent.store(true);
                return 0;
            }
            // The reply follows the bytes still ahead of the request on the line.
            const auto window = static_cast<platform::DWORD>(InFlightUs() / 1000 + kReplyWindowMs);
            std::uint8_t buffer[kStatusLength] = {};
            count = port.ReadWithin(buffer, kStatusLength, window);
            if (count == kStatusLength) {
                // A longer reply is no status report: the poll failed, and its rest is dropped.
                std::uint8_t more = 0;
                const auto settle = static_cast<platform::DWORD>(2 * CharUs() / 1000 + 5);
                if (port.ReadWithin(&more, 1, settle) > 0) {
                    port.PurgeInput();
                    count = -1;
                } else {
                    std::copy_n(buffer, kStatusLength, reply.begin());
                    got = reply;
                    lineFreeAtUs.store(NowUs());  // the printer took everything ahead of the request
                    printerHolds.store(StopsPrinting(got));
                    printerSilent.store(false);
                }
            } else if (count == 0) {
                awaitingReply = true;
                printerSilent.store(true);
            }
            port.SetFlowControl(true);
        }
    }
    if (count != kStatusLength) return 0;
    if (out != nullptr) std::copy(got.begin(), got.end(), out);
    return 1;
}

void CVX6100DLL::Shared::ServePendingPoll() {
    {
        std::lock_guard guard(pollMutex);
        if (!pollWanted) return;
        pollWanted = false;
        pollTaken = true;
    }
    StatusBytes got{};
    const int result = lineStuck.load() ? 0 : PollLocked(got.data());
    {
        std::lock_guard guard(pollMutex);
        pollTaken = false;
        pollServed = true;
        servedResult = result;
        servedReply = got;
    }
    pollChanged.notify_all();
}

void CVX6100DLL::Shared::WaitBetweenPieces(long long us) {
    std::unique_lock guard(pollMutex);
    pollChanged.wait_for(guard, std::chrono::microseconds(us),
                         [&] { return pollWanted || stopRequests.load() > 0; });
}

int CVX6100DLL::Shared::PollFromStatusThread(std::uint8_t* out) {
    {
        CommandHold command(*this, 0);
        if (command.Owns()) {
            senderStuck.store(false);
            return PollLocked(out);
        }
    }
    std::unique_lock guard(pollMutex);
    pollServed = false;
    pollWanted = true;
    pollChanged.notify_all();  // a sender waiting between two pieces takes it at once
    const auto giveUp = SteadyClock::now() + (senderStuck.load() ? kStuckServeWait : kServeWait);
    for (;;) {
        if (pollTaken) {
            pollChanged.wait_for(guard, kServedWait, [&] { return pollServed; });
        }
        if (pollServed) {
            senderStuck.store(false);
            pollServed = false;
            if (out != nullptr) std::copy(servedReply.begin(), servedReply.end(), out);
            return servedResult;
        }
        if (pollTaken) continue;
        guard.unlock();
        {
            CommandHold command(*this, 10);
            if (command.Owns()) {
                guard.lock();
                pollWanted = false;
                guard.unlock();
                senderStuck.store(false);
                return PollLocked(out);
            }
        }
        guard.lock();
        if (!pollWanted && !pollTaken && !pollServed) {
            pollWanted = true;
            pollChanged.notify_all();
        }
        if (!pollTaken && !pollServed && SteadyClock::now() >= giveUp) {
            // Whoever holds the command lock takes no poll (a write that does not move): a failed poll.
            pollWanted = false;
            senderStuck.store(true);
            return 0;
        }
    }
}

bool CVX6100DLL::Shared::SendModeCommand(bool holdWhileBusy) {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard guard(receiversMutex);
        if (IStatusReceiver* primary = PrimaryLocked()) primary->BuildModeCommand(bytes);
    }
    int sent = 0;
    return SendData(bytes.data(), static_cast<int>(bytes.size()), sent, holdWhileBusy);
}

std::vector<std::uint8_t> CVX6100DLL::Shared::ResendPrinterState() {
    SendModeCommand(false);

    std::vector<std::uint8_t> bytes;
    NamedLockGuard list(clientListLock);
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

void CVX6100DLL::Shared::Deliver(platform::HANDLE done) {
    StatusBytes status;
    {
        platform::CriticalSectionGuard section(statusSection);
        status = lastStatus;
    }
    NamedLockGuard list(clientListLock);
    for (IStatusReceiver* r : receivers) {
        r->OnStatus(status.data(), kStatusLength);
        platform::SetEvent(done);
    }
}

namespace {

/// The status loop: a poll every poll period (200 ms unless set), the offline pattern after three failed
/// polls in a row, the printer's settings sent again 500 ms after it answers again.
platform::DWORD StatusLoop(const std::shared_ptr<CVX6100DLL::Shared>& shared,
                           const std::shared_ptr<COPOSThread::Signals>& signals) {
    const platform::HANDLE waits[2] = {signals->wake, signals->stop};
    auto wait = [&] { platform::WaitForMultipleObjects(2, waits, false, shared->pollPeriodMs.load()); };

    int retries = 3;
    wait();
    while (!signals->StopRequested()) {
        if (shared->offlineCount.load() > 9999999) shared->offlineCount.store(1);
        StatusBytes reply{};
        const int r = shared->PollFromStatusThread(reply.data());
        if (r == 0) {
            if (retries > 0) {
                --retries;
                platform::Sleep(10);
                wait();
                continue;
            }
            shared->offlineCount.fetch_add(1);
            platform::CriticalSectionGuard section(shared->statusSection);
            shared->lastStatus = kOfflineStatus;
        } else {
            retries = 3;
            {
                platform::CriticalSectionGuard section(shared->statusSection);
                shared->lastStatus = reply;
            }
            if (shared->offlineCount.load() > 0) {
                // The printer answers again (it may have been switched off): give it its settings back.
                if (platform::WaitForSingleObject(signals->stop, kResendDelayMs) == platform::WAIT_OBJECT_0 ||
                    signals->StopRequested()) {
                    break;
                }
                // Under the command lock, so that the settings never land inside another request's bytes.
                CommandHold command(*shared);
                const std::vector<std::uint8_t> bytes = shared->ResendPrinterState();
                if (!bytes.empty()) shared->port.WriteData(bytes.data(), static_cast<int>(bytes.size()));
            }
            shared->offlineCount.store(0);
        }
        shared->Deliver(signals->done);
        wait();
    }
    return 0;
}

}  // namespace

// ---- CVX6100DLL ------------------------------------------------------------------------------------------

CVX6100DLL& CVX6100DLL::Instance() {
    static CVX6100DLL link;
    return link;
}

CVX6100DLL::CVX6100DLL() : m_shared(std::make_shared<Shared>()) {
    m_shared->port.SetStopFlag(&m_shared->stopRequests);
}

CVX6100DLL::~CVX6100DLL() {
    CloseLink();
    // Users that never gave the link up (a service object still alive at exit) must not leave the thread
    // running into a destroyed link.
    StopStatusPolling();
    std::lock_guard guard(m_openMutex);
    m_shared->openCount.store(0);
    m_shared->port.ClosePort();
}

bool CVX6100DLL::OpenLink(std::u16string_view portName, int baudRate, int flowControl, int portType) {
    std::lock_guard guard(m_openMutex);
    Shared& s = *m_shared;
    auto openComPort = [&](std::u16string_view name) {
        CommandHold command(s);
        s.port.Configure(name, baudRate, flowControl);  // a bad flow control keeps the previous mode
        const bool opened = s.port.IsOpen() || s.port.Reconnect(-1);
        if (opened) s.openCount.fetch_add(1);
        return opened;
    };

    std::vector<std::u16string> names;
    std::vector<std::u16string> descriptions;
    switch (portType) {
        case kPortTypeSerial:
            return openComPort(portName);
        case kPortTypeParallel:
        case kPortTypeEthernet:
            common::ListVirtualSerialPorts(names, descriptions);
            break;
        case kPortTypeUsb: {
            common::ListUsbPrinterPorts(names, descriptions);
            std::vector<std::u16string> virtualNames;
            common::ListVirtualSerialPorts(virtualNames, descriptions);
            names.insert(names.end(), virtualNames.begin(), virtualNames.end());
            break;
        }
        default:
            return false;
    }
    for (std::u16string& name : names) {
        std::erase(name, u':');
    }
    const std::u16string wanted = UpperAscii(portName);
    for (const std::u16string& name : names) {
        if (UpperAscii(name) == wanted) return openComPort(name);
    }
    for (const std::u16string& name : names) {
        if (openComPort(name)) return true;
    }
    return false;
}

bool CVX6100DLL::CloseLink() {
    std::lock_guard guard(m_openMutex);
    Shared& s = *m_shared;
    if (s.openCount.fetch_sub(1) - 1 > 0) return true;
    StopStatusPolling();
    s.openCount.store(0);
    CommandHold command(s);
    s.port.ClosePort();
    return true;
}

void CVX6100DLL::RegisterReceiver(IStatusReceiver* receiver) {
    if (receiver == nullptr) return;
    Shared& s = *m_shared;
    NamedLockGuard list(s.clientListLock);
    std::lock_guard guard(s.receiversMutex);
    if (std::find(s.receivers.begin(), s.receivers.end(), receiver) != s.receivers.end()) return;
    s.receivers.push_back(receiver);
}

void CVX6100DLL::UnregisterReceiver(IStatusReceiver* receiver) {
    Shared& s = *m_shared;
    bool empty = false;
    {
        NamedLockGuard list(s.clientListLock);
        std::lock_guard guard(s.receiversMutex);
        std::erase(s.receivers, receiver);
        empty = s.receivers.empty();
    }
    if (empty) StopStatusPolling();
}

void CVX6100DLL::SetStatusPollPeriod(platform::DWORD milliseconds) {
    m_shared->pollPeriodMs.store(milliseconds > 0 ? milliseconds : 1);
}

platform::DWORD CVX6100DLL::GetStatusPollPeriod() const {
    return m_shared->pollPeriodMs.load();
}

void CVX6100DLL::StartStatusPolling() {
    std::lock_guard guard(m_threadMutex);
    if (m_statusThread.IsRunning()) return;
    std::shared_ptr<COPOSThread::Signals> signals = m_statusThread.GetSignals();
    m_statusThread.Start([shared = m_shared, signals]() { return StatusLoop(shared, signals); });
}

void CVX6100DLL::StopStatusPolling() {
    std::lock_guard guard(m_threadMutex);
    m_statusThread.Stop(kStatusThreadStopMs);
}

platform::DWORD CVX6100DLL::WaitStatusDelivered(platform::DWORD milliseconds) {
    return platform::WaitForSingleObject(m_statusThread.GetDoneEvent(), milliseconds);
}

void CVX6100DLL::ResetStatusDelivered() {
    platform::ResetEvent(m_statusThread.GetDoneEvent());
}

bool CVX6100DLL::SendData(const void* bytes, int length) {
    return m_shared->SendData(bytes, length);
}

bool CVX6100DLL::SendData(const void* bytes, int length, int& sent) {
    return m_shared->SendData(bytes, length, sent);
}

bool CVX6100DLL::SendText(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard guard(m_shared->receiversMutex);
        const IStatusReceiver* primary = m_shared->PrimaryLocked();
        if (primary == nullptr || !primary->ConvertText(text, bytes)) return false;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return SendData(bytes.data(), static_cast<int>(end - bytes.begin()));
}

int CVX6100DLL::ReadPrinter(void* buffer, int count) {
    return m_shared->port.ReadData(buffer, count);
}

int CVX6100DLL::ReadPrinterWithin(void* buffer, int count, platform::DWORD milliseconds) {
    return m_shared->port.ReadWithin(buffer, count, milliseconds);
}

long long CVX6100DLL::TransferPosition() const {
    const Shared::Gather* open = m_shared->transfer;
    return open != nullptr ? open->position : -1;
}

// ---- CLinkTransfer ---------------------------------------------------------------------------------------

CLinkTransfer::CLinkTransfer(CVX6100DLL& link) : m_shared(*link.m_shared) {
    m_shared.LockCommand();
    if (m_shared.transfer == nullptr) {
        m_state = std::make_unique<State>();
        m_shared.transfer = m_state.get();
    }
}

CLinkTransfer::~CLinkTransfer() {
    long long written = 0;
    if (!m_ended) End(written);
    m_shared.UnlockCommand();
}

long long CLinkTransfer::Position() const {
    if (m_state) return m_state->position;
    return m_shared.transfer != nullptr ? m_shared.transfer->position : 0;
}

bool CLinkTransfer::End(long long& written) {
    written = 0;
    if (m_ended || !m_state) {
        m_ended = true;
        return m_state == nullptr || (!m_state->failed && m_state->bytes.empty());
    }
    m_ended = true;
    if (!m_state->bytes.empty() && !m_state->failed) m_shared.FlushGathered(*m_state, true);
    m_shared.transfer = nullptr;
    written = m_state->written;
    return !m_state->failed && m_state->bytes.empty();
}

void CVX6100DLL::RequestStop() {
    Shared& s = *m_shared;
    {
        std::lock_guard guard(s.pollMutex);  // a sender between two pieces sees it when it waits or wakes
        s.stopRequests.fetch_add(1);
    }
    s.pollChanged.notify_all();
}

void CVX6100DLL::EndStop() {
    m_shared->stopRequests.fetch_sub(1);
}

bool CVX6100DLL::IsStopping() const {
    return m_shared->stopRequests.load() > 0;
}

void CVX6100DLL::LockCommand() {
    m_shared->LockCommand();
}

void CVX6100DLL::UnlockCommand() {
    m_shared->UnlockCommand();
}

int CVX6100DLL::GetStatusBytes(std::uint8_t* out) {
    Shared& s = *m_shared;
    CommandHold command(s);
    platform::CriticalSectionGuard section(s.statusSection);
    if (out != nullptr) std::copy(s.reply.begin(), s.reply.end(), out);
    return kStatusLength;
}

int CVX6100DLL::GetDrawerSignal() {
    platform::CriticalSectionGuard section(m_shared->statusSection);
    return (m_shared->reply[1] & 0x10) != 0 ? 16 : 1;
}

int CVX6100DLL::PollStatus(std::uint8_t* out) {
    return m_shared->PollStatus(out);
}

IStatusReceiver* CVX6100DLL::GetPrimaryReceiver() const {
    std::lock_guard guard(m_shared->receiversMutex);
    return m_shared->PrimaryLocked();
}

bool CVX6100DLL::SendModeCommand() {
    return m_shared->SendModeCommand();
}

std::vector<std::uint8_t> CVX6100DLL::ResendPrinterState() {
    return m_shared->ResendPrinterState();
}

int CVX6100DLL::GetOpenCount() const {
    return m_shared->openCount.load();
}

bool CVX6100DLL::IsPortOpen() const {
    return m_shared->port.IsOpen();
}

bool CVX6100DLL::IsPolling() const {
    std::lock_guard guard(m_threadMutex);
    return m_statusThread.IsRunning();
}

std::size_t CVX6100DLL::GetReceiverCount() const {
    std::lock_guard guard(m_shared->receiversMutex);
    return m_shared->receivers.size();
}

int CVX6100DLL::GetOfflineCount() const {
    return m_shared->offlineCount.load();
}

StatusBytes CVX6100DLL::GetLastStatus() const {
    platform::CriticalSectionGuard section(m_shared->statusSection);
    return m_shared->lastStatus;
}

CSerialPortPrinter& CVX6100DLL::Port() {
    return m_shared->port;
}

}  // namespace svc
