// The printer's port: one serial port, its settings, the port lock "OPOSPRNLOCKER" and the reconnecting
// write.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/Sync.h"
#include "service_object/base/Object.h"
#include "service_object/link/SerialPort.h"

namespace svc {

/// Name of the port lock, shared by every process of the session that loads the library.
inline constexpr char16_t kPortLockName[] = u"OPOSPRNLOCKER";

/// How long one write may take before it ends with what went out (milliseconds).
inline constexpr platform::DWORD kWriteStallMs = 700;

/// The USB devices restarted before the port is opened again (a hung virtual serial port re-enumerates).
inline constexpr std::u16string_view kRestartHardwareIds[] = {u"USB\\Vid_0fa8&Pid_8030",
                                                              u"USB\\Vid_0b1b&Pid_0001"};

/// The printer's port. ReadData, WriteData (with its reconnects) and SetFlowControl run under the port lock;
/// Configure, IsOpen, ClosePort and PurgeInput do not take it (the link's command lock covers them).
class CSerialPortPrinter : public CObject {
public:
    CSerialPortPrinter();
    ~CSerialPortPrinter() override;
    CSerialPortPrinter(const CSerialPortPrinter&) = delete;
    CSerialPortPrinter& operator=(const CSerialPortPrinter&) = delete;

    /// Stores the port number and baud rate, and the flow control mode when it is 0, 1 or 2 (answering true);
    /// another mode answers false and keeps the old one. Nothing is opened.
    bool Configure(int portNumber, int baudRate, int flowControl);
    /// The same with a port name: an absolute device path is kept and opened as it is (port number 0);
    /// "COMn" (also "COMn:" or "\\.\COMn") selects port number n; anything else port number 0.
    bool Configure(std::u16string_view portName, int baudRate, int flowControl);

    bool IsOpen() const;
    /// Closes the port when it is open; always true.
    bool ClosePort();
    /// Discards received bytes; false when the port is closed.
    bool PurgeInput();
    /// Switches hardware flow control off or back to the configured mode, under the port lock.
    void SetFlowControl(bool on);
    /// True when the printer holds its handshake line low in the configured flow control mode (CTS for
    /// RTS/CTS, DSR for DTR/DSR), that is it asks for no more data now; false without flow control or when the
    /// port reports no modem lines. Under the port lock.
    bool HandshakeHolds();
    /// Bytes still in the driver's output queue, -1 when it cannot tell (no lock: the link's command lock
    /// covers it).
    int OutputQueued() const { return m_port.OutputQueued(); }
    /// Bytes read (0 when closed, -1 on failure), under the port lock.
    int ReadData(void* buffer, int count);
    /// Reads until count bytes came or milliseconds passed (0: only what is already there), under the port
    /// lock; the read time-outs are restored afterwards. The count read, 0 when closed, -1 on failure.
    int ReadWithin(void* buffer, int count, platform::DWORD milliseconds);
    /// Takes the port lock for longer than one call (the link holds it with its command lock, so that the
    /// calls inside nest instead of taking it through the lock file each time). False when it was not taken
    /// within milliseconds. Every true is paired with UnlockPort.
    bool LockPort(platform::DWORD milliseconds = platform::INFINITE);
    void UnlockPort();
    /// Writes once, reconnecting up to three times while the write fails; the count written (a partial count
    /// is not completed), 0 when nothing could be written. Length -1 only forces a reconnect and answers 0.
    /// While the stop flag (SetStopFlag) is above 0 no reconnect is made.
    int WriteData(const void* data, int length);
    /// A counter that, while above 0, ends a failing write without its reconnects (the link's stop requests);
    /// nullptr: none. Not owned.
    void SetStopFlag(const std::atomic<int>* stop) { m_stop = stop; }
    /// Closes, restarts the printer's USB devices, opens with the stored settings (baudRate -1: the stored
    /// baud rate) and sets the time-outs: reads 10 ms a byte + 200 ms; a write ends after kWriteStallMs
    /// whatever its size (the link writes pieces of about 100 ms of line time, so a write that takes that
    /// long is one the printer stopped taking).
    /// Does not take the port lock.
    bool Reconnect(int baudRate = -1);

    int PortNumber() const { return m_portNumber; }
    const std::u16string& PortPath() const { return m_portPath; }
    int BaudRate() const { return m_baudRate; }
    int FlowControl() const { return m_flowControl; }
    /// The port itself (for diagnostics and tests).
    CSerialPort& Port() { return m_port; }

private:
    CSerialPort m_port;
    int m_baudRate = 9600;
    int m_portNumber = 1;
    int m_flowControl = 1;
    std::u16string
        m_portPath;  // an absolute device path chosen by Configure(name); empty: "COM<m_portNumber>"
    platform::HANDLE m_portLock = nullptr;
    const std::atomic<int>* m_stop = nullptr;
};

}  // namespace svc
