// Records of the virtual serial ports: what they lead to, and the records that are refused with a reason.
#include "tools/portd/PortTarget.h"

#include <gtest/gtest.h>

#include "PortdTest.h"
#include "common/ports/PortsManager.h"

namespace portd::testing {
namespace {

// Builds a 528-byte record: the type in bytes 0 to 3, the text as UTF-16 from textAt, the TCP port
// in bytes 520 and 521, all with the low byte first. Port 9100 is 0x238C, so byte 520 is 0x8C and
// byte 521 is 0x23. The text must end before byte 520, which from offset 8 leaves room for 256
// units.
Bytes Record(std::uint32_t type, std::u16string_view text, std::uint16_t tcpPort, std::size_t textAt = 8) {
    Bytes bytes(528, 0);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(type >> (8 * i));
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[textAt + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes[textAt + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    bytes[520] = static_cast<std::uint8_t>(tcpPort & 0xFF);
    bytes[521] = static_cast<std::uint8_t>(tcpPort >> 8);
    return bytes;
}

TEST(PortTarget, RecordsAreReadOrRefusedWithTheReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string describedOrReason;
    };
    // "Any" is placed at offset 16 and the other texts at 8, as a USB record keeps its text
    // elsewhere. The 527 zero bytes also have type 0 but must give the length as reason, so the
    // length is checked before the type.
    const std::vector<Case> cases = {
        {"Ethernet", Record(2, u"192.168.0.20", 9100), "Ethernet 192.168.0.20:9100"},
        {"Ethernet IPv6", Record(2, u"::1", 9100), "Ethernet [::1]:9100"},
        {"parallel", Record(3, u"LPT2", 0), "parallel LPT2"},
        {"parallel, lower case with colon", Record(3, u"lpt1:", 0), "parallel LPT1"},
        {"USB Any", Record(1, u"Any", 0, 16), "USB any printer"},
        {"USB maker's ids", Record(1, u"", 0), "USB printer with the maker's ids"},
        {"too short", Bytes(527, 0), "the record is 527 bytes long, not 528"},
        {"too long", Bytes(600, 2), "the record is 600 bytes long, not 528"},
        {"never set", Record(0, u"", 0), "unknown connection type 0"},
        {"unknown type", Record(7, u"10.0.0.1", 9100), "unknown connection type 7"},
        {"host name", Record(2, u"printer.local", 9100), "the address \"printer.local\" is not an IP address"},
        {"bad dotted text", Record(2, u"10.0.0.256", 9100), "the address \"10.0.0.256\" is not an IP address"},
        {"empty address", Record(2, u"", 9100), "the address \"\" is not an IP address"},
        {"port 0", Record(2, u"10.0.0.1", 0), "the TCP port is 0"},
        {"parallel COM1", Record(3, u"COM1", 0), "the target port \"COM1\" is not a parallel port (LPTn)"},
        {"parallel LPT0", Record(3, u"LPT0", 0), "the target port \"LPT0\" is not a parallel port (LPTn)"},
    };
    for (const Case& c : cases) {
        const ReadResult read = ParseRecord(c.bytes.data(), c.bytes.size());
        // One column serves both outcomes: a parsed record is compared by its description, a
        // refused one by its reason.
        EXPECT_EQ(read.target ? Describe(*read.target) : read.reason, c.describedOrReason) << c.name;
    }
    // Checks the fields themselves and not just the description. 4242 is 0x1092, two different
    // bytes, so swapped bytes would show.
    const Bytes ethernet = Record(2, u"10.1.2.3", 4242);
    const ReadResult read = ParseRecord(ethernet.data(), ethernet.size());
    ASSERT_TRUE(read.target);
    EXPECT_EQ(read.target->address, "10.1.2.3");
    EXPECT_EQ(read.target->tcpPort, 4242);
}

// Only the tests that go through the store need its set-up; ParseRecord works on bytes alone and
// is tested without a fixture.
class PortTargetStoreTest : public CPortdTest {};

TEST_F(PortTargetStoreTest, RecordsWrittenByTheSetupCodeAreReadBack) {
    WriteEthernetRecord(u"COM7", u"127.0.0.1", 9100);
    WriteParallelRecord(u"COM8", u"LPT1");
    WriteUsbRecord(u"COM9");
    // The bytes are a valid Ethernet record, so only the value's type can be the cause of the
    // refusal.
    WriteRawRecord(u"COM10", Record(2, u"10.0.0.1", 9100), 1);  // text, not binary
    EXPECT_EQ(Describe(*ReadPortTarget(u"COM7").target), "Ethernet 127.0.0.1:9100");
    EXPECT_EQ(Describe(*ReadPortTarget(u"COM8").target), "parallel LPT1");
    EXPECT_EQ(Describe(*ReadPortTarget(u"COM9").target), "USB any printer");
    EXPECT_EQ(ReadPortTarget(u"COM10").reason, "\"Config\" is of type 1, not binary");
    // Nothing was written for COM11: a missing record is reported as a reason like the others.
    EXPECT_EQ(ReadPortTarget(u"COM11").reason, "no record");
}

}  // namespace
}  // namespace portd::testing
