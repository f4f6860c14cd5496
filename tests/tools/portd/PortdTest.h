// Fixture of the port service tests: a private store, a run directory for the ports, the service's log lines,
// and helpers that write records and talk to a port as the driver does.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StoreTest.h"
#include "platform/SerialDevice.h"
#include "tools/portd/PortService.h"

namespace portd::testing {

using Bytes = std::vector<std::uint8_t>;

class CPortdTest : public svc::testing::CStoreTest {
protected:
    CPortdTest() : CStoreTest("portd") {}

    void SetUp() override;
    void TearDown() override;

    /// Options with fast scans and retries, ports in m_dir / "run", stand-in device folders in m_dir.
    ServiceOptions FastOptions() const;

    /// Writes the record of an Ethernet port through the setup program's record code.
    static void WriteEthernetRecord(const std::u16string& port, const std::u16string& address, unsigned tcpPort);
    static void WriteParallelRecord(const std::u16string& port, const std::u16string& target);
    static void WriteUsbRecord(const std::u16string& port);
    /// Writes raw bytes as the port's "Config" value (any size, any type).
    static void WriteRawRecord(const std::u16string& port, const Bytes& bytes, unsigned type = 3);

    /// Opens a port by its COM name as the driver does (name table, exclusive, line time-outs).
    static std::unique_ptr<platform::SerialDevice> OpenPort(const std::u16string& comName);
    /// Writes all bytes; false when the port refused or timed out.
    static bool WriteAll(platform::SerialDevice& port, const Bytes& bytes);

    /// The log lines so far that contain text.
    std::vector<std::string> LogLines(const std::string& text) const;

    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;  // guarded by m_logMutex
};

/// A printer device stand-in: a pseudo-terminal whose device is offered at a path (as /dev/usb/lp0 would be);
/// the test reads and answers on the other side. Disappear removes it, Appear makes a new one at the path.
class CStandInDevice {
public:
    explicit CStandInDevice(std::string path);
    ~CStandInDevice();
    bool Appear();
    void Disappear();
    /// Reads until count bytes came or the time passed.
    Bytes Read(std::size_t count, int timeoutMs = 2000);
    bool Write(const Bytes& bytes);

private:
    std::string m_path;
    int m_master = -1;
};

}  // namespace portd::testing
