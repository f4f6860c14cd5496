// Fixture of the model tests: a private store and lock directory, a simulated printer and its device entry.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "control/ControlObject.h"
#include "platform/Com.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/model/CorvellePOSPrinter.h"
#include "tools/simulator/PrinterSimulator.h"

namespace svc::testing {

/// A fresh configuration store and named-object directory, a printer simulator at a symlink in the test's
/// directory, a printer link of the test's own, and a Control Object.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes the printer entry "Printer" for the port name (the simulator's symlink by default).
    void WritePrinterEntry(const std::u16string& portName = {}, int model = 0, int portType = 0);
    /// A printer on the test's link, opened for the entry "Printer".
    std::unique_ptr<CCorvellePOSPrinter> OpenPrinter();
    /// The SOStatusUpdate values the Control Object got, in order.
    std::vector<long> StatusUpdates() const;

    std::filesystem::path m_dir;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
    std::unique_ptr<CVX6100DLL> m_link;
    platform::ComPtr<control::CControlObject> m_control;
};

}  // namespace svc::testing
