// The printer's health checks and statistics over the simulated printer: status texts by status bytes and
// the statistics document parsed back.
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "service_object/base/Opos.h"
#include "service_object/core/PropertyIndex.h"
#include "service_object/model/CorvellePOSPrinter.h"

namespace svc {
namespace {

using namespace std::chrono_literals;
using Status = std::array<std::uint8_t, 5>;

// Sets the status bytes that the simulated printer reports and checks what the driver makes of
// them. Health texts are built from the reply the link holds, so a test calls Answer and lets it
// return before it calls CheckHealth.
class PrinterHealthTest : public testing::ModelTest {
protected:
    std::unique_ptr<CCorvellePOSPrinter> EnabledPrinter() {
        auto printer = OpenPrinter();
        EXPECT_EQ(printer->Claim(0), OPOS_SUCCESS);
        printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        return printer;
    }

    /// Makes the simulator answer raw and waits until the link holds that reply.
    void Answer(const Status& raw) {
        m_printer->SetRawStatus(raw);
        const auto until = std::chrono::steady_clock::now() + 3s;
        Status seen{};
        // The link picks up a new status in its own time, so the loop looks every 10 ms for up to
        // 3 s. It looks at least once, and the assertion after it turns a timeout into a failure.
        do {
            std::this_thread::sleep_for(10ms);
            m_link->GetStatusBytes(seen.data());
        } while (seen != raw && std::chrono::steady_clock::now() < until);
        ASSERT_EQ(seen, raw);
    }
};

TEST(PrinterStatusCode, FollowsTheBitsInTheirOrder) {
    struct Case {
        Status status;
        int code;
        const char16_t* text;
    };
    // Several rows set more than one condition to fix which one wins. In 12 A0 08 04 08 the 08 04
    // pair alone would give 65, cut error, but the paper-out bit in A0 is tested earlier and gives
    // 32. Likewise 0C in the fourth byte gives 66, although 08 alone gives 63. With 01 as the
    // second byte, bit 7 is clear and the answer is 9, head-up, while 81 gives 24.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00}, 0, u"OFF-LINE"},
        {{0x04, 0x81, 0x00, 0x00, 0x00}, 0, u"OFF-LINE"},
        {{0x98, 0x81, 0x00, 0x00, 0x00}, 24, u"ON-LINE"},  // the link's offline pattern has s0 bit 2 clear
        {{0x12, 0x01, 0x00, 0x00, 0x00}, 9, u"Head-up"},
        {{0x12, 0xA0, 0x08, 0x04, 0x08}, 32, u"No papper"},
        {{0x12, 0x83, 0x08, 0x00, 0x00}, 5, u"Low paper and ON-LINE"},
        {{0x12, 0x80, 0x08, 0x04, 0x00}, 65, u"Cut error"},
        {{0x12, 0x80, 0x00, 0x0C, 0x00}, 66, u"High head temperature"},
        {{0x12, 0x80, 0x00, 0x08, 0x00}, 63, u"Paper eject error"},
        {{0x12, 0x84, 0x00, 0x00, 0x00}, 5, u"Low paper and ON-LINE"},
        {{0x12, 0x81, 0x00, 0x00, 0x00}, 24, u"ON-LINE"},
        {{0x12, 0x90, 0x00, 0x00, 0xFF}, 24, u"ON-LINE"},  // drawer sensor and s4 do not count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCorvellePOSPrinter::StatusCode(c.status.data()), c.code) << c.code;
        EXPECT_EQ(CCorvellePOSPrinter::StatusCodeText(c.code), c.text);
    }
    // No row above produces 64, so its text is checked separately.
    EXPECT_EQ(CCorvellePOSPrinter::StatusCodeText(64), u"Printer buffer full");
}

TEST_F(PrinterHealthTest, HealthTextsFollowThePrinterAndPrintNothing) {
    WritePrinterEntry();
    auto printer = OpenPrinter();
    // The claim is checked before anything else, so an opened but unclaimed printer gets no health
    // text.
    EXPECT_EQ(printer->CheckHealth(1), OPOS_E_NOTCLAIMED);
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // The record starts empty after the enable, so the last check of this test sees only what the
    // health checks themselves might have sent.
    m_printer->ClearReceived();

    struct Case {
        Status status;
        const char16_t* text;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00}, u"Internal Health Check: OFF-LINE"},
        {{0x12, 0x81, 0x00, 0x00, 0x00}, u"Internal Health Check: ON-LINE"},
        {{0x12, 0x01, 0x00, 0x00, 0x00}, u"Internal Health Check: Head-up"},
        {{0x12, 0xA0, 0x00, 0x00, 0x00}, u"Internal Health Check: No papper"},
    };
    for (const Case& c : cases) {
        // CheckHealth succeeds whatever the state, even off-line. Only the text tells the states
        // apart, so the new status must have arrived first.
        Answer(c.status);
        EXPECT_EQ(printer->CheckHealth(1), OPOS_SUCCESS);
        EXPECT_EQ(printer->GetPropertyString(PIDX_CheckHealthText), c.text);
    }
    EXPECT_EQ(printer->CheckHealth(2), OPOS_SUCCESS);
    EXPECT_EQ(
        printer->GetPropertyString(PIDX_CheckHealthText),
        u"External Health Check: To run a self-test, turn off the printer, press and hold the Paper Feed "
        u"button and switch the printer on.");
    EXPECT_EQ(printer->CheckHealth(3), OPOS_E_ILLEGAL);
    // The refused level still replaces the text, so the external one from the call before does not
    // linger.
    EXPECT_EQ(printer->GetPropertyString(PIDX_CheckHealthText),
              u"Interactive Health Check: check health level not supported.");
    EXPECT_TRUE(m_printer->DataBytes().empty());
}

