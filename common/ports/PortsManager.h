// The virtual serial port driver's configuration record of one port: what the port is connected to.
//
// The record is the value "Config" (REG_BINARY, exactly kConfigRecordSize bytes) of the key
// HKEY_LOCAL_MACHINE "SOFTWARE\Tarnwick\VirtualSerialDriver\<port name>". Numbers little-endian:
//   0   4    connection type (kConnectionUsb, kConnectionEthernet, kConnectionParallel; 0 = never set)
//   4   4    model flag (0 or 1: the device entry's Model)
//   8   512  address text, UTF-16, zero-terminated, at most 255 characters (Ethernet: dotted IP address;
//            parallel: target port such as "LPT1"); USB: "Any" at offset 16, bytes 8 to 15 kept as read
//   520 2    TCP port (Ethernet)
//   522 6    not used here, kept as read
// The store has a single view: the record that the driver reads is the one written here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace common {

inline constexpr std::size_t kConfigRecordSize = 528;
inline constexpr std::u16string_view kVirtualSerialDriverKey = u"SOFTWARE\\Tarnwick\\VirtualSerialDriver";
inline constexpr std::u16string_view kConfigValueName = u"Config";

/// Connection types of the record; a device entry's port type 1 (parallel) uses kConnectionParallel,
/// 2 (USB) kConnectionUsb, 3 (Ethernet) kConnectionEthernet.
inline constexpr platform::DWORD kConnectionUsb = 1;
inline constexpr platform::DWORD kConnectionEthernet = 2;
inline constexpr platform::DWORD kConnectionParallel = 3;

/// One port's record, as the setup program reads, changes and writes it. Setters and queries do nothing
/// (answer false or empty) until LoadConfig has been called once. Not thread-safe: one owner.
class CPortsManager {
public:
    using Record = std::array<platform::BYTE, kConfigRecordSize>;

    /// The key path of a port's record ("COM?" stands for an empty port name).
    static std::u16string ConfigKeyPath(std::u16string_view portName);

    /// Marks the record as loaded, then reads it. true when a valid record was read; a missing record or one
    /// of another size or type (ERROR_INVALID_DATA) leaves the buffer as it was. LastError() tells why it
    /// failed.
    bool LoadConfig(std::u16string_view portName);
    /// Writes the whole record as "Config"; true on success.
    bool SaveConfig(std::u16string_view portName);

    void SetUsbLink();
    void SetEthernetLink();
    void SetParallelLink();
    /// Ethernet records only: the address text (cut to 255 characters) and the low 16 bits of port.
    void SetEthernetAddress(std::u16string_view ipAddress, platform::DWORD port);
    /// Ethernet records only: true with the address text and TCP port.
    bool GetEthernetAddress(std::u16string& ipAddress, platform::DWORD& port) const;
    /// Parallel records only: the target port name (cut to 255 characters).
    void SetTargetPort(std::u16string_view portName);
    /// The target port of a parallel record, else empty.
    std::u16string GetTargetPort() const;

    /// Model flag := 1 / := 0, and whether it is not 0.
    void SetModelFlag();
    void ClearModelFlag();
    bool GetModelFlag() const;

    bool IsUsbLink() const;
    bool IsEthernetLink() const;
    bool IsParallelLink() const;

    const Record& GetRecord() const { return m_record; }
    /// The store's result of the last LoadConfig or SaveConfig (ERROR_SUCCESS after a success); the calling
    /// thread's last error (platform::GetLastError) is set to the same value.
    platform::LONG LastError() const { return m_lastError; }

private:
    void SetResult(platform::LONG result);
    platform::DWORD ConnectionType() const;
    void SetConnectionType(platform::DWORD type);
    void SetAddressText(std::u16string_view text);
    std::u16string AddressText() const;

    Record m_record{};
    bool m_loaded = false;
    platform::LONG m_lastError = platform::ERROR_SUCCESS;
};

}  // namespace common
