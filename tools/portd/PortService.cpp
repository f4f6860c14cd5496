// The port service: records in, relays and device list registrations out.
#include "tools/portd/PortService.h"

#include <set>
#include <thread>

#include "common/ports/PortsManager.h"
#include "platform/ComNames.h"
#include "platform/DeviceList.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tools/portd/Log.h"

namespace portd {
namespace {

// Keeps the running relays in step with the configuration records in the store. Run calls Scan at
// intervals; Scan reads each record into a target, compares it with the one in m_ports, and
// starts, replaces or removes ports accordingly. A new port's relay is started before it is
// registered in the device list, and it enters m_ports only when both succeeded. Remove undoes
// this for one port, and the destructor does so for all through StopAll. Names are brought to one
// upper-case form because they are the map keys.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

}  // namespace

CPortService::CPortService(ServiceOptions options)
    : m_options(std::move(options)), m_registry(platform::CreateStorePortRegistry()) {}

CPortService::~CPortService() {
    StopAll();
}

// Takes the name in any ASCII letter case. The map owns the relay, so the pointer is valid only
// until a Scan or StopAll removes the port.
CPortRelay* CPortService::Relay(const std::string& portName) const {
    const auto found = m_ports.find(Upper(portName));
    return found != m_ports.end() ? found->second.relay.get() : nullptr;
}

// Expects the upper-case map key; a name without a port is ignored, which lets Scan call it for
// refused records unchecked. A failed withdrawal is logged but the port is still erased, so the
// loop in StopAll comes to an end.
void CPortService::Remove(const std::string& portName) {
    const auto found = m_ports.find(portName);
    if (found == m_ports.end()) {
        return;
    }
    found->second.relay->Stop();
    const platform::LONG result = m_registry->Withdraw(std::u16string(kInstancePrefix) + platform::Utf8ToUtf16(portName));
    if (result != platform::ERROR_SUCCESS) {
        Log(portName + ": cannot withdraw the port from the device list (error " + std::to_string(result) + ")");
    }
    m_ports.erase(found);
}

void CPortService::StopAll() {
    while (!m_ports.empty()) {
        // A copy, because Remove erases the entry that holds the key.
        const std::string name = m_ports.begin()->first;
        Log(name + ": port closed");
        Remove(name);
    }
}

void CPortService::Scan() {
    std::set<std::string> seen;
    platform::RegistryKey root;
    std::vector<std::u16string> names;
    // If the key cannot be opened, names stays empty and the scan goes on as with no records,
    // closing the ports that are running.
    if (root.Open(platform::HKEY_LOCAL_MACHINE, common::kVirtualSerialDriverKey, platform::KEY_READ) ==
        platform::ERROR_SUCCESS) {
        names = root.EnumSubKeys();
    }
    // Done once, before this run registers its first port, so it cannot withdraw the service's
    // own. The prefix test spares instances of other devices.
    if (!m_cleaned) {
        // Ports an earlier run registered and did not withdraw (it was killed): not served until scanned.
        platform::RegistryKey registered;
        if (registered.Open(platform::HKEY_LOCAL_MACHINE, platform::kRegisteredPortsKey, platform::KEY_READ) ==
            platform::ERROR_SUCCESS) {
            for (const std::u16string& instance : registered.EnumSubKeys()) {
                if (instance.starts_with(kInstancePrefix)) {
                    m_registry->Withdraw(instance);
                }
            }
        }
        m_cleaned = true;
    }
    for (const std::u16string& name16 : names) {
        const std::string shown = platform::Utf16ToUtf8(name16);
        const std::optional<unsigned> number = platform::ParseComNumber(name16);
        const std::string name = number ? "COM" + std::to_string(*number) : Upper(shown);
        ReadResult read;
        // A name with a colon or a leading backslash is refused even when a number was parsed from
        // it.
        if (!number || name16.find(u':') != std::u16string::npos || name16.starts_with(u"\\")) {
            read.reason = "not a port name COMn";
        } else {
            read = ReadPortTarget(name16);
        }
        if (seen.contains(name)) {
            continue;  // the store compares names without letter case; one key per port
        }
        // Marked before the record is judged: refused records count as seen too, which keeps their
        // entry in m_refused at the end of the scan.
        seen.insert(name);
        if (!read.target) {
            // A record that has become unusable also closes the port it had.
            Remove(name);
            // A first refusal finds an empty string here, which differs from the reason and so
            // gets logged.
            if (m_refused[name] != read.reason) {
                Log(shown + ": record refused: " + read.reason);
                m_refused[name] = read.reason;
            }
            continue;
        }
        m_refused.erase(name);
        const auto found = m_ports.find(name);
        // An unchanged target leaves the relay alone, with its queued bytes and open connections.
        if (found != m_ports.end() && found->second.target == *read.target) {
            continue;
        }
        // The old port goes first, because its successor uses the same symlink and the same
        // instance name.
        if (found != m_ports.end()) {
            Log(name + ": record changed to " + Describe(*read.target));
            Remove(name);
        }
        const std::string link = m_options.runDir + "/" + name;
        auto relay = std::make_unique<CPortRelay>(name, link, CreateFarEnd(*read.target, m_options.devices),
                                                  m_options.timing, m_options.portGroup);
        std::string reason;
        // Started before registering, so the symlink exists by the time the device list names it.
        // A port that fails is not in m_ports and is tried again at the next scan.
        if (!relay->Start(reason)) {
            if (m_refused[name] != reason) {
                Log(name + ": cannot offer the port: " + reason);
                m_refused[name] = reason;
            }
            continue;
        }
        platform::VirtualPort port;
        // Must be the same string that Remove builds, or the port could not be withdrawn.
        port.instance = std::u16string(kInstancePrefix) + platform::Utf8ToUtf16(name);
        port.hardwareIds = {std::u16string(kPortHardwareId)};
        port.description = u"Virtual serial port (" + platform::Utf8ToUtf16(Describe(*read.target)) + u")";
        port.devicePath = link;
        port.portName = platform::Utf8ToUtf16(name);
        const platform::LONG result = m_registry->Register(port);
        if (result != platform::ERROR_SUCCESS) {
            relay->Stop();
            const std::string why = result == platform::ERROR_ALREADY_EXISTS
                                        ? name + " belongs to another device in the COM name table"
                                        : "the device list cannot be written (error " + std::to_string(result) + ")";
            if (m_refused[name] != why) {
                Log(name + ": cannot offer the port: " + why);
                m_refused[name] = why;
            }
            continue;
        }
        Log(name + ": port " + link + " for " + Describe(*read.target));
        // Moving the pointer leaves the relay object where it is, so its running thread is not
        // affected.
        m_ports[name] = Port{*read.target, std::move(relay)};
    }
    // Names are collected first because Remove erases from m_ports, which would invalidate the
    // iterator of this loop.
    std::vector<std::string> gone;
    for (const auto& [name, port] : m_ports) {
        if (!seen.contains(name)) {
            gone.push_back(name);
        }
    }
    for (const std::string& name : gone) {
        Log(name + ": record removed; port closed");
        Remove(name);
    }
    // Forgets reasons for records that are gone, so one that returns with the same trouble is
    // logged again.
    std::erase_if(m_refused, [&seen](const auto& entry) { return !seen.contains(entry.first); });
}

// Sleeps in steps of 50 ms so that stop is noticed soon; the default 1000 ms is 20 steps.
// Returning leaves the ports running until StopAll or the destructor.
void CPortService::Run(const std::atomic<bool>& stop) {
    while (!stop) {
        Scan();
        for (auto waited = std::chrono::milliseconds(0); waited < m_options.scanInterval && !stop;
             waited += std::chrono::milliseconds(50)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

}  // namespace portd
