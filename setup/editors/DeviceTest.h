// The Test buttons: a test print on a printer entry and an opening of a cash drawer entry, made through the
// installed OPOS Control Objects exactly as a point-of-sale application makes them, so that the whole chain
// (Control Object, device entry, service object, port, device) is tried.
#pragma once

#include <string>

namespace setup {
class CLanguageTable;
}

namespace editors {

/// What the printer test prints: the English text, and the two-language one for a "VX6300TH" entry, which
/// is printed with the character set 65001 (UTF-8).
inline constexpr const char16_t* kTestPrintText =
    u"If you can see this text it means the OPOS driver has been installed properly.\n";
inline constexpr const char16_t* kTestPrintTextTwoLanguages =
    u"If you can see this text it means the OPOS driver has been installed properly.\n"
    u"如果您看到此打印的字符串，就说明OPOS 驱动已被成功安装了。\n";
inline constexpr long kTestCharacterSetUtf8 = 65001;
inline constexpr long kTestClaimTimeoutMs = 1000;
inline constexpr long kTestReceiptStation = 2;  ///< PTR_S_RECEIPT

/// How a test ended. The message box shows only success or failure; the step and code tell why (the
/// command line shows them).
struct DeviceTestResult {
    bool success = false;
    /// The first step that failed ("Open", "ClaimDevice", "DeviceEnabled", "CharacterSet", "PrintNormal",
    /// "OpenDrawer"), or "create" when the Control Object could not be created; empty on success.
    std::string failedStep;
    /// The OPOS result code of that step (-1 when the call itself could not be made).
    long resultCode = 0;
    /// Why the call could not be made or the Control Object created; empty otherwise.
    std::string detail;
};

/// The printer test on the entry `name`, given the text of its "Model" column: Open, ClaimDevice (1000 ms),
/// DeviceEnabled; for a "VX6300TH" entry CharacterSet 65001 and the two-language text, else the English
/// text; PrintNormal on the receipt station; then DeviceEnabled off, ReleaseDevice and Close, whatever
/// failed. It succeeds when PrintNormal answers 0.
DeviceTestResult RunPrinterTest(const std::u16string& name, const std::u16string& modelText);

/// The drawer test on the entry `name`: Open, ClaimDevice (1000 ms), DeviceEnabled and OpenDrawer, each only
/// after the one before succeeded; then DeviceEnabled off, ReleaseDevice and Close, whatever failed.
DeviceTestResult RunDrawerTest(const std::u16string& name);

/// Shows the result in a message box: "Success!" (20002) or "Error executing test!" (20001) under
/// "Information" (20003).
void ShowTestResult(const DeviceTestResult& result, const setup::CLanguageTable& texts);

/// The Test buttons of the pages: the test, then its message box.
void TestPrinter(const std::u16string& name, const std::u16string& modelText, const setup::CLanguageTable& texts);
void TestDrawer(const std::u16string& name, const setup::CLanguageTable& texts);

}  // namespace editors
