// The printer model's status and health collaborator: the status code of a reply, the three health checks
// and the statistics document.
#pragma once

#include <cstdint>
#include <string>

#include "service_object/model/ModelContext.h"

namespace svc {

/// Status code, health checks and statistics. Control Object's thread.
class CPrinterHealth : public CModelCollaborator {
public:
    using CModelCollaborator::CModelCollaborator;

    /// The health status code of a status reply (5 bytes): 0 no reply or off line, 9 head up, 5 low paper,
    /// 32 no paper, 65 cut error, 66 high head temperature, 63 paper eject error, 24 on line.
    static int StatusCode(const std::uint8_t* status);
    /// The health text of a status code ("OFF-LINE", "ON-LINE", ...); empty for a code without one.
    static std::u16string StatusCodeText(int code);
    /// The status code of the link's latest status reply.
    int GetStatusCode();
    /// "Internal Health Check: " and the status text; OPOS_SUCCESS, or the state check's code.
    long CheckHealthInternal();
    /// How to run the printer's self-test; OPOS_SUCCESS. Nothing is printed.
    long CheckHealthExternal();
    /// Not supported: OPOS_E_ILLEGAL.
    long CheckHealthInteractive();
    /// The statistics document with a fresh status reply's firmware revision and the entry's port name.
    long RetrieveStatistics(std::u16string& statistics);
};

}  // namespace svc
