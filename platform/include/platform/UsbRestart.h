// Restarting USB devices by hardware id, so that a device whose serial port hung re-enumerates.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The hardware ids of a USB device in the form Windows gives them, from its sysfs attributes:
/// "USB\VID_vvvv&PID_pppp&REV_rrrr" and "USB\VID_vvvv&PID_pppp" (upper-case hexadecimal).
std::vector<std::string> UsbHardwareIds(std::string_view vendor, std::string_view product,
                                        std::string_view revision);

/// The compatible ids of a USB device from its class triple: "USB\Class_cc&SubClass_ss&Prot_pp",
/// "USB\Class_cc&SubClass_ss", "USB\Class_cc".
std::vector<std::string> UsbCompatibleIds(std::string_view cls, std::string_view subClass,
                                          std::string_view protocol);

/// Restarts every present USB device one of whose hardware or compatible ids equals one of `ids` (letter case
/// ignored): it is de-authorised and authorised again through sysfs, or reset through usbfs when that fails.
/// Failures are ignored. Answers the sysfs directories of the devices it restarted.
std::vector<std::string> RestartUsbDevices(std::span<const std::u16string_view> ids);

/// The sysfs root the restart searches (default "/sys", or the environment variable TRW_SYSFS_ROOT); tests
/// point it at a fake tree. An empty string returns to the default. Device nodes for the usbfs reset are
/// looked up under "/dev/bus/usb", or "<root>/dev/bus/usb" when the root is not "/sys".
void SetUsbSysfsRoot(const std::string& root);
std::string UsbSysfsRoot();

}  // namespace platform
