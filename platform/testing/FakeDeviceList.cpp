// A device list with devices a test chooses.
#include "FakeDeviceList.h"

#include <utility>

namespace platform {
namespace {

// Hands out the shared fake; the system's code owns only this forwarder.
class CFakeForwarder : public DeviceList {
public:
    // Sharing ownership keeps the fake alive for as long as a forwarder exists, even after the
    // test has let go of it.
    explicit CFakeForwarder(std::shared_ptr<FakeDeviceList> fake) : m_fake(std::move(fake)) {}
    std::optional<std::vector<DeviceInfo>> PresentDevices(std::u16string_view setupClass) override {
        return m_fake->PresentDevices(setupClass);
    }

private:
    std::shared_ptr<FakeDeviceList> m_fake;
};

}  // namespace

std::optional<std::vector<DeviceInfo>> FakeDeviceList::PresentDevices(std::u16string_view setupClass) {
    std::lock_guard lock(m_mutex);
    // Counted before the check for availability, so queries that fail are counted too.
    ++m_queries;
    if (!m_available) {
        return std::nullopt;
    }
    if (setupClass == kPortsClass) {
        // Returns a copy made under the lock, so later changes to the fake do not reach lists
        // already handed out.
        return m_ports;
    }
    if (setupClass == kUsbClass) {
        return m_usb;
    }
    // An unknown class gives an empty list and not a failure, as CUdevDeviceList does.
    return std::vector<DeviceInfo>{};
}

void FakeDeviceList::AddPort(DeviceInfo device) {
    std::lock_guard lock(m_mutex);
    m_ports.push_back(std::move(device));
}

void FakeDeviceList::AddUsbDevice(DeviceInfo device) {
    std::lock_guard lock(m_mutex);
    m_usb.push_back(std::move(device));
}

// Empties both lists but leaves the query count and the availability as they are.
void FakeDeviceList::Clear() {
    std::lock_guard lock(m_mutex);
    m_ports.clear();
    m_usb.clear();
}

void FakeDeviceList::SetAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

int FakeDeviceList::QueryCount() const {
    std::lock_guard lock(m_mutex);
    return m_queries;
}

// A vidPid of "VID_1234&PID_5678" gives the ids USB\VID_1234&PID_5678&REV_0100 and
// USB\VID_1234&PID_5678, in the same order as AddUsbIds uses for a device with one interface.
DeviceInfo FakeDeviceList::UsbPort(std::u16string_view vidPid, std::u16string_view portName,
                                   std::string devicePath) {
    DeviceInfo device;
    const std::u16string base = u"USB\\" + std::u16string(vidPid);
    device.hardwareIds = {base + u"&REV_0100", base};
    device.compatibleIds = {u"USB\\Class_02&SubClass_02&Prot_00", u"USB\\Class_02&SubClass_02",
                            u"USB\\Class_02"};
    device.description = u"USB Serial Device";
    device.portName = std::u16string(portName);
    device.devicePath = std::move(devicePath);
    return device;
}

// Leaves compatibleIds unset, unlike UsbPort.
DeviceInfo FakeDeviceList::VirtualPort(std::u16string_view portName, std::string devicePath) {
    DeviceInfo device;
    device.hardwareIds = {u"UMDF\\TRWUNI"};
    device.description = u"Virtual Serial Port";
    device.portName = std::u16string(portName);
    device.devicePath = std::move(devicePath);
    return device;
}

DeviceInfo FakeDeviceList::SerialPort(std::u16string_view portName, std::string devicePath) {
    DeviceInfo device;
    device.hardwareIds = {u"ACPI\\PNP0501", u"*PNP0501"};
    device.description = u"Communications Port";
    device.portName = std::u16string(portName);
    device.devicePath = std::move(devicePath);
    return device;
}

// The lambda holds its own reference to the fake, and each call of CreateDeviceList gets a new
// forwarder to that same fake.
ScopedDeviceList::ScopedDeviceList(std::shared_ptr<FakeDeviceList> fake)
    : m_previous(SetDeviceListFactory([fake] { return std::make_unique<CFakeForwarder>(fake); })) {}

ScopedDeviceList::~ScopedDeviceList() {
    // Puts back the factory found at construction, so nested scopes must end in reverse order;
    // otherwise an older fake would be set again.
    SetDeviceListFactory(std::move(m_previous));
}

}  // namespace platform
