// A device list with devices a test chooses, and a guard that puts it behind the system's lists.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceList.h"

namespace platform {

/// Devices of the "Ports" and "USB" classes as the test sets them. Thread-safe.
class FakeDeviceList : public DeviceList {
public:
    std::optional<std::vector<DeviceInfo>> PresentDevices(std::u16string_view setupClass) override;

    void AddPort(DeviceInfo device);
    void AddUsbDevice(DeviceInfo device);
    void Clear();
    /// false: PresentDevices answers nullopt, as on a machine without a device list.
    void SetAvailable(bool available);
    /// How many times PresentDevices was asked.
    int QueryCount() const;

    /// A USB serial port as udev lists it: ids "USB\VID_v&PID_p&REV_0100" and "USB\VID_v&PID_p".
    static DeviceInfo UsbPort(std::u16string_view vidPid, std::u16string_view portName,
                              std::string devicePath = {});
    /// A port of the virtual serial port bridge (hardware id "UMDF\TRWUNI").
    static DeviceInfo VirtualPort(std::u16string_view portName, std::string devicePath = {});
    /// An on-board serial port (hardware id "ACPI\PNP0501").
    static DeviceInfo SerialPort(std::u16string_view portName, std::string devicePath = {});

private:
    mutable std::mutex m_mutex;
    std::vector<DeviceInfo> m_ports;  // guarded by m_mutex
    std::vector<DeviceInfo> m_usb;    // guarded by m_mutex
    bool m_available = true;          // guarded by m_mutex
    int m_queries = 0;                // guarded by m_mutex
};

/// Makes CreateDeviceList answer the given fake while the guard lives; restores the previous factory.
class ScopedDeviceList {
public:
    explicit ScopedDeviceList(std::shared_ptr<FakeDeviceList> fake);
    ~ScopedDeviceList();
    ScopedDeviceList(const ScopedDeviceList&) = delete;
    ScopedDeviceList& operator=(const ScopedDeviceList&) = delete;

private:
    DeviceListFactory m_previous;
};

}  // namespace platform
