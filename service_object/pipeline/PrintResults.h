// The outcome of executing one output request; no results object at all means success.
#pragma once

#include <memory>
#include <string>

#include "service_object/base/Object.h"

namespace svc {

/// Result record of one executed request. The synchronous pipeline copies the two codes into ResultCode
/// and ResultCodeExtended; the asynchronous worker drops a request whose code is not 0. The error text
/// carries a message of the executing operation (for diagnostics only); the flag and the two spare words
/// are kept for the record's layout and are read by nobody.
class CPrintResults : public CObject {
public:
    explicit CPrintResults(long resultCode = 0, long resultCodeExtended = 0)
        : m_resultCode(resultCode), m_resultCodeExtended(resultCodeExtended) {}

    long m_resultCode = 0;
    long m_resultCodeExtended = 0;
    long m_flag = 1;
    std::u16string m_errorText;
    long m_spare1 = -1;
    long m_spare2 = 0;
    /// True when the request did not print because the printer could not take it (a write through the
    /// printer link failed: unplugged, switched off). The asynchronous worker then keeps the request and
    /// reports the station as unable to print instead of dropping it. OPOS_E_OFFLINE, and OPOS_E_EXTENDED
    /// with a printer condition, count as such without the flag.
    bool m_deviceFailure = false;
    /// True when the request's transfer was stopped part-way because the device was being disabled, released
    /// or closed (set by the pipeline). The worker keeps such a request, with its progress, and raises no
    /// event for it: it goes on where it stopped once the printer may print again.
    bool m_stopped = false;
};

/// What an executed operation answers: nullptr for success, else the results.
using PrintResultsPtr = std::unique_ptr<CPrintResults>;

/// A results object with the given code (and optional message).
inline PrintResultsPtr MakeResults(long resultCode, long resultCodeExtended = 0,
                                   std::u16string errorText = {}) {
    auto results = std::make_unique<CPrintResults>(resultCode, resultCodeExtended);
    results->m_errorText = std::move(errorText);
    return results;
}

/// Results of a request that failed because the printer could not take it (see m_deviceFailure).
inline PrintResultsPtr MakeDeviceFailure(long resultCode, long resultCodeExtended = 0,
                                         std::u16string errorText = {}) {
    PrintResultsPtr results = MakeResults(resultCode, resultCodeExtended, std::move(errorText));
    results->m_deviceFailure = true;
    return results;
}

}  // namespace svc
