// Fixture of the model tests: a private store and lock directory, a simulated printer and its device entry.
#pragma once

#include <memory>
#include <vector>

#include "SimulatorTest.h"
#include "control/ControlObject.h"
#include "platform/Com.h"
#include "service_object/model/CorvellePOSPrinter.h"

namespace svc::testing {

/// The simulated printer of CSimulatorTest and a Control Object.
class ModelTest : public CSimulatorTest {
protected:
    ModelTest() : CSimulatorTest("model") {}

    void SetUp() override;

    /// A printer on the test's link, opened for the entry "Printer".
    std::unique_ptr<CCorvellePOSPrinter> OpenPrinter();
    /// The SOStatusUpdate values the Control Object got, in order.
    std::vector<long> StatusUpdates() const;

    platform::ComPtr<control::CControlObject> m_control;
};

}  // namespace svc::testing
