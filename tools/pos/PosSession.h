// One run of trw-pos: what it reports (text or one JSON object) and the devices it opens.
#pragma once

#include <string>
#include <vector>

#include "control/ControlClient.h"
#include "tools/json/ToolJson.h"
#include "tools/pos/PosCommandLine.h"

namespace tools::pos {

/// What a run shows: text lines on standard output (or one JSON object), warnings and one failure line on
/// standard error.
class CPosOutput {
public:
    explicit CPosOutput(const Options& options) : m_options(options) {}
    const Options& Opts() const { return m_options; }
    bool Json() const { return m_options.json; }

    /// A warning line now ("trw-pos: warning: ..."); with --json it goes into the object's "warnings".
    void Warn(const std::string& line);
    /// Success: the text lines, or {"ok":true, members..., "warnings":[...]}. Answers kExitOk.
    int Done(const std::vector<std::string>& lines, const CJsonObject& members);
    /// Failure: one line "trw-pos: message" on standard error; with --json also the failure object (extra
    /// members appended) on standard output. Answers exitCode.
    int Fail(int exitCode, const std::string& error, const std::string& message, const CJsonObject& extra = {});

private:
    const Options& m_options;
    std::vector<std::string> m_warnings;
};

/// An opened (and on request claimed and enabled) device, released and closed at the end. Failures are
/// reported through the output with what to do about them.
class CPosDevice {
public:
    CPosDevice(bool drawer, CPosOutput& output);
    ~CPosDevice() { Finish(); }
    CPosDevice(const CPosDevice&) = delete;
    CPosDevice& operator=(const CPosDevice&) = delete;

    control::CControlClient& Client() { return m_client; }

    /// Creates nothing more: 0 when the Control Object exists, else the reported failure's exit status.
    int Installed();
    /// Open, claim and enable; 0 or the exit status of the reported failure. With tolerateDisabled a device
    /// that cannot be enabled (off line, cover open) stays claimed and counts as started.
    int Start(const std::string& name, bool claim = true, bool tolerateDisabled = false);
    /// Reports a failed step of the opened device, explained; answers the exit status.
    int Failed(const std::string& step, long code);
    void Finish();

    /// The ResultCode of a failed enable (0 when enabled).
    long EnableResult() const { return m_enableResult; }

private:
    /// What a failed step means for this device, in words that say what to do; empty when nothing more
    /// is known than the code.
    std::string Explain(const std::string& step, long code, long extended);
    std::string ConditionText();

    control::CControlClient m_client;
    CPosOutput& m_output;
    bool m_drawer;
    std::string m_name;
    long m_enableResult = 0;
    bool m_opened = false;
    bool m_claimed = false;
    bool m_enabled = false;
};

}  // namespace tools::pos
