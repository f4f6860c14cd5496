// Registration of virtual serial ports: the ports a bridge service offers, made visible to the device list
// ("Ports" class) and to the COM name table, so that "COMn" opens the bridge's device.
//
// A registration writes, in one store transaction, the subkey kRegisteredPortsKey\<instance> (HardwareID,
// DeviceDesc, DevicePath, PortName; see DeviceList.h) and the COM name table entry DevicePath = PortName (see
// ComNames.h). Withdrawing it removes both. The device list shows a registered port only while its
// DevicePath exists, so a bridge that died leaves no port behind in the lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

/// One port a bridge offers.
struct VirtualPort {
    std::u16string instance;                  ///< the subkey name under kRegisteredPortsKey (no backslash)
    std::vector<std::u16string> hardwareIds;  ///< written as REG_MULTI_SZ; at least one
    std::u16string description;               ///< "DeviceDesc"
    std::string devicePath;                   ///< absolute path the port opens (a stable symlink)
    std::u16string portName;                  ///< "COMn"
};

/// The registry of virtual ports. One instance may be used by one thread at a time.
class VirtualPortRegistry {
public:
    virtual ~VirtualPortRegistry() = default;
    /// Registers (or re-registers) a port. ERROR_ALREADY_EXISTS when the COM name is bound to another device
    /// that exists; a binding whose device is gone is taken over. ERROR_INVALID_PARAMETER for a port name that
    /// is not "COMn", an instance with a backslash, a device path that is not absolute or no hardware id.
    /// Store errors as the store answers them.
    virtual LONG Register(const VirtualPort& port) = 0;
    /// Removes the port's subkey and its COM name binding (when it still names the port's device).
    virtual LONG Withdraw(std::u16string_view instance) = 0;
};

/// The registry kept in the configuration store.
std::unique_ptr<VirtualPortRegistry> CreateStorePortRegistry();

}  // namespace platform
