// The device tester: the Test buttons through the OPOS Control Objects, called by dispatch id.
#include "editors/DeviceTester.h"

#include <initializer_list>

#include "common/models/ModelCatalog.h"
#include "control/ControlClient.h"
#include "control/ControlIds.h"
#include "editors/EntryName.h"
#include "platform/ComServer.h"
#include "platform/DispatchCall.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/MessageBox.h"
#include "tools/pos/PosText.h"

namespace editors {
namespace {

// Runs the printer and drawer tests through a Control Object and turns their outcome into a
// message. Each test creates a client, wraps its dispatch pointer in CTestCalls, makes the steps
// in device order (open, claim, enable, use) and calls Finish before it asks for the result.
// CTestCalls remembers the first failed step along the way, and TestFailureReason later words it
// for the user.
constexpr int kTextError = 20001;    // "Error executing test!"
constexpr int kTextSuccess = 20002;  // "Success!"
constexpr int kTextCaption = 20003;  // "Information"

/// Calls the members of one Control Object by dispatch id and keeps the first step that failed.
class CTestCalls {
public:
    // The pointer is kept without adding a reference, so the client it came from must outlive this
    // object.
    explicit CTestCalls(platform::IDispatch* object) : m_object(object) {}

    /// A method with a long result; -1 when the call could not be made.
    long Method(const char* step, platform::DISPID id, std::initializer_list<platform::VARIANT> args = {}) {
        platform::VARIANT result;
        // Initialised before the call, so that VariantClear below is valid even when the call
        // fails and writes nothing.
        platform::VariantInit(&result);
        const platform::HRESULT hr = platform::CallDispatch(m_object, id, platform::DispatchKind::Method, args, &result);
        // Stays -1 when the call fails or its result cannot be converted to a long, so neither
        // case can pass for the success code 0.
        long code = -1;
        if (platform::SUCCEEDED(hr) &&
            platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
            code = result.lVal;
        platform::VariantClear(&result);
        Note(step, code, hr);
        return code;
    }

    /// A property put; the step counts as failed when the put is refused or ResultCode is then not 0.
    long Put(const char* step, platform::DISPID id, platform::VARIANT value) {
        const platform::HRESULT hr = platform::CallDispatch(m_object, id, platform::DispatchKind::PropertyPut, {value});
        // A put returns no OPOS code of its own, so ResultCode is read right after it, before
        // another call can change it.
        const long code = platform::SUCCEEDED(hr) ? ResultCode() : -1;
        Note(step, code, hr);
        return code;
    }

    /// The ResultCode property; -1 when it cannot be read.
    long ResultCode() {
        platform::VARIANT result;
        platform::VariantInit(&result);
        const platform::HRESULT hr =
            platform::CallDispatch(m_object, control::kDispIdResultCode, platform::DispatchKind::PropertyGet, {}, &result);
        long code = -1;
        if (platform::SUCCEEDED(hr) &&
            platform::SUCCEEDED(platform::VariantChangeType(&result, &result, 0, platform::VT_I4)))
            code = result.lVal;
        platform::VariantClear(&result);
        return code;
    }

    /// DeviceEnabled off, ReleaseDevice and Close, whatever state the device is in; their results do not
    /// count.
    void Finish() {
        // The order matters: the device is disabled while still claimed, then released, then
        // closed. Results are dropped and not noted, so cleaning up cannot replace the failure
        // already recorded.
        platform::CallDispatch(m_object, control::kDispIdDeviceEnabled, platform::DispatchKind::PropertyPut,
                               {platform::MakeVariantBool(false)});
        for (platform::DISPID id : {control::kDispIdReleaseDevice, control::kDispIdClose}) {
            platform::VARIANT result;
            platform::VariantInit(&result);
            platform::CallDispatch(m_object, id, platform::DispatchKind::Method, {}, &result);
            platform::VariantClear(&result);
        }
    }

    DeviceTestResult Result(bool success) const {
        // Drops a recorded failure: in the printer test an early step may fail and the print still
        // succeed, which counts as success.
        if (success) return DeviceTestResult{true, {}, 0, {}};
        return m_failure;
    }

private:
    void Note(const char* step, long code, platform::HRESULT hr) {
        // Keeps the first failure only. If Open answers 109 and ClaimDevice then 101, the result
        // names Open with 109, the cause rather than its consequence.
        if (!m_failure.failedStep.empty() || (platform::SUCCEEDED(hr) && code == 0)) return;
        m_failure.failedStep = step;
        m_failure.resultCode = code;
        // Filled only when the call itself failed; for an OPOS error the code alone carries the
        // reason.
        if (platform::FAILED(hr)) m_failure.detail = platform::ComErrorText(hr);
    }

    platform::IDispatch* m_object;
    DeviceTestResult m_failure;
};

DeviceTestResult NotCreated(const control::CControlClient& client) {
    return DeviceTestResult{false, "create", -1, client.CreationError()};
}

}  // namespace

DeviceTestResult RunPrinterTest(const std::u16string& name, const std::u16string& modelText) {
    control::CControlClient client = control::CControlClient::POSPrinter();
    if (!client.IsValid()) return NotCreated(client);
    CTestCalls calls(client.Get());
    // What a point-of-sale application does; the print decides, so a failing step before it shows there.
    platform::BStr device(name);
    calls.Method("Open", control::kDispIdOpen, {platform::MakeVariantBstr(device.Get())});
    calls.Method("ClaimDevice", control::kDispIdClaimDevice, {platform::MakeVariantLong(kTestClaimTimeoutMs)});
    calls.Put("DeviceEnabled", control::kDispIdDeviceEnabled, platform::MakeVariantBool(true));
    const common::ModelRow* model = common::FindModel(ModelFromText(modelText));
    // Without a matching model the catalogue's first row supplies the text and character set, so
    // the catalogue must not be empty.
    if (model == nullptr) model = &common::ModelCatalog().front();
    // Zero means the model needs no character set of its own, and the property is left alone.
    if (model->testCharacterSet != 0)
        calls.Put("CharacterSet", control::kDispIdCharacterSet, platform::MakeVariantLong(model->testCharacterSet));
    platform::BStr data(model->testText);
    const long printed = calls.Method("PrintNormal", control::kDispIdPrintNormal,
                                      {platform::MakeVariantLong(kTestReceiptStation), platform::MakeVariantBstr(data.Get())});
    calls.Finish();
    // Only the print's own code counts; the steps before it matter just for the failure report.
    return calls.Result(printed == 0);
}

DeviceTestResult RunDrawerTest(const std::u16string& name) {
    control::CControlClient client = control::CControlClient::CashDrawer();
    if (!client.IsValid()) return NotCreated(client);
    CTestCalls calls(client.Get());
    // Each step only after the one before worked; the Control Object's ResultCode decides.
    platform::BStr device(name);
    calls.Method("Open", control::kDispIdOpen, {platform::MakeVariantBstr(device.Get())});
    // ResultCode, not the method's return value, decides whether the next step runs; the return
    // value still goes into the failure record.
    long result = calls.ResultCode();
    if (result == 0) {
        calls.Method("ClaimDevice", control::kDispIdClaimDevice, {platform::MakeVariantLong(kTestClaimTimeoutMs)});
        result = calls.ResultCode();
    }
    // Put already returns the ResultCode read after it, so no separate read is needed. For
    // OpenDrawer below, the method's own return value decides.
    if (result == 0) result = calls.Put("DeviceEnabled", control::kDispIdDeviceEnabled, platform::MakeVariantBool(true));
    if (result == 0) result = calls.Method("OpenDrawer", control::kDispIdOpenDrawer);
    // Runs after a failed step too, so an opened or claimed drawer is not left held.
    calls.Finish();
    return calls.Result(result == 0);
}

std::u16string TestFailureReason(const DeviceTestResult& result) {
    if (result.success) return {};
    std::string why;
    if (result.failedStep == "create") {
        why = "the OPOS Control Object cannot be created: " + result.detail +
              "; is it installed and registered (trw-regsvr)?";
    } else {
        why = result.detail;
        // Three sources in turn: the COM error text, the OPOS text for a code of 0 or more, and a
        // plain phrase for -1 without detail. A refused claim thus reads "ClaimDevice: " and the
        // text of its code.
        if (why.empty()) why = result.resultCode >= 0 ? tools::OposErrorText(result.resultCode) : "the call failed";
        why = result.failedStep + ": " + why;
    }
    return platform::Utf8ToUtf16(why);
}

void ShowTestResult(const DeviceTestResult& result, const setup::CLanguageTable& texts) {
    std::u16string text = texts.GetText(result.success ? kTextSuccess : kTextError);
    // On failure the reason follows the translated text after a blank line; the reason itself is
    // in English and not taken from the language table.
    if (!result.success) text += u"\n\n" + TestFailureReason(result);
    setup::ShowMessage(text, setup::MB_OK | (result.success ? setup::MB_ICONINFORMATION : setup::MB_ICONERROR),
                       texts.GetText(kTextCaption));
}

}  // namespace editors
