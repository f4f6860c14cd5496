// Fixture base of tests that drive a simulated printer through a printer link of their own.
#pragma once

#include <memory>
#include <string>

#include "StoreTest.h"
#include "service_object/link/VX6100DLL.h"
#include "tools/simulator/PrinterSimulator.h"

namespace svc::testing {

/// A private store and lock directory (CStoreTest), a printer simulator at the symlink m_dir / "printer", a
/// printer link of the test's own, and USB restarts pointed at a sysfs that does not exist.
/// The status poll period of the tests' printer links (milliseconds).
inline constexpr platform::DWORD kTestStatusPollMs = 25;

class CSimulatorTest : public CStoreTest {
protected:
    using CStoreTest::CStoreTest;

    void SetUp() override;
    void TearDown() override;

    /// The simulator's symlink as a port name.
    std::u16string PrinterPath() const;
    /// Writes the printer entry "Printer" without flow control for the port name (PrinterPath() by default).
    void WritePrinterEntry(const std::u16string& portName = {}, int model = 0, int portType = 0);

    std::unique_ptr<sim::CPrinterSimulator> m_printer;
    std::unique_ptr<CVX6100DLL> m_link;
};

}  // namespace svc::testing
