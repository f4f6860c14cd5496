// The printer model's Claim and Release: the port and status steps on the printer link.
#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/model/CorvellePOSPrinter.h"

namespace svc {

bool CCorvellePOSPrinter::OpenEntryLink() {
    const PrinterEntryValues& entry = GetProperties().GetEntryValues();
    return m_link.OpenLink(entry.portName, static_cast<int>(entry.baudRate),
                           static_cast<int>(entry.flowControl), static_cast<int>(entry.portType));
}

long CCorvellePOSPrinter::ClaimDevice(long timeout) {
    CPrinterProperties& properties = GetProperties();

    bool opened = OpenEntryLink();
    if (!opened && timeout < 0) {
        // Until the port opens; a Close from another thread ends the wait.
        while (!opened && properties.IsOpened()) {
            platform::Sleep(kOpenRetryMs);
            opened = OpenEntryLink();
        }
    } else if (!opened && timeout > 0) {
        const std::uint64_t start = platform::GetTickCount64();
        while (!opened && platform::GetTickCount64() - start < static_cast<std::uint64_t>(timeout)) {
            platform::Sleep(kOpenRetryMs);
            opened = OpenEntryLink();
        }
    }
    if (!opened) {
        // Without its port the printer is not claimed, whatever the lock step did: a claim lock kept here
        // would shut every other service object out until this one is destroyed.
        properties.SetClaimed(false);
        ReleaseClaimLock();
        return OPOS_E_FAILURE;
    }
    m_linkOpened = true;
    properties.SetClaimed(true);

    m_link.RegisterReceiver(&properties, &GetEventInterface());
    m_link.ResetStatusDelivered();
    m_link.StartStatusPolling();
    PreparePrinter(false);
    m_link.WaitStatusDelivered(kFirstStatusWaitMs);
    return OPOS_SUCCESS;
}

void CCorvellePOSPrinter::ReleaseDevice() {
    if (!m_linkOpened) return;
    m_link.UnregisterReceiver(&GetProperties());
    m_linkOpened = false;
    m_link.CloseLink();
}

}  // namespace svc
