// One run of trw-pos: its output and its devices.
#include "tools/pos/PosSession.h"

#include <iostream>

#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "tools/pos/PosDiagnosis.h"
#include "tools/pos/PosText.h"

namespace tools::pos {

using platform::Utf8ToUtf16;

// Shown on standard error at once, so standard output holds only the result. It is also kept,
// already quoted as JSON, for the warnings array Done writes.
void CPosOutput::Warn(const std::string& line) {
    std::cerr << "trw-pos: warning: " << line << "\n";
    m_warnings.push_back(JsonString(line));
}

// The two arguments are the same result in two forms: lines for text output, members for JSON.
// Only one is printed.
int CPosOutput::Done(const std::vector<std::string>& lines, const CJsonObject& members) {
    if (Json()) {
        CJsonObject o;
        o.Bool("ok", true).Merge(members);
        // Raw, because each warning was encoded when it was stored; encoding it again would double
        // the quotes.
        if (!m_warnings.empty()) o.Raw("warnings", JsonArray(m_warnings));
        std::cout << o.Str() << "\n";
    } else {
        for (const std::string& l : lines) std::cout << l << "\n";
    }
    return kExitOk;
}

// The message goes to standard error in both modes, and JSON mode adds an object on standard
// output. The exit code is handed back so that callers can report and leave in one return
// statement.
int CPosOutput::Fail(int exitCode, const std::string& error, const std::string& message, const CJsonObject& extra) {
    std::cerr << "trw-pos: " << message << "\n";
    if (Json()) std::cout << FailureJson(error, message, exitCode).Merge(extra).Str() << "\n";
    return exitCode;
}

// The control is chosen once, for the life of the object. m_drawer remembers the choice for the
// messages in Failed and ConditionText.
CPosDevice::CPosDevice(bool drawer, CPosOutput& output)
    : m_client(drawer ? control::CControlClient::CashDrawer() : control::CControlClient::POSPrinter()),
      m_output(output),
      m_drawer(drawer) {}

int CPosDevice::Installed() {
    if (m_client.IsValid()) return 0;
    return m_output.Fail(kExitNotInstalled, "NOT_INSTALLED",
                         "the OPOS Control Object cannot be created: " + m_client.CreationError() +
                             "; register it in " + platform::RegistryStorePath() + " with trw-regsvr");
}

// Each flag is set only after its step has succeeded, so that Finish undoes just what was reached.
// Without claim the device is only opened, which is enough to read properties but not to print.
int CPosDevice::Start(const std::string& name, bool claim, bool tolerateDisabled) {
    m_name = name;
    if (int rc = Installed()) return rc;
    platform::BStr bname(Utf8ToUtf16(name));
    long code = m_client.Call(u"Open", {platform::MakeVariantBstr(bname.Get())});
    if (code != svc::OPOS_SUCCESS) return Failed("Open", code);
    m_opened = true;
    if (!claim) return 0;
    // Set before the device is enabled, as OPOS accepts a change of PowerNotify only while it is
    // disabled.
    m_client.SetNumber(u"PowerNotify", 1);  // OPOS_PN_ENABLED: PowerState is followed from the claim on
    // Waits up to 1000 ms for another application to release the device. Running out of time is
    // what Explain reports as claimed elsewhere.
    code = m_client.Call(u"ClaimDevice", {platform::MakeVariantLong(1000)});
    if (code != svc::OPOS_SUCCESS) return Failed("ClaimDevice", code);
    m_claimed = true;
    m_client.SetBool(u"DeviceEnabled", true);
    code = m_client.GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) {
        // With tolerateDisabled the caller gets 0 although the device is not enabled; the reason
        // stays in m_enableResult. The device remains claimed, and Finish skips the disabling.
        m_enableResult = code;
        return tolerateDisabled ? 0 : Failed("DeviceEnabled", code);
    }
    m_enabled = true;
    return 0;
}

void CPosDevice::Finish() {
    // Undone in the reverse order of Start. Clearing the flags makes a second call harmless.
    if (m_enabled) m_client.SetBool(u"DeviceEnabled", false);
    if (m_claimed) m_client.Call(u"ReleaseDevice");
    if (m_opened) m_client.Call(u"Close");
    m_enabled = m_claimed = m_opened = false;
}

