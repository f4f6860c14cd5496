// The far ends a virtual serial port relays to: a TCP connection to a network printer's raw port, a USB
// printer-class device, or a parallel printer device.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tools/portd/PortTarget.h"

namespace portd {

/// Where the devices are found; tests point these at stand-ins.
struct DevicePaths {
    std::string usbDir = "/dev/usb";    ///< USB printer-class devices lp0, lp1, ...
    std::string parallelDir = "/dev";   ///< parallel printer devices lp0 (LPT1), lp1 (LPT2), ...
    std::string sysfsRoot = "/sys";     ///< class/usbmisc/lpN/device/../idVendor tells a USB printer's maker
};

/// One way to reach a target. Open answers a non-blocking descriptor (or -1 with a reason); the relay owns it.
class CFarEnd {
public:
    virtual ~CFarEnd() = default;
    /// Starts opening: a descriptor that is ready, or (TCP) still connecting; -1 with reason on failure.
    virtual int Open(std::string& reason) = 0;
    /// True when a write's success says nothing yet about delivery (TCP: the peer has not acknowledged it).
    virtual bool TracksAcknowledgement() const = 0;
    /// True when Open answers a descriptor still connecting (wait for it to become writable).
    virtual bool ConnectsAsynchronously() const = 0;
    /// Whether the far end answers (status replies) on the descriptor.
    virtual bool Reads() const = 0;
    /// What the far end is, for the log.
    virtual std::string Name() const = 0;
};

/// The far end of a target.
std::unique_ptr<CFarEnd> CreateFarEnd(const PortTarget& target, const DevicePaths& paths);

/// Bytes written to a TCP socket that its peer has not acknowledged yet; -1 when the connection is no longer
/// established (then nothing can be told about them).
long UnacknowledgedBytes(int socket);

}  // namespace portd
