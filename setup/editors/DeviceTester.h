// The device tester behind the Test buttons: a test print on a printer entry and an opening of a cash drawer
// entry, made through the installed OPOS Control Objects exactly as a point-of-sale application makes them, so
// that the whole chain (Control Object, device entry, service object, port, device) is tried.
#pragma once

#include <string>

namespace setup {
class CLanguageTable;
}

namespace editors {

/// What the printer test prints, and with which character set, is the model's (common/models).
inline constexpr long kTestClaimTimeoutMs = 1000;
inline constexpr long kTestReceiptStation = 2;  ///< PTR_S_RECEIPT

/// How a test ended: success, or the step that failed and why.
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
/// DeviceEnabled; CharacterSet when the model asks for one (VX6300TH: 65001), and the model's test text (the
/// English text for a model no row names); PrintNormal on the receipt station; then DeviceEnabled off, ReleaseDevice and Close, whatever
/// failed. It succeeds when PrintNormal answers 0.
DeviceTestResult RunPrinterTest(const std::u16string& name, const std::u16string& modelText);

/// The drawer test on the entry `name`: Open, ClaimDevice (1000 ms), DeviceEnabled and OpenDrawer, each only
/// after the one before succeeded; then DeviceEnabled off, ReleaseDevice and Close, whatever failed.
DeviceTestResult RunDrawerTest(const std::u16string& name);

/// What the pages' Test buttons call: the printer test and the drawer test, each answering how it ended.
class IDeviceTester {
public:
    virtual ~IDeviceTester() = default;
    virtual DeviceTestResult TestPrinter(const std::u16string& name, const std::u16string& modelText) = 0;
    virtual DeviceTestResult TestDrawer(const std::u16string& name) = 0;
};

/// The tests through the installed OPOS Control Objects (RunPrinterTest, RunDrawerTest).
class CControlDeviceTester : public IDeviceTester {
public:
    DeviceTestResult TestPrinter(const std::u16string& name, const std::u16string& modelText) override {
        return RunPrinterTest(name, modelText);
    }
    DeviceTestResult TestDrawer(const std::u16string& name) override { return RunDrawerTest(name); }
};

/// The message of a failed test, as the command line gives it: the step that failed and why, with what to do
/// where the reason says it ("ClaimDevice: OPOS_E_CLAIMED: another application has claimed the device").
/// Empty for a success.
std::u16string TestFailureReason(const DeviceTestResult& result);

/// Shows the result in a message box: "Success!" (20002), or "Error executing test!" (20001) followed by the
/// reason on a line of its own, under "Information" (20003).
void ShowTestResult(const DeviceTestResult& result, const setup::CLanguageTable& texts);

}  // namespace editors
