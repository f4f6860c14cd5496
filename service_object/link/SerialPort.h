// The serial port: a thin owner of one open port with its line settings, time-outs and flow control.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/SerialDevice.h"
#include "platform/WinTypes.h"
#include "service_object/base/Object.h"

namespace svc {

/// One serial port. No lock and no retry; not thread-safe (the printer's port serializes its use).
class CSerialPort : public CObject {
public:
    CSerialPort() = default;
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    /// Opens "COMn" (n in 1..255) for exclusive use with the baud rate, 8N1 and the flow control mode
    /// (0 none, 1 RTS/CTS, 2 DTR/DSR). The port stays open when only the settings fail.
    bool Open(int portNumber, int baudRate, int flowControl);
    /// The same for a port name: an absolute device path is opened as it is, "COMn" goes through the COM
    /// name table.
    bool Open(std::u16string_view portName, int baudRate, int flowControl);
    /// Waits 100 ms and closes an open port; nothing when closed.
    void Close();
    bool IsOpen() const;

    /// Bytes read within the read time-outs; 0 when closed, -1 when the read failed.
    int Read(void* buffer, int count);
    /// Bytes written within the write time-out; 0 when closed, -1 when the write failed.
    int Write(const void* data, int count);

    bool GetState(platform::DCB& dcb);
    bool SetState(const platform::DCB& dcb);
    bool GetTimeouts(platform::COMMTIMEOUTS& timeouts);
    bool SetTimeouts(const platform::COMMTIMEOUTS& timeouts);
    /// Lets pending output go out, then discards what the PURGE_* flags name; false when closed.
    bool Purge(platform::DWORD flags);
    /// Read time-outs: interval MAXDWORD, the given total multiplier and constant (ms).
    bool SetReadTimeouts(platform::DWORD multiplier, platform::DWORD constant);
    bool SetWriteTimeouts(platform::DWORD multiplier, platform::DWORD constant);
    /// Off: no handshake, DTR and RTS held asserted. On: the handshake of the flow control mode of Open.
    void EnableFlowControl(bool on);
    /// The peer's handshake lines (platform MS_CTS_ON, MS_DSR_ON); false when closed or the port reports none.
    bool GetModemStatus(platform::DWORD& lines);
    /// Bytes still in the driver's output queue; -1 when closed or the device cannot tell.
    int OutputQueued() const;

    int FlowControl() const { return m_flowControl; }

private:
    bool OpenPath(const std::string& path, int baudRate, int flowControl);

    std::unique_ptr<platform::SerialDevice> m_device;  // the handle: open when it exists and is open
    int m_flowControl = 1;
};

}  // namespace svc
