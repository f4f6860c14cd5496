// The printer link: port selection, the open count, the status receivers, the status loop and the
// exchanges with the printer.
#include "service_object/link/VX6100DLL.h"

#include <algorithm>
#include <atomic>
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

}  // namespace

/// The part of the link that the status thread shares with the link object.
struct CVX6100DLL::Shared {
    Shared();
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    /// The primary receiver's status request (the default one without a receiver). Takes receiversMutex
    /// only.
    std::vector<std::uint8_t> StatusRequest() const;
    /// The primary receiver (first printer, else the last receiver); receiversMutex held.
    IStatusReceiver* PrimaryLocked() const;
    int PollStatus(std::uint8_t* out);
    bool SendData(const void* bytes, int length, int& sent);
    bool SendData(const void* bytes, int length) {
        int sent = 0;
        return SendData(bytes, length, sent);
    }
    bool SendModeCommand();
    std::vector<std::uint8_t> ResendPrinterState();
    /// Calls every receiver's OnStatus with the last status and sets done after each.
    void Deliver(platform::HANDLE done);

    CSerialPortPrinter port;
    platform::HANDLE commandLock = nullptr;
    platform::HANDLE clientListLock = nullptr;
    std::atomic<int> openCount{0};
    std::atomic<int> offlineCount{0};
    std::atomic<platform::DWORD> pollPeriodMs{kStatusPollMs};

    platform::CriticalSection statusSection;
    StatusBytes reply{};       // guarded by statusSection: the last reply as read, zeroed before a request
    StatusBytes lastStatus{};  // guarded by statusSection: what the receivers are given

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

bool CVX6100DLL::Shared::SendData(const void* bytes, int length, int& sent) {
    sent = 0;
    if (length == 0) return true;
    if (length < 0 || bytes == nullptr) return false;
    // One write ends with the count it transferred; the rest follows while the port takes more (each write
    // reconnects a failed port itself), so bytes that went out are never counted as lost.
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    while (sent < length) {
        const int n = port.WriteData(data + sent, length - sent);
        if (n <= 0) break;
        sent += std::min(n, length - sent);
    }
    return sent == length;
}

int CVX6100DLL::Shared::PollStatus(std::uint8_t* out) {
    const std::vector<std::uint8_t> request = StatusRequest();
    int count = 0;
    StatusBytes got{};
    {
        NamedLockGuard command(commandLock);
        port.PurgeInput();
        platform::CriticalSectionGuard section(statusSection);
        port.SetFlowControl(false);
        reply.fill(0);
        if (!SendData(request.data(), static_cast<int>(request.size()))) {
            port.SetFlowControl(true);
            return 0;
        }
        platform::Sleep(50);
        std::uint8_t buffer[kStatusLength] = {};
        count = port.ReadData(buffer, kStatusLength);
        if (count == kStatusLength) {
            std::copy_n(buffer, kStatusLength, reply.begin());
            got = reply;
        }
        port.SetFlowControl(true);
    }
    if (count != kStatusLength) return 0;
    if (out != nullptr) std::copy(got.begin(), got.end(), out);
    return 1;
}

bool CVX6100DLL::Shared::SendModeCommand() {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard guard(receiversMutex);
        if (IStatusReceiver* primary = PrimaryLocked()) primary->BuildModeCommand(bytes);
    }
    return SendData(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<std::uint8_t> CVX6100DLL::Shared::ResendPrinterState() {
    SendModeCommand();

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
        const int r = shared->PollStatus(reply.data());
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
                NamedLockGuard command(shared->commandLock);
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

CVX6100DLL::CVX6100DLL() : m_shared(std::make_shared<Shared>()) {}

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
        NamedLockGuard command(s.commandLock);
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
    NamedLockGuard command(s.commandLock);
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

void CVX6100DLL::LockCommand() {
    platform::WaitForSingleObject(m_shared->commandLock, platform::INFINITE);
}

void CVX6100DLL::UnlockCommand() {
    platform::ReleaseMutex(m_shared->commandLock);
}

int CVX6100DLL::GetStatusBytes(std::uint8_t* out) {
    Shared& s = *m_shared;
    NamedLockGuard command(s.commandLock);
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
