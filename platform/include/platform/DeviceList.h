// The machine's device list: present devices of a setup class with their ids, description and port name.
//
// "Ports" lists the serial ports that have a real device behind them (USB serial functions, on-board and
// PCI UARTs; no virtual consoles, no pseudo-terminals), the parallel ports, and the ports that the
// virtual serial port bridge registers in the configuration store. "USB" lists the present USB devices.
//
// Registered ports: HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Enum\Root\Ports\<instance>", one subkey
// per port (any instance name), with the values
//   "HardwareID"   REG_SZ or REG_MULTI_SZ, for example "UMDF\TRWUNI" (required; a port without it is skipped)
//   "CompatibleIDs" REG_SZ or REG_MULTI_SZ (optional)
//   "DeviceDesc"   REG_SZ, the description (optional)
//   "DevicePath"   REG_SZ, the absolute path of the serial device that the port opens (optional)
//   "PortName"     REG_SZ, the port's COM name (optional: without it the COM name table names DevicePath)
// A registration whose DevicePath does not exist is not present and is not listed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Key under HKEY_LOCAL_MACHINE that holds the registered ports, one subkey each.
inline constexpr std::u16string_view kRegisteredPortsKey = u"SYSTEM\\CurrentControlSet\\Enum\\Root\\Ports";

/// Setup classes the device list knows.
inline constexpr std::u16string_view kPortsClass = u"Ports";
inline constexpr std::u16string_view kUsbClass = u"USB";

/// One present device, with the properties the port lists and the USB restart read.
struct DeviceInfo {
    /// Windows-style hardware ids, most specific first (USB: "USB\VID_0B1B&PID_0003&REV_0100", then
    /// "USB\VID_0B1B&PID_0003"). Empty when the device has none (the lists skip it).
    std::vector<std::u16string> hardwareIds;
    /// Compatible ids, most specific first (USB: "USB\Class_ff&SubClass_00&Prot_00" ...); may be empty.
    std::vector<std::u16string> compatibleIds;
    /// The device description (udev model or driver name); nullopt when the device has none.
    std::optional<std::u16string> description;
    /// False when the device's hardware key cannot be opened (then it has no port name either).
    bool hasHardwareKey = true;
    /// The "PortName" of the hardware key ("COM3", "LPT1"); nullopt when there is none.
    std::optional<std::u16string> portName;
    /// The device node that the port opens ("/dev/ttyUSB0"); empty when there is none.
    std::string devicePath;
    /// The sysfs directory of the device (USB devices: where "authorized" lives); empty for registered ports.
    std::string sysPath;
};

/// The device-setup service. Implementations are cheap to create; one instance is used by one thread.
class DeviceList {
public:
    virtual ~DeviceList() = default;
    /// Present devices of a setup class (kPortsClass, kUsbClass; other classes give an empty list).
    /// nullopt when the device list is unavailable on this machine.
    virtual std::optional<std::vector<DeviceInfo>> PresentDevices(std::u16string_view setupClass) = 0;
};

/// The machine's list: udev for the devices, the configuration store for the registered ports.
/// Never null; when udev cannot be used, PresentDevices answers nullopt.
std::unique_ptr<DeviceList> CreateUdevDeviceList();

using DeviceListFactory = std::function<std::unique_ptr<DeviceList>()>;

/// The list that system code uses: the installed factory's, or the udev list when none is installed.
std::unique_ptr<DeviceList> CreateDeviceList();

/// Installs a factory for CreateDeviceList (tests put fake devices behind the system's lists);
/// an empty factory restores the udev list. Answers the previous factory. Thread-safe.
DeviceListFactory SetDeviceListFactory(DeviceListFactory factory);

}  // namespace platform
