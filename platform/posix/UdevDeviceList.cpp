// The machine's device list on libudev, plus the ports registered in the configuration store.
#include <libudev.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/ComNames.h"
#include "platform/DeviceList.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Builds the list of present devices for a setup class. For ports it joins three sources: tty
// devices and parport devices from udev, and the ports registered in the store; the USB class
// takes a single udev enumeration. Each source fills DeviceInfo records with ids in the style of
// Windows hardware ids, a description, paths and a port name. CreateDeviceList is the way in: it
// prefers a factory set through SetDeviceListFactory and otherwise uses udev. The factory is the
// only state shared between calls, and a mutex guards it.
constexpr DWORD kRegMultiSz = 7;  // REG_MULTI_SZ: zero-separated texts, ended by an empty one

// Owners of the libudev objects.
struct CUdevDeleter {
    // unique_ptr calls these for non-null pointers only, and each call gives back the one
    // reference the owner holds.
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevPtr = std::unique_ptr<udev, CUdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, CUdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, CUdevDeleter>;

// libudev returns NULL for a missing property, attribute or name. It becomes an empty text here,
// so callers need to test for empty only.
std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::string Upper(std::string text) {
    for (char& c : text) {
        // toupper is undefined for negative values, hence the step through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// A sysfs attribute without surrounding white space (sysfs texts end with a line feed).
std::string Attribute(udev_device* device, const char* name) {
    std::string value = Text(udev_device_get_sysattr_value(device, name));
    // Trimming works on the end only. Line feeds inside the value stay, as in a PnP id list with
    // one id per line.
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
        value.pop_back();
    }
    return value;
}

// "0x8086" and "8086" both give "8086"; the width is padded with zeros.
std::string Hex(std::string value, std::size_t width, bool upper) {
    // With width 4, "0x46" gives "0046". An empty value, from a missing attribute, gives all
    // zeros, and a value longer than the width is not cut.
    if (value.starts_with("0x") || value.starts_with("0X")) {
        value.erase(0, 2);
    }
    if (value.size() < width) {
        value.insert(0, width - value.size(), '0');
    }
    if (upper) {
        return Upper(value);
    }
    for (char& c : value) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value;
}

// Decodes udev's \xNN escapes (ID_MODEL_ENC).
std::string DecodeEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // The bound makes sure that two characters follow the "x". In "USB\x20Serial" the four
        // characters of the escape become one space: three are skipped here and the fourth by the
        // loop's own step. Text without escapes passes through unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::sscanf(text.substr(i + 2, 2).c_str(), "%2x", &value) == 1) {
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    // Runs after decoding, so that trailing spaces written as \x20 are removed too.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::vector<std::u16string> ToUtf16(const std::vector<std::string>& texts) {
    std::vector<std::u16string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        out.push_back(Utf8ToUtf16(text));
    }
    return out;
}

// Hardware and compatible ids of a device below a USB device (or of the USB device itself).
void AddUsbIds(udev_device* device, DeviceInfo& info) {
    // Parents found through libudev belong to the child device. They must not be unreferenced,
    // which is why they are plain pointers and not DevicePtr.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb == nullptr) {
        return;
    }
    // An idVendor of 1a86 and an idProduct of 7523 give USB\VID_1A86&PID_7523.
    const std::string base = "USB\\VID_" + Hex(Attribute(usb, "idVendor"), 4, true) + "&PID_" +
                             Hex(Attribute(usb, "idProduct"), 4, true);
    const std::string revision = "&REV_" + Hex(Attribute(usb, "bcdDevice"), 4, true);
    udev_device* interface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    std::vector<std::string> hardware;
    std::string cls, subClass, protocol;
    if (interface != nullptr) {
        const std::string interfaces = Attribute(usb, "bNumInterfaces");
        // The interface number is part of the ids only when the device has several interfaces; the
        // plain device ids are then left out. atoi skips leading white space, which Attribute
        // leaves in place.
        if (!interfaces.empty() && std::atoi(interfaces.c_str()) > 1) {
            const std::string mi = "&MI_" + Hex(Attribute(interface, "bInterfaceNumber"), 2, true);
            hardware = {base + revision + mi, base + mi};
        }
        cls = Attribute(interface, "bInterfaceClass");
        subClass = Attribute(interface, "bInterfaceSubClass");
        protocol = Attribute(interface, "bInterfaceProtocol");
    } else {
        // Without an interface above the port, the class codes come from the USB device itself.
        cls = Attribute(usb, "bDeviceClass");
        subClass = Attribute(usb, "bDeviceSubClass");
        protocol = Attribute(usb, "bDeviceProtocol");
    }
    // Reached without ids for a single interface or none. The more specific id, with the revision,
    // comes first.
    if (hardware.empty()) {
        hardware = {base + revision, base};
    }
    info.hardwareIds = ToUtf16(hardware);
    if (!cls.empty()) {
        const std::string c = "USB\\Class_" + Hex(cls, 2, false);
        const std::string s = c + "&SubClass_" + Hex(subClass, 2, false);
        // From most to least specific. Codes 02, 02 and 01 give USB\Class_02&SubClass_02&Prot_01,
        // then USB\Class_02&SubClass_02, then USB\Class_02.
        info.compatibleIds = ToUtf16({s + "&Prot_" + Hex(protocol, 2, false), s, c});
    }
    // A description already set by the caller wins over the product text.
    if (!info.description) {
        const std::string product = Attribute(usb, "product");
        if (!product.empty()) {
            info.description = Utf8ToUtf16(product);
        }
    }
}

