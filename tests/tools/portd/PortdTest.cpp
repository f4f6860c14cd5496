// Fixture of the port service tests.
#include "PortdTest.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "common/ports/PortsManager.h"
#include "platform/ComNames.h"
#include "platform/Registry.h"
#include "tools/portd/Log.h"

namespace portd::testing {

void CPortdTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(CStoreTest::SetUp());
    // The service may log from a thread other than the test's, so the lines are added under the
    // mutex that LogLines also takes.
    SetLogSink([this](const std::string& line) {
        std::lock_guard guard(m_logMutex);
        m_log.push_back(line);
    });
}

void CPortdTest::TearDown() {
    // The sink holds this, so it is detached before the fixture goes away. A derived fixture stops
    // its service first and calls this afterwards.
    SetLogSink({});
    // A passing test stays quiet; after a failure the service's own log shows what it did.
    if (HasFailure()) {
        std::lock_guard guard(m_logMutex);
        for (const std::string& line : m_log) std::printf("%s\n", line.c_str());
    }
    CStoreTest::TearDown();
}

// The folders are only named here; a test creates those it needs. Retries start at 20 ms and scans
// come every 50 ms, so waits of a few seconds in the tests cover many rounds.
ServiceOptions CPortdTest::FastOptions() const {
    ServiceOptions options;
    options.runDir = (m_dir / "run").string();
    options.devices.usbDir = (m_dir / "usb").string();
    options.devices.parallelDir = (m_dir / "dev").string();
    options.devices.sysfsRoot = (m_dir / "sys").string();
    options.timing.firstRetry = std::chrono::milliseconds(20);
    options.timing.maxRetry = std::chrono::milliseconds(200);
    options.timing.idleCheck = std::chrono::milliseconds(5);
    options.scanInterval = std::chrono::milliseconds(50);
    return options;
}

// Neither the address nor the TCP port is checked on this way: the tests write "not-an-address"
// and port 0 through it and expect the service to refuse them.
void CPortdTest::WriteEthernetRecord(const std::u16string& port, const std::u16string& address, unsigned tcpPort) {
    common::CPortsManager record;
    record.LoadConfig(port);
    record.SetEthernetLink();
    record.SetEthernetAddress(address, tcpPort);
    ASSERT_TRUE(record.SaveConfig(port));
}

void CPortdTest::WriteParallelRecord(const std::u16string& port, const std::u16string& target) {
    common::CPortsManager record;
    record.LoadConfig(port);
    record.SetParallelLink();
    record.SetTargetPort(target);
    ASSERT_TRUE(record.SaveConfig(port));
}

// SetUsbLink alone gives a record that is read back as "USB any printer".
void CPortdTest::WriteUsbRecord(const std::u16string& port) {
    common::CPortsManager record;
    record.LoadConfig(port);
    record.SetUsbLink();
    ASSERT_TRUE(record.SaveConfig(port));
}

// Goes past CPortsManager, so it can store records the setup code would not produce, such as a
// wrong length or a value that is not binary.
void CPortdTest::WriteRawRecord(const std::u16string& port, const Bytes& bytes, unsigned type) {
    platform::RegistryKey key;
    ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, common::CPortsManager::ConfigKeyPath(port)),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinary(common::kConfigValueName, bytes, type), platform::ERROR_SUCCESS);
}

// Returns null when the name leads to no path, the port does not open or the time-outs are not
// accepted, so callers test the pointer before use.
std::unique_ptr<platform::SerialDevice> CPortdTest::OpenPort(const std::u16string& comName) {
    const std::optional<std::string> path = platform::ResolvePortPath(comName);
    if (!path) {
        return nullptr;
    }
    auto port = platform::CreatePosixSerialDevice();
    // The limits are 500 ms plus 10 ms per byte for a read and 1000 ms plus 10 ms per byte for a
    // write. A five-byte reply is thus awaited for at most 550 ms.
    if (port->Open(*path) != platform::ERROR_SUCCESS ||
        !port->SetTimeouts(platform::COMMTIMEOUTS{platform::MAXDWORD, 10, 500, 10, 1000})) {
        return nullptr;
    }
    return port;
}

// A write may take only part of the bytes, so the rest is offered again, each time with a new time
// limit. No bytes to write counts as success without touching the port.
bool CPortdTest::WriteAll(platform::SerialDevice& port, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = port.Write(std::span(bytes).subspan(done));
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns copies, so the caller can look at them after the lock is released while the service goes
// on logging.
std::vector<std::string> CPortdTest::LogLines(const std::string& text) const {
    std::lock_guard guard(m_logMutex);
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

CStandInDevice::CStandInDevice(std::string path) : m_path(std::move(path)) {}

CStandInDevice::~CStandInDevice() {
    Disappear();
}

// Starts by removing the former terminal, so calling it twice leaves one master open and not two.
bool CStandInDevice::Appear() {
    Disappear();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    // The slave side cannot be opened until grantpt and unlockpt have succeeded, so their order
    // before the open below matters.
    if (m_master < 0 || ::grantpt(m_master) < 0 || ::unlockpt(m_master) < 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        return false;
    }
    // The printer's side: raw, so nothing is echoed or edited.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    // The settings belong to the terminal and not to this descriptor; they stay while the master
    // is open, so the slave can be closed again before the relay opens it.
    termios tio{};
    if (slave >= 0 && ::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    if (slave >= 0) {
        ::close(slave);
    }
    // The link is made under another name and renamed, so the path appears in one step. A leftover
    // of that name is unlinked first because symlink fails on an existing one.
    const std::string temp = m_path + ".new";
    ::unlink(temp.c_str());
    return ::symlink(name, temp.c_str()) == 0 && ::rename(temp.c_str(), m_path.c_str()) == 0;
}

// The path goes first, so the old terminal can no longer be opened by name; closing the master
// then hangs up whoever still has it open. The -1 makes a second call, such as the destructor's,
// harmless.
void CStandInDevice::Disappear() {
    ::unlink(m_path.c_str());
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

Bytes CStandInDevice::Read(std::size_t count, int timeoutMs) {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd in{m_master, POLLIN, 0};
        // A hang-up without data is no reason to stop: the relay may not have opened the device
        // yet, so the loop goes on until the deadline.
        if (::poll(&in, 1, 20) <= 0 || !(in.revents & POLLIN)) {
            continue;
        }
        std::uint8_t buffer[512];
        // Never takes more than was asked for; later bytes stay for the next call, which is how a
        // test can check that nothing follows.
        const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), buffer, buffer + n);
        }
    }
    return got;
}

// A partial write counts as failure; the bytes already taken are not withdrawn.
bool CStandInDevice::Write(const Bytes& bytes) {
    return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace portd::testing
