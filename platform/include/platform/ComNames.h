// COM port names: the table that maps "COMn" to device paths, kept in the configuration store.
//
// The table lives under HKEY_LOCAL_MACHINE "HARDWARE\DEVICEMAP\SERIALCOMM", shaped as Windows keeps it:
// one REG_SZ value per device, value name = device path (for example "/dev/ttyUSB0"), data = "COMn".
// A device path without an entry keeps its default: /dev/ttySk is COM(k+1); other devices get a number
// the first time AssignComName sees them (the lowest free one that is neither in the table nor a
// /dev/ttyS default of an existing device node) and keep it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Path of the COM name table under HKEY_LOCAL_MACHINE.
inline constexpr std::u16string_view kSerialCommKey = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

/// Highest COM number handed out or resolved (the Windows limit).
inline constexpr unsigned kMaxComNumber = 256;

/// The number n of "COMn", "COMn:" or "\\.\COMn" (letter case ignored, n in 1..kMaxComNumber); nullopt
/// otherwise.
std::optional<unsigned> ParseComNumber(std::u16string_view portName);

/// The device path a port name stands for. "COMn" and "\\.\COMn" (letter case ignored, an ending ':' allowed)
/// go through the table; without an entry, COMn falls back to /dev/ttyS(n-1) unless the table gives that
/// device another name. An absolute device path is returned as it is. Anything else: nullopt.
/// Thread-safe; reads the store each call (no cache), so another process's assignment is seen at once.
std::optional<std::string> ResolvePortPath(std::u16string_view portName);

/// The COM name of a device path as the table (or the /dev/ttyS default) gives it, without assigning one;
/// empty when the device has none yet.
std::u16string LookupComName(const std::string& devicePath);

/// The COM name ("COMn") of a device path; the first call for a device assigns the lowest free number and
/// stores it, later calls (in any process) answer the same name. Empty for a path that is not absolute,
/// when no number is free, or when the store cannot be written. Safe across threads and processes.
std::u16string AssignComName(const std::string& devicePath);

}  // namespace platform
