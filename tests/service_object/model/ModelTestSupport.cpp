// Fixture of the model tests.
#include "ModelTestSupport.h"

namespace svc::testing {

void ModelTest::SetUp() {
    // A fatal failure inside a called function only leaves that function, so the macro is what
    // stops this SetUp before it creates a Control Object on a broken base fixture.
    ASSERT_NO_FATAL_FAILURE(CSimulatorTest::SetUp());
    m_control = control::CControlObject::Create();
}

std::unique_ptr<CCorvellePOSPrinter> ModelTest::OpenPrinter() {
    auto printer = std::make_unique<CCorvellePOSPrinter>(*m_link);
    // ASSERT needs a void function, so a failed open is recorded here and the printer is still
    // returned.
    EXPECT_EQ(printer->OpenService(u"POSPrinter", u"Printer", m_control.Get()), 0);
    return printer;
}

std::vector<long> ModelTest::StatusUpdates() const {
    std::vector<long> values;
    for (const control::CallbackCall& call : m_control->GetCalls()) {
        if (call.method == u"SOStatusUpdate" && !call.numbers.empty()) values.push_back(call.numbers[0]);
    }
    return values;
}

}  // namespace svc::testing
