// The printer model's life cycle: construction, destruction and the printer initialisation.
#include "service_object/model/CorvellePOSPrinter.h"

namespace svc {

CCorvellePOSPrinter::CCorvellePOSPrinter() : CCorvellePOSPrinter(CVX6100DLL::Instance()) {}

CCorvellePOSPrinter::CCorvellePOSPrinter(CVX6100DLL& link) : m_link(link), m_commandHook(link) {}

CCorvellePOSPrinter::~CCorvellePOSPrinter() {
    // No request may run on a half-destroyed printer.
    StopOutputWorker(kThreadStopMs);
    // The status thread must not call the properties once they are gone.
    m_link.UnregisterReceiver(&GetProperties());
    if (m_linkOpened) {
        m_linkOpened = false;
        m_link.CloseLink();
    }
}

CPropertyCommandHook& CCorvellePOSPrinter::GetCommandHook() {
    return m_commandHook;
}

}  // namespace svc
