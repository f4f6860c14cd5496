// The four port lists over a fake device list: filters, letter case, port names and descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceList.h"
#include "common/ports/PortLists.h"

namespace {

using platform::DeviceInfo;
using platform::FakeDeviceList;
using Texts = std::vector<std::u16string>;

// Runs the port listers against a fake device list that the fixture fills with one device per
// filter rule or edge case. Each lister clears and fills two vectors, names and descriptions, and
// returns the number of names. The vectors are filtered separately, so they can differ in length
// and an index in one does not belong to the same index in the other. The later tests change the
// fake after it is installed, by adding a port or making the list unavailable.
DeviceInfo Device(std::vector<std::u16string> ids, std::optional<std::u16string> portName,
                  std::optional<std::u16string> description) {
    DeviceInfo device;
    device.hardwareIds = std::move(ids);
    device.portName = std::move(portName);
    device.description = std::move(description);
    return device;
}

class PortListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The USB printer's serial function, its id in lower case as some drivers report it.
        m_fake->AddPort(FakeDeviceList::UsbPort(u"vid_0b1b&pid_0003", u"COM12"));
        m_fake->AddPort(Device({u"UMDF\\TRWUNI"}, u"COM3:", u"Virtual A"));
        m_fake->AddPort(Device({u"umdf\\trwuni"}, std::nullopt, u"Virtual without name"));
        m_fake->AddPort(Device({u"ACPI\\PNP0501", u"*PNP0501"}, u"COM1", u"Serial 1"));
        m_fake->AddPort(Device({u"ACPI\\PNP0501"}, u"COM", u"Serial three letters"));
        m_fake->AddPort(Device({u"ACPI\\PNP0501"}, u"com4", u"Serial lower case"));
        m_fake->AddPort(Device({u"ACPI\\PNP0400", u"*PNP0400"}, u"LPT1", u"Printer Port"));
        m_fake->AddPort(Device({u"USB\\VID_0403&PID_6001&REV_0600"}, u"COM7", u"FTDI"));
        m_fake->AddPort(Device({u"UMDF\\CORVUNI"}, u"COM8", u"Old virtual"));
        m_fake->AddPort(Device({}, u"COM9", u"No hardware id"));
        // Has the same hardware id as the plain serial ports but no hardware key: the parallel
        // list still describes it, while the plain serial list leaves it out.
        DeviceInfo noKey = Device({u"ACPI\\PNP0501"}, std::nullopt, u"Serial without key");
        noKey.hasHardwareKey = false;
        m_fake->AddPort(noKey);
    }

    std::shared_ptr<FakeDeviceList> m_fake = std::make_shared<FakeDeviceList>();
    // Must stay below m_fake: members are initialised in declaration order, and this one installs
    // the fake that the line above creates.
    platform::ScopedDeviceList m_scope{m_fake};
};

TEST_F(PortListsTest, EachListKeepsItsDevices) {
    using Lister = int (*)(Texts&, Texts&);
    struct Case {
        const char* name;
        Lister list;
        Texts names;
        Texts descriptions;
    };
    // A name gets a closing colon unless it has one, so "COM3:" stays as it is. The bare "COM"
    // gives a description but no name. The parallel list filters names by LPT yet describes each
    // device that has a hardware id, which leaves out only COM9.
    const Case cases[] = {
        {"usb printer", common::ListUsbPrinterPorts, {u"COM12:"}, {u"USB Serial Device"}},
        {"virtual", common::ListVirtualSerialPorts, {u"COM3:"}, {u"Virtual A", u"Virtual without name"}},
        {"parallel",
         common::ListParallelPorts,
         {u"LPT1:"},
         {u"USB Serial Device", u"Virtual A", u"Virtual without name", u"Serial 1", u"Serial three letters",
          u"Serial lower case", u"Printer Port", u"FTDI", u"Old virtual", u"Serial without key"}},
        {"plain serial",
         common::ListPlainSerialPorts,
         {u"COM1:", u"com4:"},
         {u"Serial 1", u"Serial three letters", u"Serial lower case", u"Printer Port"}},
    };
    for (const Case& c : cases) {
        // Old content shows that a lister replaces the vectors and does not append to them.
        Texts names{u"stale"};
        Texts descriptions{u"stale"};
        EXPECT_EQ(c.list(names, descriptions), static_cast<int>(c.names.size())) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
        EXPECT_EQ(descriptions, c.descriptions) << c.name;
    }
}

TEST_F(PortListsTest, FilterMatchesAnyLetterCaseAndCanExclude) {
    Texts names;
    Texts descriptions;
    EXPECT_EQ(common::ListPorts(names, descriptions, u"com", u"usb\\vid_0b1b"), 1);
    EXPECT_EQ(names, (Texts{u"COM12:"}));
    // With the last argument true the id filter is turned round: the two USB devices, COM12 and
    // COM7, drop out. COM9 is missing too, because a device without a hardware id is not listed
    // even when excluding.
    EXPECT_EQ(common::ListPorts(names, descriptions, u"COM", u"USB", true), 4);
    EXPECT_EQ(names, (Texts{u"COM3:", u"COM1:", u"com4:", u"COM8:"}));
}

TEST_F(PortListsTest, DescribePortNamesTheDeviceNodeAndWhatItIs) {
    m_fake->AddPort(FakeDeviceList::UsbPort(u"VID_0403&PID_6001", u"COM20", "/dev/ttyUSB0"));
    const struct {
        const char16_t* port;
        const char16_t* said;
    } cases[] = {
        {u"COM20", u"/dev/ttyUSB0, USB Serial Device"},  // path and description
        {u"com20:", u"/dev/ttyUSB0, USB Serial Device"}, // the list's spelling
        {u"COM1", u"Serial 1"},                          // no device node: the description alone
        {u"COM5", u""},                                  // not in the list
        {u"", u""},
    };
    // The first character's code labels a failure; for the empty name it is the terminator, 0.
    for (const auto& c : cases) EXPECT_EQ(common::DescribePort(c.port), c.said) << static_cast<int>(c.port[0]);
}

TEST_F(PortListsTest, UnavailableDeviceListGivesEmptyLists) {
    m_fake->SetAvailable(false);
    Texts names{u"stale"};
    Texts descriptions{u"stale"};
    // An unavailable list gives the same result as an empty one: a count of 0 and both vectors
    // cleared.
    EXPECT_EQ(common::ListPorts(names, descriptions, u"COM", std::nullopt), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(descriptions.empty());
    EXPECT_EQ(common::ListPlainSerialPorts(names, descriptions), 0);
}

}  // namespace