void AddPciIds(udev_device* pci, DeviceInfo& info) {
    const std::string base = "PCI\\VEN_" + Hex(Attribute(pci, "vendor"), 4, true) + "&DEV_" +
                             Hex(Attribute(pci, "device"), 4, true);
    // The subsystem device comes before the vendor: 0x1234 and vendor 0xabcd give SUBSYS_1234ABCD.
    const std::string subsys = "&SUBSYS_" + Hex(Attribute(pci, "subsystem_device"), 4, true) +
                               Hex(Attribute(pci, "subsystem_vendor"), 4, true);
    const std::string revision = "&REV_" + Hex(Attribute(pci, "revision"), 2, true);
    info.hardwareIds = ToUtf16({base + subsys + revision, base + subsys, base + revision, base});
    const std::string cls = Hex(Attribute(pci, "class"), 6, true);
    // Class 0x070002 gives PCI\CC_070002 and PCI\CC_0700. Hex pads to at least six digits, so
    // cutting at four stays within the text.
    info.compatibleIds = ToUtf16({"PCI\\CC_" + cls, "PCI\\CC_" + cls.substr(0, 4)});
}

// The ids of a port's parent device: USB, PCI, PnP (ACPI), or its bus and driver.
void AddIds(udev_device* device, udev_device* parent, DeviceInfo& info) {
    // USB has to be tried first: a USB controller usually sits on PCI itself, so a USB port also
    // has a PCI ancestor and would otherwise get the controller's ids.
    AddUsbIds(device, info);
    if (!info.hardwareIds.empty()) {
        return;
    }
    if (udev_device* pci = udev_device_get_parent_with_subsystem_devtype(device, "pci", nullptr)) {
        AddPciIds(pci, info);
        return;
    }
    if (udev_device* pnp = udev_device_get_parent_with_subsystem_devtype(device, "pnp", nullptr)) {
        // Only the first line is used, so "PNP0501" followed by further ids gives ACPI\PNP0501 and
        // *PNP0501. Without a line feed, find returns npos and the whole text is taken.
        const std::string id = Upper(Attribute(pnp, "id").substr(0, Attribute(pnp, "id").find('\n')));
        if (!id.empty()) {
            info.hardwareIds = ToUtf16({"ACPI\\" + id, "*" + id});
            return;
        }
    }
    // The last resort leaves no port without a hardware id. Bus "platform" with driver
    // "serial8250" gives PLATFORM\SERIAL8250; without a driver the parent's sysfs name stands in,
    // and without a bus "ROOT".
    std::string bus = Text(udev_device_get_subsystem(parent));
    std::string driver = Text(udev_device_get_driver(parent));
    info.hardwareIds = {Utf8ToUtf16(Upper(bus.empty() ? "ROOT" : bus) + "\\" +
                                    Upper(driver.empty() ? Text(udev_device_get_sysname(parent)) : driver))};
}

// The model from the udev database, else the driver of the device behind the port.
std::optional<std::u16string> Description(udev_device* device) {
    // The first key with text left after decoding wins. If none has any, the result is nullopt and
    // the caller looks for another source.
    for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL_ENC", "ID_MODEL"}) {
        const std::string value = DecodeEscapes(Text(udev_device_get_property_value(device, key)));
        if (!value.empty()) {
            return Utf8ToUtf16(value);
        }
    }
    return std::nullopt;
}

