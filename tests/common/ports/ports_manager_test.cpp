// The virtual serial port record: byte layout, the loaded gate, and missing or malformed records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ports/PortsManager.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace {

using common::CPortsManager;
using platform::BYTE;
using platform::DWORD;

// Checks the 528-byte record that describes a virtual serial port, both through the manager and as
// raw bytes in the store. The manager edits a buffer in memory: LoadConfig must be called first,
// even if it finds no record, because the setters do nothing before that; SaveConfig then writes
// the buffer under the port's key. The fixture's raw helpers bypass the manager, so that a layout
// mistake made equally in loading and saving still shows. Each test has its own store file.
class PortsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // directories. A leftover directory of the same name is removed first, so the store starts
        // empty.
        m_dir = std::filesystem::temp_directory_path() /
                ("trw-ports-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        platform::SetRegistryStorePath((m_dir / "config.db").string());
    }
    void TearDown() override {
        platform::ClearRegistryFaults();
        platform::SetRegistryStorePath({});
        std::filesystem::remove_all(m_dir);
    }

    // The raw "Config" value of a port, written or read past the manager.
    static void WriteRaw(std::u16string_view port, const std::vector<BYTE>& bytes,
                         DWORD type = platform::REG_BINARY) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, CPortsManager::ConfigKeyPath(port)),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(u"Config", bytes, type), platform::ERROR_SUCCESS);
    }
    // A missing key and a missing value both give an empty vector, which fails the size checks in
    // the tests.
    static std::vector<BYTE> ReadRaw(std::u16string_view port) {
        platform::RegistryKey key;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, CPortsManager::ConfigKeyPath(port)) !=
            platform::ERROR_SUCCESS) {
            return {};
        }
        return key.QueryBinary(u"Config").value_or(std::vector<BYTE>{});
    }

    std::filesystem::path m_dir;
};

TEST_F(PortsManagerTest, NothingChangesBeforeALoad) {
    CPortsManager manager;
    manager.SetParallelLink();
    manager.SetUsbLink();
    manager.SetModelFlag();
    EXPECT_EQ(manager.GetRecord(), CPortsManager::Record{});
    EXPECT_FALSE(manager.IsParallelLink());
    EXPECT_FALSE(manager.IsUsbLink());
    EXPECT_FALSE(manager.GetModelFlag());
}

TEST_F(PortsManagerTest, ParallelRecordHasTheExactLayout) {
    CPortsManager manager;
    // The load fails, yet it opens the gate for the setters that follow; without this call they
    // would leave the record at zero.
    EXPECT_FALSE(manager.LoadConfig(u"COM5"));  // no record yet: buffer stays zero
    EXPECT_EQ(manager.GetRecord(), CPortsManager::Record{});
    manager.SetParallelLink();
    manager.SetTargetPort(u"LPT1");
    manager.SetModelFlag();
    ASSERT_TRUE(manager.SaveConfig(u"COM5"));

    const std::vector<BYTE> raw = ReadRaw(u"COM5");
    ASSERT_EQ(raw.size(), 528u);
    std::vector<BYTE> expected(528, 0);
    // Byte 0 is the link kind: 3 here, 2 for Ethernet and 1 for USB in the tests below. Byte 4 is
    // the model flag, and the target port starts at byte 8 as UTF-16 with the low byte first, so
    // the letters L, P, T, 1 fall on bytes 8, 10, 12 and 14.
    expected[0] = 3;
    expected[4] = 1;
    const char16_t* text = u"LPT1";
    for (int i = 0; i < 4; ++i) {
        expected[8 + 2 * i] = static_cast<BYTE>(text[i]);
    }
    EXPECT_EQ(raw, expected);

    CPortsManager reader;
    ASSERT_TRUE(reader.LoadConfig(u"com5"));  // key names ignore letter case
    EXPECT_TRUE(reader.IsParallelLink());
    EXPECT_EQ(reader.GetTargetPort(), u"LPT1");
    EXPECT_TRUE(reader.GetModelFlag());
    std::u16string address;
    DWORD port = 0;
    EXPECT_FALSE(reader.GetEthernetAddress(address, port));
}

TEST_F(PortsManagerTest, EthernetAddressOnlyOnEthernetRecords) {
    CPortsManager manager;
    manager.LoadConfig(u"COM6");
    manager.SetParallelLink();
    const CPortsManager::Record before = manager.GetRecord();
    // On a parallel record the call must change nothing, since the address would overwrite the
    // bytes from 8 on that hold the target port.
    manager.SetEthernetAddress(u"10.0.0.9", 9100);
    EXPECT_EQ(manager.GetRecord(), before);

    manager.SetEthernetLink();
    manager.SetEthernetAddress(u"192.168.10.20", 0x12345);  // only the low 16 bits are kept
    EXPECT_EQ(manager.GetTargetPort(), u"");
    std::u16string address;
    DWORD port = 0;
    ASSERT_TRUE(manager.GetEthernetAddress(address, port));
    EXPECT_EQ(address, u"192.168.10.20");
    EXPECT_EQ(port, 0x2345u);
    ASSERT_TRUE(manager.SaveConfig(u"COM6"));
    const std::vector<BYTE> raw = ReadRaw(u"COM6");
    ASSERT_EQ(raw.size(), 528u);
    EXPECT_EQ(raw[0], 2);
    // The port follows the address text at byte 520, low byte first: 0x12345 is cut to 0x2345 and
    // stored as 45 23.
    EXPECT_EQ(raw[520], 0x45);
    EXPECT_EQ(raw[521], 0x23);

    // An over-long address is cut to 255 characters and stays zero-terminated inside its 512 bytes.
    manager.SetEthernetAddress(std::u16string(300, u'9'), 1);
    ASSERT_TRUE(manager.GetEthernetAddress(address, port));
    EXPECT_EQ(address.size(), 255u);
    EXPECT_EQ(manager.GetRecord()[8 + 510], 0);
}

