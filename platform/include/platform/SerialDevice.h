// Serial devices: the line state, time-outs and transfers of one serial port, Windows-shaped so that the
// port code above reads as the system describes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

// Line state of a port (the fields of a Windows device control block that the system uses).
inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE TWOSTOPBITS = 2;

inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;

/// Line settings of a serial port. Flag members hold 0 or 1 (the control members one of the codes above).
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 9600;
    DWORD fBinary = 1;
    DWORD fParity = 0;
    DWORD fOutxCtsFlow = 0;
    DWORD fOutxDsrFlow = 0;
    DWORD fDtrControl = DTR_CONTROL_ENABLE;
    DWORD fDsrSensitivity = 0;
    DWORD fTXContinueOnXoff = 0;
    DWORD fOutX = 0;
    DWORD fInX = 0;
    DWORD fRtsControl = RTS_CONTROL_ENABLE;
    DWORD fAbortOnError = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
};

/// The speeds a serial port can be set to, in bits per second, slowest first: the line settings refuse any
/// other. The setup program and trw-setup offer exactly these.
inline constexpr DWORD kSerialBaudRates[] = {300,   600,   1200,  2400,   4800,  9600,
                                             19200, 38400, 57600, 115200, 230400};

/// Whether a serial port can be set to this speed.
constexpr bool IsSerialBaudRate(DWORD rate) {
    for (DWORD supported : kSerialBaudRates) {
        if (supported == rate) {
            return true;
        }
    }
    return false;
}

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

/// Time-outs of a port in milliseconds, with the Windows meaning: a read of n bytes ends after
/// ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant (0 and 0: no total limit); ReadIntervalTimeout
/// limits the gap between two bytes (0: none; MAXDWORD with both totals 0: return at once with what is
/// there). A write of n bytes ends after WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant (0 and
/// 0: none).
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

// Modem status bits (GetModemStatus).
inline constexpr DWORD MS_CTS_ON = 0x0010;
inline constexpr DWORD MS_DSR_ON = 0x0020;

// Purge flags.
inline constexpr DWORD PURGE_TXABORT = 0x01;
inline constexpr DWORD PURGE_RXABORT = 0x02;
inline constexpr DWORD PURGE_TXCLEAR = 0x04;
inline constexpr DWORD PURGE_RXCLEAR = 0x08;

/// One serial port. Not thread-safe: callers serialize all calls on one object.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    /// Opens the device at an absolute path for exclusive use (a second open of the same device, in this or
    /// another process, is refused). ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (in use or
    /// not permitted), ERROR_INVALID_PARAMETER (not a terminal), ERROR_GEN_FAILURE.
    virtual LONG Open(const std::string& path) = 0;
    virtual bool IsOpen() const = 0;
    /// Closes the device; nothing happens when it is closed.
    virtual void Close() = 0;

    virtual bool GetState(DCB& dcb) = 0;
    /// Applies the line settings; false (nothing changed) for settings the device cannot take.
    virtual bool SetState(const DCB& dcb) = 0;
    virtual bool GetTimeouts(COMMTIMEOUTS& timeouts) = 0;
    virtual bool SetTimeouts(const COMMTIMEOUTS& timeouts) = 0;

    /// Reads up to buffer.size() bytes within the read time-outs: the count read (0 when none came), or -1
    /// when the device failed (closed, hung up).
    virtual int Read(std::span<std::uint8_t> buffer) = 0;
    /// Writes the bytes within the write time-out: the count written when at least one byte went out (fewer
    /// than asked when the time-out passed), -1 when none could be written (time-out, device gone).
    virtual int Write(std::span<const std::uint8_t> bytes) = 0;
    /// Waits, bounded by the write time-out (at least 500 ms), until the output queue has gone out.
    virtual bool Flush() = 0;
    /// Discards queued input and/or output (PURGE_* flags).
    virtual bool Purge(DWORD flags) = 0;
    /// The peer's handshake lines (MS_CTS_ON, MS_DSR_ON); false when the device reports none (a
    /// pseudo-terminal, a closed device).
    virtual bool GetModemStatus(DWORD& lines) {
        (void)lines;
        return false;
    }
    /// Bytes written and still in the driver's output queue, -1 when the device cannot tell. A pseudo-terminal
    /// and most USB serial adapters answer 0 whatever is still on its way.
    virtual int OutputQueued() const { return -1; }
};

/// A serial device on termios.
std::unique_ptr<SerialDevice> CreatePosixSerialDevice();

/// Creates a serial device through the factory installed with SetSerialDeviceFactory (tests), else a termios
/// one.
std::unique_ptr<SerialDevice> CreateSerialDevice();

/// Installs the factory behind CreateSerialDevice for the whole process; an empty function restores termios.
/// Meant for tests; not to be called while ports are being opened on other threads.
void SetSerialDeviceFactory(std::function<std::unique_ptr<SerialDevice>()> factory);

}  // namespace platform