// Climbs from the port's parent towards the root and takes the nearest driver that passes the test
// below.
std::optional<std::u16string> DriverName(udev_device* parent) {
    for (udev_device* at = parent; at != nullptr; at = udev_device_get_parent(at)) {
        const std::string driver = Text(udev_device_get_driver(at));
        // The serial core's own port devices say nothing about the hardware.
        if (!driver.empty() && Text(udev_device_get_subsystem(at)) != "serial-base") {
            return Utf8ToUtf16(driver);
        }
    }
    return std::nullopt;
}

bool NodeExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Runs one enumeration and calls visit for each device that could be created.
template <typename Visit>
void Enumerate(udev* context, const char* subsystem, const char* devtype, Visit visit) {
    EnumeratePtr enumerate(udev_enumerate_new(context));
    // A failure at any step visits nothing, so the caller cannot tell it from a subsystem without
    // devices.
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), subsystem) < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        // The device is released at the end of each pass. A visitor must copy the texts it wants
        // and keep no pointer to the device or its parents.
        DevicePtr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        // A device can be unplugged between the scan and this call; it is simply left out.
        if (!device) {
            continue;
        }
        // A null devtype lets every device through. The usb subsystem holds interfaces as well as
        // devices, so there the filter matters.
        if (devtype != nullptr && Text(udev_device_get_devtype(device.get())) != devtype) {
            continue;
        }
        visit(device.get());
    }
}

void AddSerialPorts(udev* context, std::vector<DeviceInfo>& ports) {
    Enumerate(context, "tty", nullptr, [&](udev_device* device) {
        udev_device* parent = udev_device_get_parent(device);
        const std::string node = Text(udev_device_get_devnode(device));
        // Virtual consoles, the console and pseudo-terminals have no parent device.
        if (parent == nullptr || node.empty()) {
            return;
        }
        // An on-board UART slot without a UART behind it reports type 0 (unknown).
        if (Attribute(device, "type") == "0") {
            return;
        }
        DeviceInfo info;
        // The order of these steps sets the order of preference: the udev model first, then the
        // USB product text, which AddIds fills in only if nothing is set, and last the driver
        // name.
        info.description = Description(device);
        AddIds(device, parent, info);
        if (!info.description) {
            info.description = DriverName(parent);
        }
        info.devicePath = node;
        info.sysPath = Text(udev_device_get_syspath(device));
        std::u16string name = AssignComName(node);
        // A port that gets no COM name is still listed, with portName unset.
        if (!name.empty()) {
            info.portName = std::move(name);
        }
        ports.push_back(std::move(info));
    });
}

void AddParallelPorts(udev* context, std::vector<DeviceInfo>& ports) {
    Enumerate(context, "parport", nullptr, [&](udev_device* device) {
        const std::string name = Text(udev_device_get_sysname(device));
        unsigned index = 0;
        char tail = 0;
        // The extra %c detects trailing characters: "parport0" converts one item and passes,
        // "parport0x" converts two and is skipped. The limit of 254 makes LPT255 the highest name.
        if (std::sscanf(name.c_str(), "parport%u%c", &index, &tail) != 1 || index > 254) {
            return;
        }
        DeviceInfo info;
        if (udev_device* pnp = udev_device_get_parent_with_subsystem_devtype(device, "pnp", nullptr)) {
            const std::string id = Upper(Attribute(pnp, "id").substr(0, Attribute(pnp, "id").find('\n')));
            if (!id.empty()) {
                info.hardwareIds = ToUtf16({"ACPI\\" + id, "*" + id});
            }
        }
        // Without a PnP id the name itself serves, as in PARPORT\PARPORT0.
        if (info.hardwareIds.empty()) {
            info.hardwareIds = {u"PARPORT\\" + Utf8ToUtf16(Upper(name))};
        }
        info.description = u"Printer Port";
        info.devicePath = "/dev/" + name;
        info.sysPath = Text(udev_device_get_syspath(device));
        // LPT numbers start at 1, so parport0 becomes LPT1.
        info.portName = u"LPT" + Utf8ToUtf16(std::to_string(index + 1));
        ports.push_back(std::move(info));
    });
}

// Splits little-endian UTF-16 at its zeros and stops at the first empty text. An odd last byte is
// ignored.
std::vector<std::u16string> SplitMultiString(const std::vector<BYTE>& data) {
    std::vector<std::u16string> texts;
    std::u16string current;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == u'\0') {
            if (current.empty()) {
                break;
            }
            texts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next text.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // Keeps a last text that has no closing zero, so a plain REG_SZ value also reads as a list of
    // one.
    if (!current.empty()) {
        texts.push_back(std::move(current));
    }
    return texts;
}