TEST_F(PortsManagerTest, UsbLinkKeepsTheBytesItDoesNotOwn) {
    std::vector<BYTE> stored(528, 0);
    // Marks bytes 8 to 15 and 522 to 527, which SetUsbLink does not write. They must come back
    // unchanged, so the record has to be edited in place and not rebuilt.
    for (int i = 8; i < 16; ++i) {
        stored[i] = static_cast<BYTE>(0xA0 + i);
    }
    for (int i = 522; i < 528; ++i) {
        stored[i] = static_cast<BYTE>(i);
    }
    WriteRaw(u"COM7", stored);

    CPortsManager manager;
    ASSERT_TRUE(manager.LoadConfig(u"COM7"));
    manager.SetUsbLink();
    ASSERT_TRUE(manager.SaveConfig(u"COM7"));
    std::vector<BYTE> expected = stored;
    expected[0] = 1;
    const char16_t* any = u"Any";
    // Four steps for three letters: the last one covers the terminator, so the text takes bytes 16
    // to 23.
    for (int i = 0; i < 4; ++i) {
        expected[16 + 2 * i] = static_cast<BYTE>(any[i]);
        expected[17 + 2 * i] = 0;
    }
    EXPECT_EQ(ReadRaw(u"COM7"), expected);
    EXPECT_TRUE(manager.IsUsbLink());
    EXPECT_FALSE(manager.IsEthernetLink());
}

TEST_F(PortsManagerTest, MalformedRecordsCountAsMissing) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        DWORD type;
    };
    // The sizes are one byte off on either side, and the third case has the right size but the
    // wrong type. The filler 3 would read as a parallel link in byte 0, so a record accepted by
    // mistake could not pass for a zeroed one.
    const Case cases[] = {
        {"short", std::vector<BYTE>(527, 3), platform::REG_BINARY},
        {"long", std::vector<BYTE>(529, 3), platform::REG_BINARY},
        {"wrong type", std::vector<BYTE>(528, 3), platform::REG_SZ},
    };
    for (const Case& c : cases) {
        // Also replaces the valid record that the previous case saved under the same port.
        WriteRaw(u"COM8", c.bytes, c.type);
        CPortsManager manager;
        EXPECT_FALSE(manager.LoadConfig(u"COM8")) << c.name;
        EXPECT_EQ(manager.LastError(), platform::ERROR_INVALID_DATA) << c.name;
        // The error is kept in the manager and also set as the platform's last error; callers can
        // read either.
        EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(platform::ERROR_INVALID_DATA)) << c.name;
        EXPECT_EQ(manager.GetRecord(), CPortsManager::Record{}) << c.name;
        // The setup program then builds a new record from the zeroed buffer and writes it on save.
        manager.SetParallelLink();
        EXPECT_TRUE(manager.SaveConfig(u"COM8")) << c.name;
        EXPECT_EQ(ReadRaw(u"COM8").size(), 528u) << c.name;
    }
}

TEST_F(PortsManagerTest, LoadFailureKeepsTheBuffer) {
    CPortsManager manager;
    // Finds no record either; it is called so that the setters below take effect.
    manager.LoadConfig(u"COM9");
    manager.SetEthernetLink();
    manager.SetEthernetAddress(u"10.1.1.1", 9100);
    const CPortsManager::Record before = manager.GetRecord();
    // A failed load does not clear the buffer, so the COM9 settings are still in it. A caller that
    // reuses one manager for several ports has to allow for this.
    EXPECT_FALSE(manager.LoadConfig(u"COM10"));
    EXPECT_EQ(manager.LastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(manager.GetRecord(), before);
}

TEST_F(PortsManagerTest, PortNamesAndStoreFailures) {
    // An empty port name is replaced by "COM?", so the key path never ends at the parent key.
    EXPECT_EQ(CPortsManager::ConfigKeyPath(u""), u"SOFTWARE\\Tarnwick\\VirtualSerialDriver\\COM?");
    CPortsManager manager;
    manager.LoadConfig(u"");
    manager.SetParallelLink();
    ASSERT_TRUE(manager.SaveConfig(u""));
    EXPECT_EQ(ReadRaw(u"COM?").size(), 528u);

    // A name that would reach another key is refused.
    EXPECT_FALSE(manager.SaveConfig(u"COM5\\Other"));
    EXPECT_EQ(manager.LastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(manager.LoadConfig(u"..\\COM5"));

    platform::InjectRegistryFault("full", -1);
    EXPECT_FALSE(manager.SaveConfig(u"COM11"));
    EXPECT_EQ(manager.LastError(), platform::ERROR_GEN_FAILURE);
}

}  // namespace
