// Fixture of the model tests.
#include "ModelTestSupport.h"

#include <unistd.h>

#include "common/config/DeviceEntry.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"

namespace svc::testing {

void ModelTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trw-model-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    std::filesystem::create_directories(m_dir / "locks");
    platform::SetRegistryStorePath((m_dir / "config.db").string());
    platform::SetNamedObjectDirectory((m_dir / "locks").string());
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
    sim::CPrinterSimulator::Options options;
    options.linkPath = (m_dir / "printer").string();
    m_printer = std::make_unique<sim::CPrinterSimulator>(options);
    ASSERT_TRUE(m_printer->Start());
    m_link = std::make_unique<CVX6100DLL>();
    m_control = control::CControlObject::Create();
}

void ModelTest::TearDown() {
    m_link.reset();
    m_printer.reset();
    platform::SetUsbSysfsRoot("");
    platform::SetRegistryStorePath({});
    platform::SetNamedObjectDirectory({});
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void ModelTest::WritePrinterEntry(const std::u16string& portName, int model, int portType) {
    common::PrinterEntry entry;
    entry.name = u"Printer";
    entry.model = model;
    entry.portType = portType;
    entry.flowCtrl = 0;
    entry.baudRate = 115200;
    entry.interfaceName = portName.empty() ? platform::Utf8ToUtf16(m_printer->LinkPath()) : portName;
    ASSERT_TRUE(common::SavePrinterEntry(entry));
}

std::unique_ptr<CCorvellePOSPrinter> ModelTest::OpenPrinter() {
    auto printer = std::make_unique<CCorvellePOSPrinter>(*m_link);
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
