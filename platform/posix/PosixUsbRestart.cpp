// USB device restart through sysfs (de-authorise, authorise) with the usbfs reset as the fallback.
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"

namespace platform {
namespace {

// Restarts the USB devices whose ids match a requested list. RestartUsbDevices reads each device
// directory's attributes, builds id strings from them with UsbHardwareIds and UsbCompatibleIds,
// compares these in upper case and hands a match to Restart. That switches the device's
// authorisation off and on, and falls back to a usbfs reset only when the switching off fails. The
// configured root is the one shared setting; it is read once per restart call, so a change made
// meanwhile reaches only later calls.
constexpr const char* kDefaultRoot = "/sys";

// Being a function-local static, the mutex is built on first use, so it also works during static
// initialisation elsewhere.
std::mutex& RootLock() {
    static std::mutex lock;
    return lock;
}
// Guarded by RootLock(): the sysfs root set by SetUsbSysfsRoot (empty: environment or default).
std::string& RootSetting() {
    static std::string root;
    return root;
}

// Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// One sysfs attribute, its first line without surrounding blanks; empty when it cannot be read.
std::string ReadAttribute(const std::filesystem::path& dir, const char* name) {
    // A missing file leaves `line` empty, so callers cannot tell an unreadable attribute from a
    // blank one.
    std::ifstream in(dir / name);
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    // For " 12ab\r" the first kept index is 1 and the last is 4, giving 4 characters.
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool WriteAttribute(const std::filesystem::path& file, const char* value) {
    // Without O_CREAT a missing attribute fails here instead of becoming a new file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        // Exactly one byte goes out, so `value` must hold a single character.
        n = ::write(fd, value, 1);
    } while (n < 0 && errno == EINTR);
    // Saved before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (n != 1) {
        LogOsError("write", err, file.string());
    }
    return n == 1;
}

bool ResetThroughUsbfs(const std::string& root, const std::filesystem::path& device) {
    const int bus = std::atoi(ReadAttribute(device, "busnum").c_str());
    const int dev = std::atoi(ReadAttribute(device, "devnum").c_str());
    // atoi turns an empty attribute into 0, so a missing number ends here.
    if (bus <= 0 || dev <= 0) {
        return false;
    }
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
    // Any root other than the default also prefixes the device node: root "/tmp/t", bus 1 and
    // device 12 give "/tmp/t/dev/bus/usb/001/012".
    const std::string path = (root == kDefaultRoot ? std::string() : root) + node;
    // usbfs accepts the reset only on a descriptor opened for writing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::ioctl(fd, USBDEVFS_RESET, 0) == 0;
    ::close(fd);
    return ok;
}

bool Restart(const std::string& root, const std::filesystem::path& device) {
    const std::filesystem::path authorized = device / "authorized";
    // Once "0" is written, the result depends on writing "1" alone; the usbfs reset is not tried
    // any more.
    if (WriteAttribute(authorized, "0")) {
        // A device left de-authorised would be lost until replugged: insist once.
        return WriteAttribute(authorized, "1") || WriteAttribute(authorized, "1");
    }
    return ResetThroughUsbfs(root, device);
}

}  // namespace

// Most specific id first: "12ab", "0002", "0510" give "USB\VID_12AB&PID_0002&REV_0510", then the
// same without the REV part.
std::vector<std::string> UsbHardwareIds(std::string_view vendor, std::string_view product,
                                        std::string_view revision) {
    const std::string base = "USB\\VID_" + Upper(vendor) + "&PID_" + Upper(product);
    std::vector<std::string> ids;
    if (!revision.empty()) {
        ids.push_back(base + "&REV_" + Upper(revision));
    }
    ids.push_back(base);
    return ids;
}

std::vector<std::string> UsbCompatibleIds(std::string_view cls, std::string_view subClass,
                                          std::string_view protocol) {
    const std::string c = "USB\\Class_" + Upper(cls);
    return {c + "&SubClass_" + Upper(subClass) + "&Prot_" + Upper(protocol),
            c + "&SubClass_" + Upper(subClass), c};
}

// Answers the sysfs paths of the devices that were restarted; a match whose restart failed is left
// out.
std::vector<std::string> RestartUsbDevices(std::span<const std::u16string_view> ids) {
    std::vector<std::string> wanted;
    for (std::u16string_view id : ids) {
        wanted.push_back(Upper(Utf16ToUtf8(id)));
    }
    std::vector<std::string> restarted;
    const std::string root = UsbSysfsRoot();
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(root) / "bus/usb/devices", ec);
    if (ec) {
        return restarted;  // no USB here
    }
    for (const std::filesystem::directory_entry& entry : it) {
        const std::filesystem::path device = entry.path();
        const std::string vendor = ReadAttribute(device, "idVendor");
        const std::string product = ReadAttribute(device, "idProduct");
        if (vendor.empty() || product.empty()) {
            continue;  // an interface or a hub port, not a device
        }
        std::vector<std::string> candidates =
            UsbHardwareIds(vendor, product, ReadAttribute(device, "bcdDevice"));
        const std::string cls = ReadAttribute(device, "bDeviceClass");
        if (!cls.empty()) {
            for (std::string& id : UsbCompatibleIds(cls, ReadAttribute(device, "bDeviceSubClass"),
                                                    ReadAttribute(device, "bDeviceProtocol"))) {
                candidates.push_back(std::move(id));
            }
        }
        // One flag per device, so a device that matches several ids is restarted once.
        bool match = false;
        for (const std::string& candidate : candidates) {
            // The built ids contain mixed-case parts such as "Class_", so they need the same
            // upper-casing as `wanted`.
            const std::string upper = Upper(candidate);
            for (const std::string& id : wanted) {
                match = match || upper == id;
            }
        }
        if (match && Restart(root, device)) {
            restarted.push_back(device.string());
        }
    }
    return restarted;
}

// An empty root brings back the environment variable or the default.
void SetUsbSysfsRoot(const std::string& root) {
    std::lock_guard<std::mutex> guard(RootLock());
    RootSetting() = root;
}

// Answers a copy, so the caller keeps no reference to the guarded string after the lock is
// released.
std::string UsbSysfsRoot() {
    std::lock_guard<std::mutex> guard(RootLock());
    if (!RootSetting().empty()) {
        return RootSetting();
    }
    const char* env = std::getenv("TRW_SYSFS_ROOT");
    return env != nullptr && *env != '\0' ? env : kDefaultRoot;
}

}  // namespace platform
