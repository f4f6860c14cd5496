// Port lists built from the machine's device list: the names of the ports of one kind and their descriptions.
//
// A list is two arrays filled together: port names, each ending with ':' ("COM5:", "LPT1:"), and device
// descriptions. The arrays are not index-aligned: a device that passes the filter always gives its
// description, even when it has no port name of the prefix, so there can be more descriptions than names.
// Each call is self-contained (it asks the device list afresh) and may be made from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// Hardware id of the ports of the virtual serial port driver (parallel, USB and Ethernet printers).
inline constexpr std::u16string_view kVirtualPortHardwareId = u"UMDF\\TRWUNI";
/// Hardware id of the USB printer's own serial function.
inline constexpr std::u16string_view kUsbPrinterHardwareId = u"USB\\VID_0B1B&PID_0003";

/// The "Ports" devices whose first hardware id (letter case ignored) contains filter (or, with exclude, does
/// not contain it; no filter: every device) and whose "PortName" starts with prefix (letter case ignored) and
/// is longer than the prefix's 3 characters. Empties both arrays first; answers the number of port names (0
/// when the device list is unavailable).
int ListPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions,
              std::u16string_view prefix, std::optional<std::u16string_view> filter, bool exclude = false);

/// The machine's own serial ports: "COM" ports whose first hardware id contains none of "USB", "CORVUNI" and
/// "TRWUNI"; a description is given only by a device whose hardware key could be opened.
int ListPlainSerialPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions);

/// The ports of the virtual serial port driver (port types 1, 2 and 3).
int ListVirtualSerialPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions);

/// The serial ports of the USB printer device (port type 2).
int ListUsbPrinterPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions);

/// The parallel ports ("LPT"), the targets of a parallel entry.
int ListParallelPorts(std::vector<std::u16string>& portNames, std::vector<std::u16string>& descriptions);

/// What the device list says of a port (name with or without its ':', letter case ignored): the device node
/// it opens and its description, "/dev/ttyUSB0, FT232R USB UART"; either alone when the other is missing;
/// empty text for a port the list does not show.
std::u16string DescribePort(std::u16string_view portName);

}  // namespace common
