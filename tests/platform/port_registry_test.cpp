// Registration of virtual serial ports: the device list entry and the COM name, taken over from a device that
// is gone, refused while another device holds the name, and withdrawn together.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ComNames.h"
#include "platform/DeviceList.h"
#include "platform/PortRegistry.h"
#include "platform/Registry.h"

namespace {

// Registers virtual ports in a throwaway store and checks the outcome from two sides: the list of
// present devices and the path a COM name resolves to. Each test gets its own directory holding
// the store and two empty files that play the device nodes, so deleting such a file makes a device
// "gone". The store path is process-wide state, so it is set before a registry is created and
// reset before the directory goes.
class PortRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("trw-portreg-" + std::to_string(::getpid()));
        // Process ids are reused, so a directory left by an earlier run may still be here.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        platform::SetRegistryStorePath((m_dir / "config.db").string());
        std::ofstream((m_dir / "port").string()) << "";
        std::ofstream((m_dir / "other").string()) << "";
    }
    void TearDown() override {
        platform::SetRegistryStorePath({});
        std::filesystem::remove_all(m_dir);
    }
    // The instance follows from the name: COM7 gives TRWUNI_COM7, the string Withdraw() is called
    // with.
    platform::VirtualPort Port(const std::string& file, std::u16string name = u"COM7") const {
        return {u"TRWUNI_" + name, {u"UMDF\\TRWUNI"}, u"Virtual serial port", (m_dir / file).string(), name};
    }
    static std::vector<platform::DeviceInfo> Registered() {
        std::vector<platform::DeviceInfo> ports;
        const auto present = platform::CreateUdevDeviceList()->PresentDevices(platform::kPortsClass);
        // A failed enumeration counts as no ports, and ports of other drivers are skipped by their
        // first hardware id.
        for (const platform::DeviceInfo& info : present.value_or(std::vector<platform::DeviceInfo>{})) {
            if (!info.hardwareIds.empty() && info.hardwareIds[0] == u"UMDF\\TRWUNI") ports.push_back(info);
        }
        return ports;
    }

    std::filesystem::path m_dir;
};

TEST_F(PortRegistryTest, RegisteredPortIsListedAndItsComNameOpensItsDevice) {
    auto registry = platform::CreateStorePortRegistry();
    ASSERT_EQ(registry->Register(Port("port")), platform::ERROR_SUCCESS);
    ASSERT_EQ(registry->Register(Port("port")), platform::ERROR_SUCCESS) << "again: the same registration";
    const auto ports = Registered();
    ASSERT_EQ(ports.size(), 1U);
    EXPECT_EQ(ports[0].portName, u"COM7");
    EXPECT_EQ(ports[0].description, u"Virtual serial port");
    EXPECT_EQ(platform::ResolvePortPath(u"COM7"), (m_dir / "port").string());

    ASSERT_EQ(registry->Withdraw(u"TRWUNI_COM7"), platform::ERROR_SUCCESS);
    EXPECT_TRUE(Registered().empty());
    // Without a registration COMn falls back to ttyS(n-1), so COM7 is ttyS6.
    EXPECT_EQ(platform::ResolvePortPath(u"COM7"), "/dev/ttyS6") << "the default again";
    EXPECT_EQ(registry->Withdraw(u"TRWUNI_COM7"), platform::ERROR_SUCCESS) << "nothing left to withdraw";
}

TEST_F(PortRegistryTest, ComNameHeldByAPresentDeviceIsRefusedAndByAGoneOneTakenOver) {
    auto registry = platform::CreateStorePortRegistry();
    ASSERT_EQ(registry->Register(Port("other", u"COM8")), platform::ERROR_SUCCESS);
    platform::VirtualPort clash = Port("port", u"COM8");
    // Port() would give both ports the instance TRWUNI_COM8; a clash needs two different instances
    // claiming one name.
    clash.instance = u"TRWUNI_second";
    EXPECT_EQ(registry->Register(clash), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(platform::ResolvePortPath(u"COM8"), (m_dir / "other").string());

    std::filesystem::remove(m_dir / "other");  // that device is gone
    EXPECT_EQ(registry->Register(clash), platform::ERROR_SUCCESS);
    EXPECT_EQ(platform::ResolvePortPath(u"COM8"), (m_dir / "port").string());

    struct Bad {
        const char* name;
        platform::VirtualPort port;
    };
    // COM9 is held by nobody, so each refusal below comes from the one spoiled field.
    platform::VirtualPort noIds = Port("port", u"COM9");
    noIds.hardwareIds.clear();
    platform::VirtualPort relative = Port("port", u"COM9");
    relative.devicePath = "port";
    platform::VirtualPort slash = Port("port", u"COM9");
    slash.instance = u"a\\b";
    for (const Bad& bad : {Bad{"not COMn", Port("port", u"LPT1")}, Bad{"no ids", noIds},
                           Bad{"relative path", relative}, Bad{"backslash", slash}}) {
        EXPECT_EQ(registry->Register(bad.port), platform::ERROR_INVALID_PARAMETER) << bad.name;
    }
}

}  // namespace
