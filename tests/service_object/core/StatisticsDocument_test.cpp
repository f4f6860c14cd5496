// The statistics document: exact frame, values parsed back, and well-formed whatever the texts hold.
#include <string>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/Xml.h"
#include "service_object/core/StatisticsDocument.h"

namespace svc {
namespace {

// Pins down the statistics document in two ways: one test compares the whole text character for
// character, and another feeds awkward interface texts through BuildStatisticsDocument and parses
// the result back. FirmwareRevision and EscapeXml are also checked on their own, so a failure in
// the parsed test can be told apart from one in a helper. The namespace constant is compared with
// what the parser reports for the root element, so its trailing slash matters.
constexpr const char16_t* kNamespace = u"http://www.nrf-arts.org/UnifiedPOS/namespace/";

TEST(StatisticsDocument, DrawerDocumentIsExact) {
    const std::u16string doc =
        BuildStatisticsDocument({u"CashDrawer", u"Corvelle Cash Drawer", 0x12, u"RJ-12"});
    EXPECT_EQ(doc,
              u"<?xml version='1.0' ?><UPOSStat version=\"1.11.0\" "
              u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              u"xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
              u"xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">"
              u"<Event><Parameter><Name>RequestedStatistic</Name><Value></Value></Parameter></Event>"
              u"<Equipment><UnifiedPOSVersion>1.11</UnifiedPOSVersion><DeviceCategory UPOS=\"CashDrawer\"/>"
              u"<ManufacturerName>Corvelle</ManufacturerName><ModelName>Corvelle Cash Drawer</ModelName>"
              u"<SerialNumber></SerialNumber><FirmwareRevision>1.2</FirmwareRevision>"
              u"<Interface>RJ-12</Interface><InstallationDate></InstallationDate></Equipment></UPOSStat>");
}

// Each half of the byte is added to the character '0' rather than printed as hex. For 0x9A the
// high half 9 loses its top bit and gives 1, while the low half 10 gives ':', the character ten
// places after '0'.
TEST(StatisticsDocument, FirmwareRevisionFromTheVersionByte) {
    EXPECT_EQ(FirmwareRevision(0x9A), u"1.:");  // bit 7 is not part of the major digit
    EXPECT_EQ(FirmwareRevision(0x00), u"0.0");
    EXPECT_EQ(FirmwareRevision(0x7F), u"7.?");
}

TEST(StatisticsDocument, AnyInterfaceTextKeepsTheDocumentWellFormed) {
    struct Case {
        std::u16string interfaceName;
        std::u16string parsedBack;  // what a reader of the document sees
    };
    // The string with a NUL passes its length, 9, because construction from a bare pointer would
    // stop at the NUL.
    const Case cases[] = {
        {u"COM1", u"COM1"},
        {u"</Interface><Injected/><Interface>", u"</Interface><Injected/><Interface>"},
        {u"a&b<c>d\"e'f", u"a&b<c>d\"e'f"},
        {u"]]>&amp;", u"]]>&amp;"},
        {std::u16string(u"nul\0ctl\u0001\u001F", 9), u"nul\uFFFDctl\uFFFD\uFFFD"},
        {u"lone\xD800surrogate\xDC00", u"lone\uFFFDsurrogate\uFFFD"},
        {u"\U0001F5A8 printer", u"\U0001F5A8 printer"},
    };
    for (const Case& c : cases) {
        const std::u16string& text = c.interfaceName;
        const std::u16string doc = BuildStatisticsDocument({u"POSPrinter", u"VX6100TH", 0x9A, text});
        auto parsed = platform::CreateXmlDocument();
        ASSERT_TRUE(parsed->Parse(doc))
            << platform::Utf16ToUtf8(doc) << ": " << platform::Utf16ToUtf8(parsed->Error());
        const platform::XmlElement* root = parsed->Root();
        EXPECT_EQ(root->name, u"UPOSStat");
        EXPECT_EQ(root->namespaceUri, kNamespace);
        EXPECT_EQ(root->Attribute(u"version"), u"1.11.0");
        EXPECT_EQ(root->Attribute(u"xsi:schemaLocation"), std::u16string(kNamespace) + u" UPOSStat.xsd");
        ASSERT_EQ(root->children.size(), 2u);
        const platform::XmlElement* equipment = root->Child(u"Equipment");
        ASSERT_NE(equipment, nullptr);
        // Well-formedness alone would not catch the injected markup: unescaped, that case still
        // parses but gives 10 children instead of 8.
        EXPECT_EQ(equipment->children.size(), 8u);
        EXPECT_EQ(equipment->Child(u"DeviceCategory")->Attribute(u"UPOS"), u"POSPrinter");
        EXPECT_EQ(equipment->Child(u"ModelName")->text, u"VX6100TH");
        EXPECT_EQ(equipment->Child(u"FirmwareRevision")->text, u"1.:");
        EXPECT_EQ(equipment->Child(u"Interface")->text, c.parsedBack) << platform::Utf16ToUtf8(doc);
    }
}

TEST(StatisticsDocument, EscapesMarkupAndReplacesForbiddenCharacters) {
    EXPECT_EQ(EscapeXml(u"a&b<c>d\"e'f"), u"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // Tab and newline are legal in XML 1.0 and stay as they are; NUL and U+0001 are not and become
    // U+FFFD.
    EXPECT_EQ(EscapeXml(std::u16string(u"x\0y\u0001\tz\n", 7)), u"x\uFFFDy\uFFFD\tz\n");
    EXPECT_EQ(EscapeXml(u"\xD800x\xDC00\U0001F5A8\uFFFE"), u"\uFFFDx\uFFFD\U0001F5A8\uFFFD");
}

}  // namespace
}  // namespace svc
