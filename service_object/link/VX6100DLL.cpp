// The printer link's façade: port selection, the open count, the status receivers and thread, and the
// exchanges with the printer, each handed to the part that does it (LinkShared.h).
#include "service_object/link/VX6100DLL.h"

#include <algorithm>
#include <utility>

#include "common/ports/PortLists.h"
#include "service_object/link/LinkShared.h"

namespace svc {
namespace {

// Puts one printer port behind many service objects. Most calls go straight to a shared state
// object; the code here adds the choice of port, the count of uses, and the starting and stopping
// of the status thread. Opening and closing run one at a time under m_openMutex, and the last
// close stops the thread before the port goes. Receivers are listed and removed independently of
// the port, and removing the last one also stops the thread.
std::u16string UpperAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

}  // namespace

// ---- CVX6100DLL ------------------------------------------------------------------------------------------

CVX6100DLL& CVX6100DLL::Instance() {
    // C++ makes the first initialization of a local static thread safe, so callers that race here
    // get the same link.
    static CVX6100DLL link;
    return link;
}

CVX6100DLL::CVX6100DLL() : m_shared(std::make_shared<CLinkShared>()) {}

CVX6100DLL::~CVX6100DLL() {
    CloseLink();
    // Users that never gave the link up (a service object still alive at exit) must not leave the thread
    // running into a destroyed link.
    StopStatusPolling();
    // Locked only now, because CloseLink above takes the same non-recursive mutex itself.
    std::lock_guard guard(m_openMutex);
    m_shared->openCount.store(0);
    m_shared->port.ClosePort();
}

bool CVX6100DLL::OpenLink(std::u16string_view portName, int baudRate, int flowControl, int portType) {
    std::lock_guard guard(m_openMutex);
    CLinkShared& s = *m_shared;
    // Takes the command lock so that no status poll meets a half-configured port. A port still
    // open after Configure is shared: only the count rises. The count goes up only on success, so
    // a caller that got false has no use to give up.
    auto openComPort = [&](std::u16string_view name) {
        CCommandHold command(s);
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
            // Appended after the USB names, so the fallback below tries the USB printer's own
            // ports first.
            names.insert(names.end(), virtualNames.begin(), virtualNames.end());
            break;
        }
        default:
            return false;
    }
    for (std::u16string& name : names) {
        // A listed "COM5:" becomes "COM5", the form compared below and handed to the port.
        std::erase(name, u':');
    }
    const std::u16string wanted = UpperAscii(portName);
    for (const std::u16string& name : names) {
        // A match settles the call even when opening fails. The listed spelling is passed on, not
        // the caller's.
        if (UpperAscii(name) == wanted) return openComPort(name);
    }
    // Reached only when no listed name matches. The order of the list decides, and an empty list
    // ends in false.
    for (const std::u16string& name : names) {
        if (openComPort(name)) return true;
    }
    return false;
}

bool CVX6100DLL::CloseLink() {
    std::lock_guard guard(m_openMutex);
    CLinkShared& s = *m_shared;
    // fetch_sub answers the value before the subtraction: 3 gives 2 and the port stays open, 1
    // gives 0 and it is closed. A close without an open gives -1 and also goes on; the store below
    // brings the count back to 0.
    if (s.openCount.fetch_sub(1) - 1 > 0) return true;
    // Must come before the command lock is taken: the status thread polls under that lock, so
    // holding it here would make the stop wait for a thread that waits for us.
    StopStatusPolling();
    s.openCount.store(0);
    CCommandHold command(s);
    s.port.ClosePort();
    return true;
}

void CVX6100DLL::RegisterReceiver(IStatusReceiver* receiver) {
    if (receiver == nullptr) return;
    CLinkShared& s = *m_shared;
    // Keep this order, list lock first and then the mutex, as UnregisterReceiver does; the
    // opposite order in one of them could deadlock.
    platform::MutexGuard list(s.clientListLock);
    std::lock_guard guard(s.receiversMutex);
    if (std::find(s.receivers.begin(), s.receivers.end(), receiver) != s.receivers.end()) return;
    s.receivers.push_back(receiver);
}

void CVX6100DLL::UnregisterReceiver(IStatusReceiver* receiver) {
    CLinkShared& s = *m_shared;
    bool empty = false;
    {
        platform::MutexGuard list(s.clientListLock);
        std::lock_guard guard(s.receiversMutex);
        std::erase(s.receivers, receiver);
        // Noted under the locks but acted on after their release: the status thread needs the list
        // lock to deliver, so stopping it from inside could block until the stop limit.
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
    // The lambda holds shared owners of the state and the signals instead of this, so both stay
    // valid for as long as the loop runs.
    m_statusThread.Start([shared = m_shared, signals]() { return RunStatusLoop(shared, signals); });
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
        // Held during the conversion so that the receiver cannot be unregistered meanwhile, and
        // released before the slow write. ConvertText must not call back into anything that takes
        // this mutex, such as GetPrimaryReceiver.
        std::lock_guard guard(m_shared->receiversMutex);
        const IStatusReceiver* primary = m_shared->PrimaryLocked();
        if (primary == nullptr || !primary->ConvertText(text, bytes)) return false;
    }
    // The bytes 41 42 00 43 send two; without a zero byte, find answers the end and everything
    // goes out.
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
    const CLinkTransfer::State* open = m_shared->transfer;
    return open != nullptr ? open->position : -1;
}

void CVX6100DLL::RequestStop() {
    CLinkShared& s = *m_shared;
    // A sender between two pieces sees it when it waits or wakes.
    s.poller.WakeForStop([&s] { s.stopRequests.fetch_add(1); });
}

void CVX6100DLL::EndStop() {
    // Stops are counted, not flagged: after two requests one EndStop leaves 1 and IsStopping stays
    // true, so each RequestStop needs exactly one EndStop.
    m_shared->stopRequests.fetch_sub(1);
}

bool CVX6100DLL::IsStopping() const {
    return m_shared->stopRequests.load() > 0;
}

void CVX6100DLL::LockCommand() {
    m_shared->LockCommand(platform::INFINITE);
}

void CVX6100DLL::UnlockCommand() {
    m_shared->UnlockCommand();
}

int CVX6100DLL::GetStatusBytes(std::uint8_t* out) {
    CLinkShared& s = *m_shared;
    CCommandHold command(s);
    const StatusBytes reply = s.poller.Reply();
    if (out != nullptr) std::copy(reply.begin(), reply.end(), out);
    return kStatusLength;
}

int CVX6100DLL::GetDrawerSignal() {
    // A second byte of 0x12 has the bit and answers 16; 0x02 answers 1.
    return (m_shared->poller.Reply()[1] & 0x10) != 0 ? 16 : 1;
}

int CVX6100DLL::PollStatus(std::uint8_t* out) {
    return m_shared->PollStatus(out);
}

IStatusReceiver* CVX6100DLL::GetPrimaryReceiver() const {
    // The mutex covers the choice only. The pointer is not owned, so the caller must know that the
    // receiver outlives its use.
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
    return m_shared->poller.LastStatus();
}

CSerialPortPrinter& CVX6100DLL::Port() {
    return m_shared->port;
}

}  // namespace svc
