// The printer's port: settings, the port lock and the reconnect logic of the printer path.
#include "service_object/link/SerialPortPrinter.h"

#include <optional>

#include "platform/ComNames.h"
#include "platform/UsbRestart.h"

namespace svc {

using namespace platform;

CSerialPortPrinter::CSerialPortPrinter() {
    // When creation fails m_portLock is null: LockPort then answers true at once and UnlockPort
    // does nothing.
    m_portLock = CreateMutex(false, kPortLockName);
    if (m_portLock != nullptr) {
        ReleaseMutex(m_portLock);  // no effect on a mutex nobody owns
    }
}

CSerialPortPrinter::~CSerialPortPrinter() {
    ClosePort();
    if (m_portLock != nullptr) {
        CloseHandle(m_portLock);
    }
}

bool CSerialPortPrinter::Configure(int portNumber, int baudRate, int flowControl) {
    // The number, the baud rate and the cleared path take effect even when the mode is refused and
    // the answer is false.
    m_portNumber = portNumber;
    m_portPath.clear();
    m_baudRate = baudRate;
    if (flowControl < 0 || flowControl > 2) {
        return false;
    }
    m_flowControl = flowControl;
    return true;
}

bool CSerialPortPrinter::Configure(std::u16string_view portName, int baudRate, int flowControl) {
    if (!portName.empty() && portName.front() == u'/') {
        const bool ok = Configure(0, baudRate, flowControl);
        // Must follow the call above, because Configure by number clears m_portPath.
        m_portPath = portName;
        return ok;
    }
    const std::optional<unsigned> number = ParseComNumber(portName);
    return Configure(number ? static_cast<int>(*number) : 0, baudRate, flowControl);
}

bool CSerialPortPrinter::IsOpen() const {
    return m_port.IsOpen();
}

bool CSerialPortPrinter::ClosePort() {
    if (m_port.IsOpen()) {
        m_port.Close();
    }
    return true;
}

bool CSerialPortPrinter::PurgeInput() {
    if (!m_port.IsOpen()) {
        return false;
    }
    m_port.Purge(PURGE_RXABORT | PURGE_RXCLEAR);
    return true;
}

bool CSerialPortPrinter::LockPort(DWORD milliseconds) {
    if (m_portLock == nullptr) {
        return true;
    }
    const DWORD result = WaitForSingleObject(m_portLock, milliseconds);
    // An abandoned wait also gives ownership: the earlier owner ended without releasing. Counting
    // it as a failure would leave the mutex held with no UnlockPort to follow.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

void CSerialPortPrinter::UnlockPort() {
    if (m_portLock != nullptr) {
        ReleaseMutex(m_portLock);
    }
}

void CSerialPortPrinter::SetFlowControl(bool on) {
    MutexGuard lock(m_portLock);
    m_port.EnableFlowControl(on);
}

bool CSerialPortPrinter::HandshakeHolds() {
    MutexGuard lock(m_portLock);
    const int mode = m_port.FlowControl();
    if (mode != 1 && mode != 2) {
        return false;
    }
    DWORD lines = 0;
    if (!m_port.GetModemStatus(lines)) {
        return false;
    }
    // A clear bit means the line is low. In mode 1 with only MS_DSR_ON set, the CTS test gives 0
    // and the answer is true; in mode 2 the same lines give false.
    return (lines & (mode == 1 ? MS_CTS_ON : MS_DSR_ON)) == 0;
}

int CSerialPortPrinter::ReadData(void* buffer, int count) {
    MutexGuard lock(m_portLock);
    try {
        return m_port.Read(buffer, count);
    } catch (...) {
        return 0;
    }
}

int CSerialPortPrinter::ReadWithin(void* buffer, int count, DWORD milliseconds) {
    MutexGuard lock(m_portLock);
    if (!m_port.IsOpen()) {
        return 0;
    }
    try {
        // Multiplier 0 makes the limit independent of count. Both exits put back 10 and 200, the
        // values Reconnect sets, so a change there must be made here too.
        m_port.SetReadTimeouts(0, milliseconds);
        const int n = m_port.Read(buffer, count);
        m_port.SetReadTimeouts(10, 200);
        return n;
    } catch (...) {
        m_port.SetReadTimeouts(10, 200);
        return 0;
    }
}

int CSerialPortPrinter::WriteData(const void* data, int length) {
    MutexGuard lock(m_portLock);
    bool reconnectNeeded = length == -1;
    int attempts = 0;
    int result = 0;
    try {
        for (;;) {
            if (reconnectNeeded) {
                // Counts reconnects, not writes: if each reconnect succeeds and each write fails,
                // four writes and three reconnects are made, then attempts becomes 4 and the
                // result is 0. A stop request ends the loop here too, but not a forced reconnect.
                if (++attempts > 3 || (m_stop != nullptr && m_stop->load() > 0 && length != -1)) {
                    result = 0;
                    break;
                }
                reconnectNeeded = !Reconnect(-1);
                continue;
            }
            if (length <= 0) {
                break;
            }
            const int n = m_port.Write(data, length);
            result = n;
            if (n > 0) {
                break;
            }
            // Zero counts as a failure too, so a write on a closed port, which gives 0, opens it
            // through Reconnect.
            reconnectNeeded = true;
        }
    } catch (...) {
        // The result reached so far stands; the guard releases the lock.
    }
    return result;
}

bool CSerialPortPrinter::Reconnect(int baudRate) {
    if (baudRate < 0) {
        baudRate = m_baudRate;
    }
    // ClosePort itself waits 100 ms on an open port, so with the sleep below at least 200 ms pass
    // before the port is opened again.
    ClosePort();
    Sleep(100);
    if (m_port.IsOpen()) {
        return true;
    }
    (void)RestartUsbDevices(kRestartHardwareIds);
    const bool opened = m_portPath.empty() ? m_port.Open(m_portNumber, baudRate, m_flowControl)
                                           : m_port.Open(m_portPath, baudRate, m_flowControl);
    if (!opened) {
        return false;
    }
    const bool reads = m_port.SetReadTimeouts(10, 200);
    const bool writes = m_port.SetWriteTimeouts(0, kWriteStallMs);
    return reads && writes;
}

}  // namespace svc
