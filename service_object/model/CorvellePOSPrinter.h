// The printer model: the concrete POSPrinter that talks to the printer through the printer link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "service_object/core/POSPrinterBase.h"
#include "service_object/link/PrinterLinkCommandHook.h"
#include "service_object/link/VX6100DLL.h"

namespace svc {

/// The printer model class for both printers (the entry's Model selects the command dialect). It opens the
/// printer link at Claim, receives the printer's status through it and sends every request's bytes over it.
///
/// Threads: the life cycle runs on the Control Object's thread; output runs there or on the output worker;
/// status reports arrive on the link's status thread (into the properties).
class CCorvellePOSPrinter : public CPOSPrinterBase {
public:
    /// How long Claim waits for the first status report (milliseconds).
    static constexpr platform::DWORD kFirstStatusWaitMs = 5000;
    /// Pause between two attempts to open the port while Claim's Timeout allows more (milliseconds).
    static constexpr platform::DWORD kOpenRetryMs = 10;

    /// A printer on the process's printer link.
    CCorvellePOSPrinter();
    /// A printer on the given link (tests use a link of their own).
    explicit CCorvellePOSPrinter(CVX6100DLL& link);
    /// Stops status reports to the properties and gives up a link use still held, then the base destruction.
    ~CCorvellePOSPrinter() override;
    CCorvellePOSPrinter(const CCorvellePOSPrinter&) = delete;
    CCorvellePOSPrinter& operator=(const CCorvellePOSPrinter&) = delete;

    /// Sends the printer initialisation. Not built yet: nothing is sent.
    void PreparePrinter(bool onlyIfNeeded) override;

    // ---- Status, health checks and statistics (PrinterHealth.cpp) ----------------------------------------
    /// The health status code of a status reply (5 bytes): 0 no reply or off line, 9 head up, 5 low paper,
    /// 32 no paper, 65 cut error, 66 high head temperature, 63 paper eject error, 24 on line.
    static int StatusCode(const std::uint8_t* status);
    /// The health text of a status code ("OFF-LINE", "ON-LINE", ...); empty for a code without one.
    static std::u16string StatusCodeText(int code);
    /// The status code of the link's latest status reply.
    int GetStatusCode();
    /// "Internal Health Check: " and the status text; OPOS_SUCCESS, or the state check's code.
    long CheckHealthInternal() override;
    /// How to run the printer's self-test; OPOS_SUCCESS. Nothing is printed.
    long CheckHealthExternal() override;
    /// Not supported: OPOS_E_ILLEGAL.
    long CheckHealthInteractive() override;
    /// The statistics document with a fresh status reply's firmware revision and the entry's port name.
    long RetrieveStatistics(std::u16string& statistics) override;

    /// The printer link this printer talks through.
    CVX6100DLL& GetLink() { return m_link; }
    /// True from a Claim that opened the link until Release.
    bool HoldsLink() const { return m_linkOpened; }

protected:
    /// Claim's port and status steps: opens the link for the entry's port with the Timeout rules,
    /// registers the properties as a status receiver (events go to the event interface), starts polling,
    /// PreparePrinter(false), and waits up to kFirstStatusWaitMs for the first status report. When the port
    /// does not open, the claim is given up as a whole (Claimed false, claim lock released) and the answer
    /// is OPOS_E_FAILURE.
    long ClaimDevice(long timeout) override;
    /// Unregisters the properties and gives up the link when Claim had opened it.
    void ReleaseDevice() override;
    /// The link's command lock and byte sending.
    CPropertyCommandHook& GetCommandHook() override;

private:
    /// One attempt to open the link with the device entry's port settings.
    bool OpenEntryLink();

    CVX6100DLL& m_link;
    CPrinterLinkCommandHook m_commandHook;
    bool m_linkOpened = false;  // Control Object's thread only
};

}  // namespace svc
