// The device list: the udev list on this machine, ports registered in the store, and the test factory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeDeviceList.h"
#include "platform/ComNames.h"
#include "platform/DeviceList.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace {

using platform::DeviceInfo;

// Gives each test its own registry store in a scratch directory named after the process id and the
// test, so neither another test nor another run in parallel can add ports to its list. The store
// path is a setting for the whole process, which is why TearDown has to change it back.
class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("trw-devlist-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left a directory behind, and its store
        // would bring old port keys into this test.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        platform::SetRegistryStorePath((m_dir / "config.db").string());
    }
    void TearDown() override {
        // The store path is moved off m_dir before the directory goes, so nothing is pointed at a
        // deleted place.
        platform::SetRegistryStorePath({});
        std::filesystem::remove_all(m_dir);
    }

    // Registers a port as the virtual serial port bridge does.
    static void Register(std::u16string_view instance, std::u16string_view hardwareIds,
                         platform::DWORD idType, std::u16string_view devicePath,
                         std::u16string_view portName) {
        // An empty hardwareIds, devicePath or portName leaves that value out of the key instead of
        // storing an empty one. A failed ASSERT returns from this helper only; the calling test
        // goes on.
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, std::u16string(platform::kRegisteredPortsKey) +
                                                               u"\\" + std::u16string(instance)),
                  platform::ERROR_SUCCESS);
        if (!hardwareIds.empty()) {
            std::vector<platform::BYTE> bytes;
            // The text is laid out by hand as UTF-16, low byte first, so that it can be stored
            // under whichever type idType names: 'U' becomes 55 00.
            for (const char16_t c : hardwareIds) {
                bytes.push_back(static_cast<platform::BYTE>(c & 0xFF));
                bytes.push_back(static_cast<platform::BYTE>(c >> 8));
            }
            // Four zero bytes are two UTF-16 terminators, one for the string and one for a list of
            // strings. They are written for every idType.
            bytes.insert(bytes.end(), {0, 0, 0, 0});
            ASSERT_EQ(key.SetBinary(u"HardwareID", bytes, idType), platform::ERROR_SUCCESS);
        }
        ASSERT_EQ(key.SetString(u"DeviceDesc", u"Virtual Serial Port"), platform::ERROR_SUCCESS);
        if (!devicePath.empty()) {
            ASSERT_EQ(key.SetString(u"DevicePath", devicePath), platform::ERROR_SUCCESS);
        }
        if (!portName.empty()) {
            ASSERT_EQ(key.SetString(u"PortName", portName), platform::ERROR_SUCCESS);
        }
    }

    std::filesystem::path m_dir;
};

TEST_F(DeviceListTest, UdevListsOnlyRealPorts) {
    const auto list = platform::CreateUdevDeviceList();
    const std::optional<std::vector<DeviceInfo>> ports = list->PresentDevices(platform::kPortsClass);
    // No value means that the query could not be made, which differs from an empty list, so the
    // test is skipped and not failed.
    if (!ports) {
        GTEST_SKIP() << "no udev on this machine";
    }
    for (const DeviceInfo& port : *ports) {
        EXPECT_FALSE(port.hardwareIds.empty()) << port.devicePath;
        EXPECT_FALSE(port.devicePath.empty());
        // Virtual consoles and pseudo-terminals are not ports.
        EXPECT_FALSE(port.devicePath.starts_with("/dev/pts/")) << port.devicePath;
        EXPECT_NE(port.devicePath, "/dev/tty0");
        EXPECT_NE(port.devicePath, "/dev/console");
    }
    EXPECT_TRUE(list->PresentDevices(platform::kUsbClass).has_value());
    // The fallback holds one default entry, so a missing result fails here too: an unknown class
    // has to answer with an empty list.
    EXPECT_TRUE(list->PresentDevices(u"NoSuchClass").value_or(std::vector<DeviceInfo>{1}).empty());
}

TEST_F(DeviceListTest, RegisteredPortsAreListedWhilePresent) {
    const std::string present = (m_dir / "bridge0").string();
    // An ordinary file is enough to make the device path of record 0000 exist.
    std::ofstream(present).put('\n');
    Register(u"0000", u"UMDF\\TRWUNI", 7, platform::Utf8ToUtf16(present), u"");
    Register(u"0001", u"UMDF\\TRWUNI", platform::REG_SZ, u"", u"COM21");
    Register(u"0002", u"UMDF\\TRWUNI", platform::REG_SZ, u"/nonexistent/bridge1", u"COM22");  // bridge gone
    Register(u"0003", u"", platform::REG_SZ, u"", u"COM23");  // no hardware id

    const std::optional<std::vector<DeviceInfo>> ports =
        platform::CreateUdevDeviceList()->PresentDevices(platform::kPortsClass);
    if (!ports) {
        GTEST_SKIP() << "no udev on this machine";
    }
    std::vector<const DeviceInfo*> registered;
    for (const DeviceInfo& port : *ports) {
        // The machine's own ports are in the same list, so the test's records are picked out by
        // their hardware id. The pointers stay valid because ports is const and outlives them.
        if (!port.hardwareIds.empty() && port.hardwareIds.front() == u"UMDF\\TRWUNI") {
            registered.push_back(&port);
        }
    }
    // Record 0002 drops out because its path does not exist. Record 0003 has no hardware id, so
    // the filter above would pass it over in any case. The indexing below needs this count.
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0]->devicePath, present);
    ASSERT_TRUE(registered[0]->portName.has_value());
    // Record 0000 stored no PortName, so its name has to match the one looked up for its path. The
    // next check rules out both being empty.
    EXPECT_EQ(*registered[0]->portName, platform::LookupComName(present));  // assigned through the table
    EXPECT_NE(*registered[0]->portName, u"");
    EXPECT_EQ(registered[0]->description, u"Virtual Serial Port");
    EXPECT_EQ(registered[1]->portName, u"COM21");
}

TEST(DeviceListFactory, FakeReplacesTheMachineListWhileInScope) {
    auto fake = std::make_shared<platform::FakeDeviceList>();
    fake->AddPort(platform::FakeDeviceList::VirtualPort(u"COM5"));
    {
        platform::ScopedDeviceList scope(fake);
        const auto ports = platform::CreateDeviceList()->PresentDevices(platform::kPortsClass);
        ASSERT_TRUE(ports.has_value());
        ASSERT_EQ(ports->size(), 1u);
        EXPECT_EQ(ports->front().portName, u"COM5");
        EXPECT_EQ(fake->QueryCount(), 1);
    }
    // The result is ignored because it depends on the machine. What matters is that the fake's
    // count stays at 1 once the scope has ended.
    platform::CreateDeviceList()->PresentDevices(platform::kPortsClass);
    EXPECT_EQ(fake->QueryCount(), 1);
}

}  // namespace