TEST_F(PrinterHealthTest, StatisticsCarryTheFirmwareAndAnyPortNameSafely) {
    // A port name with markup in it: the document stays well-formed and says exactly that name.
    sim::CPrinterSimulator::Options options;
    options.linkPath = (m_dir / "prn<&>'\"x").string();
    // This second simulator has its own link path, and the entry written below points the driver
    // to it instead of the fixture's printer.
    sim::CPrinterSimulator hostile(options);
    ASSERT_TRUE(hostile.Start());
    // Without bit 7, 0x93 becomes 0x13. The high digit is the major number and the low digit the
    // minor one, which gives the 1.3 expected below.
    hostile.SetFirmware(0x93);  // bit 7 is no part of the revision
    WritePrinterEntry(platform::Utf8ToUtf16(options.linkPath));
    auto printer = OpenPrinter();
    // The marker text shows that a refused call leaves the caller's string alone.
    std::u16string statistics = u"unchanged";
    EXPECT_EQ(printer->RetrieveStatistics(statistics), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(statistics, u"unchanged");
    ASSERT_EQ(printer->Claim(0), OPOS_SUCCESS);
    printer->SetPropertyNumber(PIDX_DeviceEnabled, 1);

    ASSERT_EQ(printer->RetrieveStatistics(statistics), OPOS_SUCCESS);
    // A search from the end that may only match at position 0 is a prefix test.
    EXPECT_EQ(statistics.rfind(u"<?xml version='1.0' ?><UPOSStat version=\"1.11.0\" ", 0), 0u);
    auto doc = platform::CreateXmlDocument();
    ASSERT_TRUE(doc->Parse(statistics)) << platform::Utf16ToUtf8(doc->Error());
    const platform::XmlElement* equipment = doc->Root()->Child(u"Equipment");
    // This has to be fatal, because the lines below dereference the pointer.
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(equipment->Child(u"DeviceCategory")->Attribute(u"UPOS"), u"POSPrinter");
    EXPECT_EQ(equipment->Child(u"ModelName")->text, u"VX6100TH");
    EXPECT_EQ(equipment->Child(u"FirmwareRevision")->text, u"1.3");
    // Parsing undoes the escaping, so equality here proves that each markup character in the name
    // survived the round trip.
    EXPECT_EQ(equipment->Child(u"Interface")->text, platform::Utf8ToUtf16(options.linkPath));
    EXPECT_EQ(equipment->Child(u"Injected"), nullptr);

    // A printer that does not answer gives firmware revision 0.0.
    hostile.SetReplyMode(sim::ReplyMode::Silent);
    // A missing reply is not an error for the caller: the call succeeds and only the revision
    // falls back.
    ASSERT_EQ(printer->RetrieveStatistics(statistics), OPOS_SUCCESS);
    ASSERT_TRUE(doc->Parse(statistics));
    // The lookup starts again from the root, because the second Parse made a new document and the
    // earlier element belongs to the first.
    EXPECT_EQ(doc->Root()->Child(u"Equipment")->Child(u"FirmwareRevision")->text, u"0.0");
    printer->Close();
}

}  // namespace
}  // namespace svc
