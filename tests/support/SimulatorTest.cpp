// Fixture base of tests that drive a simulated printer.
#include "SimulatorTest.h"

#include "common/config/DeviceEntry.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"

namespace svc::testing {

void CSimulatorTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(CStoreTest::SetUp());
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
    sim::CPrinterSimulator::Options options;
    options.linkPath = (m_dir / "printer").string();
    m_printer = std::make_unique<sim::CPrinterSimulator>(options);
    ASSERT_TRUE(m_printer->Start());
    m_link = std::make_unique<CVX6100DLL>();
    // Faster polls than a printer in a shop needs: status changes reach the tests sooner.
    m_link->SetStatusPollPeriod(kTestStatusPollMs);
}

void CSimulatorTest::TearDown() {
    m_link.reset();
    m_printer.reset();
    platform::SetUsbSysfsRoot("");
    CStoreTest::TearDown();
}

std::u16string CSimulatorTest::PrinterPath() const {
    return platform::Utf8ToUtf16(m_printer->LinkPath());
}

void CSimulatorTest::WritePrinterEntry(const std::u16string& portName, int model, int portType) {
    common::PrinterEntry entry;
    entry.name = u"Printer";
    entry.model = model;
    entry.portType = portType;
    entry.flowCtrl = 0;
    entry.baudRate = 115200;
    entry.interfaceName = portName.empty() ? PrinterPath() : portName;
    ASSERT_TRUE(common::SavePrinterEntry(entry));
}

}  // namespace svc::testing
