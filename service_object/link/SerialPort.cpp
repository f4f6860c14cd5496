// The serial port: opening with the line settings, transfers, time-outs and flow control switching.
#include "service_object/link/SerialPort.h"

#include <cstdio>
#include <optional>

#include "platform/ComNames.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace svc {
namespace {

using namespace platform;

// The handshake columns of one flow control mode; false for a mode that has none.
bool ApplyFlowControl(DCB& dcb, int mode) {
    // The DCB comes in filled from the device, so a column that a case leaves out keeps its
    // current value: mode 0 does not touch DTR or RTS, and mode 2 does not touch RTS.
    switch (mode) {
        case 0:
            dcb.fOutxCtsFlow = 0;
            dcb.fOutxDsrFlow = 0;
            break;
        case 1:
            dcb.fOutxCtsFlow = 1;
            dcb.fOutxDsrFlow = 0;
            dcb.fDtrControl = DTR_CONTROL_ENABLE;
            dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
            dcb.fTXContinueOnXoff = 1;
            break;
        case 2:
            dcb.fOutxCtsFlow = 0;
            dcb.fOutxDsrFlow = 1;
            dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
            break;
        default:
            return false;
    }
    // Reached only by the three known modes. XON/XOFF goes off both ways, so bytes equal to those
    // characters pass as plain data. An unknown mode has returned before any column changed.
    dcb.fOutX = 0;
    dcb.fInX = 0;
    return true;
}

}  // namespace

CSerialPort::~CSerialPort() {
    Close();
}

bool CSerialPort::Open(int portNumber, int baudRate, int flowControl) {
    // Rejects the number before a name is built. Zero, which the printer's port stores for a name
    // it cannot parse, ends here.
    if (portNumber < 1 || portNumber > 255) {
        return false;
    }
    // The system's own spelling of the port, "\\.\COM%d", resolved through the COM name table.
    return Open(Utf8ToUtf16("\\\\.\\COM" + std::to_string(portNumber)), baudRate, flowControl);
}

bool CSerialPort::Open(std::u16string_view portName, int baudRate, int flowControl) {
    const std::optional<std::string> path = ResolvePortPath(portName);
    // A name that does not resolve fails before OpenPath, so a port that is already open stays
    // open with its settings.
    if (!path) {
        return false;
    }
    return OpenPath(*path, baudRate, flowControl);
}

bool CSerialPort::OpenPath(const std::string& path, int baudRate, int flowControl) {
    if (m_device) {
        m_device->Close();  // a handle is never lost by opening again
    }
    m_device = CreateSerialDevice();
    // A failed open drops the device, so IsOpen answers false, and m_flowControl keeps the mode of
    // the last port that opened.
    if (m_device->Open(path) != ERROR_SUCCESS) {
        m_device.reset();
        return false;
    }
    // Stored before the settings are tried, because EnableFlowControl and FlowControl work from it
    // even when a later step here answers false and leaves the port open.
    m_flowControl = flowControl;
    DCB dcb;
    dcb.DCBlength = 28;
    if (!GetState(dcb)) {
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDsrSensitivity = 0;
    if (!ApplyFlowControl(dcb, flowControl)) {
        return false;
    }
    return SetState(dcb);
}

void CSerialPort::Close() {
    if (!IsOpen()) {
        return;
    }
    Sleep(100);
    m_device->Close();
    m_device.reset();
}

bool CSerialPort::IsOpen() const {
    return m_device && m_device->IsOpen();
}

int CSerialPort::Read(void* buffer, int count) {
    if (!IsOpen()) {
        return 0;
    }
    // A negative count must stop here: cast to size_t, -1 would become the largest size and reach
    // past the buffer.
    if (count <= 0) {
        return 0;
    }
    return m_device->Read({static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count)});
}

int CSerialPort::Write(const void* data, int count) {
    if (!IsOpen()) {
        return 0;
    }
    if (count <= 0) {
        return 0;
    }
    return m_device->Write({static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count)});
}

bool CSerialPort::GetState(DCB& dcb) {
    return IsOpen() && m_device->GetState(dcb);
}

bool CSerialPort::SetState(const DCB& dcb) {
    return IsOpen() && m_device->SetState(dcb);
}

bool CSerialPort::GetTimeouts(COMMTIMEOUTS& timeouts) {
    return IsOpen() && m_device->GetTimeouts(timeouts);
}

bool CSerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    return IsOpen() && m_device->SetTimeouts(timeouts);
}

bool CSerialPort::Purge(DWORD flags) {
    if (!m_device) {
        return false;
    }
    m_device->Flush();
    return m_device->Purge(flags);
}

bool CSerialPort::GetModemStatus(DWORD& lines) {
    return IsOpen() && m_device->GetModemStatus(lines);
}

int CSerialPort::OutputQueued() const {
    return IsOpen() ? m_device->OutputQueued() : -1;
}

bool CSerialPort::SetReadTimeouts(DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS timeouts;
    if (!GetTimeouts(timeouts)) {
        return false;
    }
    // Only the read fields change; the write time-outs just fetched go back as they were. The
    // total is multiplier times count plus constant: with 10 and 200, a 5-byte read waits at most
    // 10 * 5 + 200 = 250 ms.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = multiplier;
    timeouts.ReadTotalTimeoutConstant = constant;
    return SetTimeouts(timeouts);
}

bool CSerialPort::SetWriteTimeouts(DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS timeouts;
    if (!GetTimeouts(timeouts)) {
        return false;
    }
    // With multiplier 0 the limit is the constant alone, so 0 and 700 allow 700 ms for 1 byte as
    // for 1000.
    timeouts.WriteTotalTimeoutMultiplier = multiplier;
    timeouts.WriteTotalTimeoutConstant = constant;
    return SetTimeouts(timeouts);
}

void CSerialPort::EnableFlowControl(bool on) {
    DCB dcb;
    if (!GetState(dcb)) {
        return;
    }
    const DCB before = dcb;
    if (on) {
        dcb.fDsrSensitivity = 0;
        ApplyFlowControl(dcb, m_flowControl);
    } else {
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = 0;
        dcb.fTXContinueOnXoff = 1;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = 1;
    }
    // Switched on every status exchange: the line settings are only set again when they change.
    const bool same = dcb.fOutxCtsFlow == before.fOutxCtsFlow && dcb.fOutxDsrFlow == before.fOutxDsrFlow &&
                      dcb.fDtrControl == before.fDtrControl && dcb.fRtsControl == before.fRtsControl &&
                      dcb.fDsrSensitivity == before.fDsrSensitivity &&
                      dcb.fTXContinueOnXoff == before.fTXContinueOnXoff && dcb.fOutX == before.fOutX &&
                      dcb.fInX == before.fInX && dcb.fAbortOnError == before.fAbortOnError;
    // In mode 1, switching off turns fOutxCtsFlow from 1 to 0, so the state is set. A column
    // edited above must also appear in the comparison, or a change in it alone would never reach
    // the device.
    if (!same) {
        SetState(dcb);
    }
}

}  // namespace svc