std::vector<std::u16string> QueryIds(const RegistryKey& key, std::u16string_view name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::u16string nameText(name);
    // Called without a buffer, this asks for the type only; the data is read below once the type
    // is known to be text. The copy of the name supplies the closing zero that c_str needs and a
    // view does not promise.
    if (RegQueryValueEx(key.Get(), nameText.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != kRegMultiSz)) {
        return {};
    }
    const std::optional<std::vector<BYTE>> data = key.QueryBinary(name);
    return data ? SplitMultiString(*data) : std::vector<std::u16string>{};
}

// The ports of the virtual serial port bridge and any other port registered in the store.
void AddRegisteredPorts(std::vector<DeviceInfo>& ports) {
    RegistryKey root;
    // Failure to open the key counts as no registered ports and leaves the list as it is.
    if (root.Open(HKEY_LOCAL_MACHINE, kRegisteredPortsKey, KEY_READ) != ERROR_SUCCESS) {
        return;
    }
    for (const std::u16string& instance : root.EnumSubKeys()) {
        RegistryKey key;
        if (key.Open(root.Get(), instance, KEY_READ) != ERROR_SUCCESS) {
            continue;
        }
        DeviceInfo info;
        info.hardwareIds = QueryIds(key, u"HardwareID");
        // An entry without hardware ids is skipped, whatever else it holds.
        if (info.hardwareIds.empty()) {
            continue;
        }
        info.compatibleIds = QueryIds(key, u"CompatibleIDs");
        info.description = key.QueryString(u"DeviceDesc");
        // The check for presence applies only to entries with a device path; an entry without one
        // is listed as it stands.
        if (const std::optional<std::u16string> path = key.QueryString(u"DevicePath")) {
            info.devicePath = Utf16ToUtf8(*path);
            if (!NodeExists(info.devicePath)) {
                continue;  // the bridge is gone: the port is not present
            }
        }
        info.portName = key.QueryString(u"PortName");
        // The name in the store comes first. Only an entry without one, but with a path, gets a
        // name from AssignComName.
        if (!info.portName && !info.devicePath.empty()) {
            std::u16string name = AssignComName(info.devicePath);
            if (!name.empty()) {
                info.portName = std::move(name);
            }
        }
        ports.push_back(std::move(info));
    }
}

void AddUsbDevices(udev* context, std::vector<DeviceInfo>& devices) {
    Enumerate(context, "usb", "usb_device", [&](udev_device* device) {
        DeviceInfo info;
        AddUsbIds(device, info);
        if (info.hardwareIds.empty()) {
            return;
        }
        info.hasHardwareKey = false;
        info.devicePath = Text(udev_device_get_devnode(device));
        info.sysPath = Text(udev_device_get_syspath(device));
        devices.push_back(std::move(info));
    });
}

class CUdevDeviceList : public DeviceList {
public:
    // nullopt means that udev could not be opened, while an unknown setup class gives an empty
    // list. Each call makes its own context and scans afresh, so no result is cached.
    std::optional<std::vector<DeviceInfo>> PresentDevices(std::u16string_view setupClass) override {
        UdevPtr context(udev_new());
        if (!context) {
            LogOsError("udev_new", errno);
            return std::nullopt;
        }
        std::vector<DeviceInfo> devices;
        if (setupClass == kPortsClass) {
            AddSerialPorts(context.get(), devices);
            AddParallelPorts(context.get(), devices);
            AddRegisteredPorts(devices);
        } else if (setupClass == kUsbClass) {
            AddUsbDevices(context.get(), devices);
        }
        return devices;
    }
};

std::mutex g_factoryMutex;
DeviceListFactory g_factory;  // guarded by g_factoryMutex; empty: the udev list

}  // namespace

std::unique_ptr<DeviceList> CreateUdevDeviceList() {
    return std::make_unique<CUdevDeviceList>();
}

std::unique_ptr<DeviceList> CreateDeviceList() {
    DeviceListFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        // The factory is copied under the lock and called after its release. A factory that itself
        // calls SetDeviceListFactory would otherwise block on the mutex.
        factory = g_factory;
    }
    if (factory) {
        // A factory may return null to decline; the udev list is then used.
        if (std::unique_ptr<DeviceList> list = factory()) {
            return list;
        }
    }
    return CreateUdevDeviceList();
}

// Returns the factory that was set before, so that a caller can put it back later. Setting an
// empty one brings back the udev list.
DeviceListFactory SetDeviceListFactory(DeviceListFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    return std::exchange(g_factory, std::move(factory));
}

}  // namespace platform
