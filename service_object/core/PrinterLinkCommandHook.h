// The command hook of a printer on the printer link: property changes send their bytes through the link.
#pragma once

#include <cstdint>
#include <span>

#include "service_object/core/PropertyCommandHook.h"
#include "service_object/link/VX6100DLL.h"

namespace svc {

/// LockCommand / UnlockCommand / SendData of the printer link, for the property changes that send bytes.
class CPrinterLinkCommandHook : public CPropertyCommandHook {
public:
    explicit CPrinterLinkCommandHook(CVX6100DLL& link) : m_link(link) {}

    void LockCommand() override { m_link.LockCommand(); }
    void UnlockCommand() override { m_link.UnlockCommand(); }
    bool SendData(std::span<const std::uint8_t> bytes) override {
        return m_link.SendData(bytes.data(), static_cast<int>(bytes.size()));
    }
    void BeginStopTransfers() override { m_link.RequestStop(); }
    void EndStopTransfers() override { m_link.EndStop(); }
    bool TransfersStopping() const override { return m_link.IsStopping(); }

private:
    CVX6100DLL& m_link;
};

}  // namespace svc