int CPosDevice::Failed(const std::string& step, long code) {
    // Read first, before another call to the control can replace it. It has a meaning only with
    // OPOS_E_EXTENDED, so 0 is used otherwise.
    const long extended = code == svc::OPOS_E_EXTENDED ? m_client.GetNumber(u"ResultCodeExtended") : 0;
    CJsonObject extra;
    extra.Text("step", step).Number("resultCode", code).Number("resultCodeExtended", extended);
    const std::string error = OposErrorName(code, extended);
    if (step == "Open") {
        // Which entry the name leads to says more than the code.
        const EntryKind kind = FindEntry(m_name);
        const std::string quoted = "\"" + m_name + "\"";
        if (kind == EntryKind::kNone) {
            return m_output.Fail(kExitNoEntry, error,
                                 "no device entry named " + quoted + " in " + platform::RegistryStorePath() +
                                     " (see 'trw-pos list')", extra);
        }
        // The entry exists, but under the other control: the user needs another command, hence the
        // usage exit code. If kind and control agree, the failure has another cause and goes on to
        // Explain.
        if (kind == EntryKind::kDrawer && !m_drawer) {
            return m_output.Fail(kExitUsage, error, quoted + " is a cash drawer: use 'trw-pos drawer " + m_name + "'",
                                 extra);
        }
        if (kind == EntryKind::kPrinter && m_drawer) {
            return m_output.Fail(kExitUsage, error,
                                 quoted + " is a printer, not a cash drawer: use 'trw-pos print " + m_name + "'", extra);
        }
    }
    const std::string why = Explain(step, code, extended);
    // An explanation comes first with the step and code in brackets; without one the general text
    // of the code is used.
    const std::string message = why.empty() ? step + ": " + OposErrorText(code, extended) : why + " (" + step + ": " + error + ")";
    return m_output.Fail(kExitFailed, error, message, extra);
}

// An empty result means there is nothing better to say than the code. The known extended codes are
// tested before ConditionText is asked, since they name the cause without another query.
std::string CPosDevice::Explain(const std::string& step, long code, long extended) {
    const std::string quoted = "\"" + m_name + "\"";
    if (code == svc::OPOS_E_NOSERVICE) {
        return "the service object of " + quoted + " cannot be created: register libTRWPrnSvc.so with trw-regsvr";
    }
    // A timeout means a competing claim only in ClaimDevice; in any other step it falls through.
    if (code == svc::OPOS_E_CLAIMED || (code == svc::OPOS_E_TIMEOUT && step == "ClaimDevice")) {
        return quoted + " is claimed by another application: close it, or wait until it releases the device";
    }
    if (code == svc::OPOS_E_EXTENDED) {
        if (extended == svc::OPOS_EPTR_REC_EMPTY) return "paper out: load paper into the printer";
        if (extended == svc::OPOS_EPTR_COVER_OPEN) return "the printer's cover is open: close it";
    }
    if (code == svc::OPOS_E_OFFLINE || code == svc::OPOS_E_EXTENDED) return ConditionText();
    if (code == svc::OPOS_E_FAILURE || code == svc::OPOS_E_NOHARDWARE) {
        const auto printer = PrinterEntryOf(m_name);
        if (!printer) return {};
        // The port is tried first. Only if it opens and is not locked is the printer itself blamed
        // for not answering.
        if (auto problem = PortProblem(*printer)) return *problem;
        if (step == "ClaimDevice" || step == "DeviceEnabled") {
            return "the printer does not answer on " + PortPath(*printer) +
                   ": check that it is switched on and connected" +
                   (printer->portType == 0 ? ", at " + std::to_string(printer->baudRate) + " baud" : std::string());
        }
    }
    return {};
}

std::string CPosDevice::ConditionText() {
    // A cash drawer control has no RecEmpty or CoverOpen, so a drawer goes straight to the general
    // answer. Paper is asked before the cover, so with both at fault the paper is named.
    if (!m_drawer) {
        if (m_client.GetBool(u"RecEmpty")) return "paper out: load paper into the printer";
        if (m_client.GetBool(u"CoverOpen")) return "the printer's cover is open: close it";
    }
    return "the printer is off line: check that it is switched on and connected";
}

}  // namespace tools::pos
