// The port service: one relay for every configuration record in the store, kept in step with the store.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/PortRegistry.h"
#include "tools/portd/FarEnd.h"
#include "tools/portd/PortRelay.h"
#include "tools/portd/PortTarget.h"

namespace portd {

/// Prefix of the device list instances this service registers ("TRWUNI_COM5").
inline constexpr std::u16string_view kInstancePrefix = u"TRWUNI_";
/// Hardware id the service's ports carry; the virtual serial port list looks for it.
inline constexpr std::u16string_view kPortHardwareId = u"UMDF\\TRWUNI";

struct ServiceOptions {
    std::string runDir = "/run/trw-portd";  ///< the stable symlinks: <runDir>/COMn
    std::string portGroup;                   ///< group given the pseudo-terminals (mode 0660); empty: keep
    DevicePaths devices;
    RelayTiming timing;
    std::chrono::milliseconds scanInterval{1000};  ///< how often the store is looked at
};

/// Not thread-safe: one thread calls Scan (Run does, in a loop).
class CPortService {
public:
    explicit CPortService(ServiceOptions options);
    ~CPortService();
    CPortService(const CPortService&) = delete;
    CPortService& operator=(const CPortService&) = delete;

    /// Reads every record under the virtual serial driver's key and makes the relays match: new records get a
    /// port, changed ones a new port, removed ones lose theirs. A record that cannot be served is logged once
    /// with the reason (again only when the reason changes) and does not stop the others.
    void Scan();
    /// Scans every scanInterval until stop becomes true.
    void Run(const std::atomic<bool>& stop);
    /// Stops every relay and withdraws every port.
    void StopAll();

    /// The relay of a port ("COM5"), or nullptr.
    CPortRelay* Relay(const std::string& portName) const;
    std::size_t PortCount() const { return m_ports.size(); }

private:
    struct Port {
        PortTarget target;
        std::unique_ptr<CPortRelay> relay;
    };
    void Remove(const std::string& portName);

    ServiceOptions m_options;
    std::unique_ptr<platform::VirtualPortRegistry> m_registry;
    std::map<std::string, Port> m_ports;            // by upper-case port name
    std::map<std::string, std::string> m_refused;  // port name -> the reason last logged
    bool m_cleaned = false;  // registrations left by an earlier run were withdrawn
};

}  // namespace portd
