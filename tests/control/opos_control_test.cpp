// The Control Objects as an application reaches them: created by class id through the creation path, devices
// opened by name, the service objects loaded by the ProgID of the device entry and called by name.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "ServerRegistration.h"
#include "common/config/DeviceEntry.h"
#include "control/ControlClient.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/base/Opos.h"
#include "tools/simulator/PrinterSimulator.h"

namespace control {
namespace {

using platform::BStr;
using platform::VARIANT;

// Each test runs on its own temporary directory, which holds the registry store, the lock files
// and the link of a simulated printer, so no configuration carries over between tests. SetUp goes
// in order of need: the store path is set before anything is registered or saved, and the
// simulator starts before the printer entry that names its link is written.
class OposControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing X characters in place, so the string has to be writable
        // and holds the real directory name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-control-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::create_directories(m_dir / "locks");
        platform::SetRegistryStorePath((m_dir / "config.db").string());
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
        platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
        ASSERT_TRUE(trw::testing::RegisterServers());
        sim::CPrinterSimulator::Options options;
        options.linkPath = (m_dir / "printer").string();
        m_printer = std::make_unique<sim::CPrinterSimulator>(options);
        ASSERT_TRUE(m_printer->Start());
        common::PrinterEntry printer;
        printer.name = u"Printer";
        printer.flowCtrl = 0;
        // The entry points at the link of the started simulator; this is how opening "Printer" or
        // its alias ends up at m_printer.
        printer.interfaceName = platform::Utf8ToUtf16(m_printer->LinkPath());
        printer.aliases = {u"Till 1"};
        ASSERT_TRUE(common::SavePrinterEntry(printer));
        common::DrawerEntry drawer;
        drawer.name = u"Drawer";
        // The drawer entry has no connection of its own. It refers to the printer entry by name,
        // so an opened drawer shows up in the state of m_printer.
        drawer.printer = u"Printer";
        drawer.pinOpen = 1;
        ASSERT_TRUE(common::SaveDrawerEntry(drawer));
    }
    void TearDown() override {
        // The simulator goes first, then libraries no longer in use, then the paths. The directory
        // is removed last because the store and the locks lie in it, and the error_code overload
        // keeps a failed removal from throwing.
        m_printer.reset();
        platform::CoFreeUnusedLibraries();
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        platform::SetUsbSysfsRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    bool Received(const char* text) const {
        const std::vector<std::uint8_t> bytes = m_printer->ReceivedBytes();
        // The text may lie anywhere among the bytes, between printer commands; strlen leaves out
        // its terminating null. An empty text would match as soon as a single byte had arrived.
        return std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text)) != bytes.end();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<sim::CPrinterSimulator> m_printer;
};

// Invoke by dispatch id, as the setup program's Test buttons call the Control Objects.
platform::HRESULT ById(platform::IDispatch* object, platform::DISPID id, platform::WORD flags, std::vector<VARIANT> args,
                       VARIANT* result) {
    // DISPPARAMS carries arguments last to first, while callers here write them in natural order.
    // PrintNormal(station, text) therefore travels as element 0 = text and element 1 = station.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Automation requires the new value of a property put to be passed as a named argument with
    // this id; method calls and property gets carry no named arguments.
    platform::DISPID named = platform::DISPID_PROPERTYPUT;
    const bool put = flags == platform::DISPATCH_PROPERTYPUT;
    // params points into the locals reversed and named, so it is valid just for the Invoke below.
    platform::DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                                static_cast<platform::UINT>(reversed.size()), put ? 1u : 0u};
    if (result) platform::VariantInit(result);
    return object->Invoke(id, platform::IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// Calls through ById and insists on a VT_I4 result. The expectations do not stop the test, so
// after a failed Invoke the returned number means nothing; the id in the message tells which call
// it was.
long LongById(platform::IDispatch* object, platform::DISPID id, std::vector<VARIANT> args = {},
              platform::WORD flags = platform::DISPATCH_METHOD) {
    VARIANT result;
    EXPECT_EQ(ById(object, id, flags, std::move(args), &result), platform::S_OK) << id;
    EXPECT_EQ(result.vt, platform::VT_I4) << id;
    return result.lVal;
}

TEST_F(OposControlTest, PrinterTestByFixedDispatchIds) {
    CControlClient client = CControlClient::POSPrinter();
    ASSERT_TRUE(client.IsValid()) << client.CreationError();
    platform::IDispatch* co = client.Get();
    BStr name(u"Till 1");  // an alias of "Printer"
    // Open, claim and enable have to come in this order before printing. The two methods return
    // their result code, where 0 is success.
    EXPECT_EQ(LongById(co, kDispIdOpen, {platform::MakeVariantBstr(name.Get())}), 0);
    EXPECT_EQ(LongById(co, kDispIdClaimDevice, {platform::MakeVariantLong(1000)}), 0);
    EXPECT_EQ(ById(co, kDispIdDeviceEnabled, platform::DISPATCH_PROPERTYPUT, {platform::MakeVariantBool(true)}, nullptr),
              platform::S_OK);
    EXPECT_EQ(ById(co, kDispIdCharacterSet, platform::DISPATCH_PROPERTYPUT, {platform::MakeVariantLong(65001)}, nullptr),
              platform::S_OK);
    BStr text(u"If you can see this text\n");
    EXPECT_EQ(LongById(co, kDispIdPrintNormal, {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(text.Get())}), 0);
    // A property put returns no OPOS code of its own, just the HRESULT of Invoke, so ResultCode is
    // read to learn how the last operation ended.
    EXPECT_EQ(LongById(co, kDispIdResultCode, {}, platform::DISPATCH_PROPERTYGET), 0);
    EXPECT_EQ(ById(co, kDispIdDeviceEnabled, platform::DISPATCH_PROPERTYPUT, {platform::MakeVariantBool(false)}, nullptr),
              platform::S_OK);
    EXPECT_EQ(LongById(co, kDispIdReleaseDevice), 0);
    EXPECT_EQ(LongById(co, kDispIdClose), 0);
    // Checked after Close: the simulator belongs to the fixture and keeps what it received when
    // the client lets go of the device.
    EXPECT_TRUE(Received("If you can see this text"));
}

TEST_F(OposControlTest, DrawerTestByFixedDispatchIds) {
    CControlClient client = CControlClient::CashDrawer();
    ASSERT_TRUE(client.IsValid()) << client.CreationError();
    platform::IDispatch* co = client.Get();
    BStr name(u"Drawer");
    // Unlike the printer test, this one drops the returned codes and reads ResultCode after each
    // step. Those reads are ASSERTs because each following step depends on the one before.
    LongById(co, kDispIdOpen, {platform::MakeVariantBstr(name.Get())});
    ASSERT_EQ(LongById(co, kDispIdResultCode, {}, platform::DISPATCH_PROPERTYGET), 0);
    LongById(co, kDispIdClaimDevice, {platform::MakeVariantLong(1000)});
    ASSERT_EQ(LongById(co, kDispIdResultCode, {}, platform::DISPATCH_PROPERTYGET), 0);
    ById(co, kDispIdDeviceEnabled, platform::DISPATCH_PROPERTYPUT, {platform::MakeVariantBool(true)}, nullptr);
    ASSERT_EQ(LongById(co, kDispIdResultCode, {}, platform::DISPATCH_PROPERTYGET), 0);
    VARIANT result;
    ASSERT_EQ(ById(co, kDispIdOpenDrawer, platform::DISPATCH_METHOD, {}, &result), platform::S_OK);
    EXPECT_EQ(LongById(co, kDispIdResultCode, {}, platform::DISPATCH_PROPERTYGET), 0);
    // The same fact from both ends: the simulator's own state, and the DrawerOpened property as
    // the Control Object reports it.
    EXPECT_TRUE(m_printer->State().drawerOpen);
    EXPECT_TRUE(client.GetBool(u"DrawerOpened"));
    EXPECT_EQ(LongById(co, kDispIdClose), 0);
}

TEST_F(OposControlTest, OpenFailuresAndClosedDevice) {
    {
        // This entry exists, but its default value names a ProgID that the fixture does not
        // register. That separates "no such device" (OPOS_E_NOEXIST) from "device without a
        // loadable service" (OPOS_E_NOSERVICE). The block closes the key before the devices are
        // opened.
        platform::RegistryKey entry;
        ASSERT_EQ(entry.Create(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Foreign"),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(entry.SetString(u"", u"Someone.Else.POSPrinter"), platform::ERROR_SUCCESS);
    }
    const struct {
        const char16_t* name;
        long code;
    } cases[] = {{u"NoSuchPrinter", svc::OPOS_E_NOEXIST}, {u"", svc::OPOS_E_NOEXIST}, {u"Foreign", svc::OPOS_E_NOSERVICE}};
    for (const auto& c : cases) {
        // A new Control Object for each case, so a ResultCode left by the previous case cannot
        // satisfy the check.
        CControlClient client = CControlClient::POSPrinter();
        BStr name(c.name);
        EXPECT_EQ(client.Call(u"Open", {platform::MakeVariantBstr(name.Get())}), c.code) << platform::Utf16ToUtf8(c.name);
        EXPECT_EQ(client.GetNumber(u"ResultCode"), c.code);
        BStr text(u"x");
        // A failed Open must leave the device closed, so the next method is refused with
        // OPOS_E_CLOSED rather than with the code of the Open.
        EXPECT_EQ(client.Call(u"PrintNormal", {platform::MakeVariantLong(2), platform::MakeVariantBstr(text.Get())}),
                  svc::OPOS_E_CLOSED);
        EXPECT_EQ(client.GetNumber(u"State"), svc::OPOS_S_CLOSED);
    }
}

TEST_F(OposControlTest, StatusEventsReachTheApplication) {
    CControlClient client = CControlClient::POSPrinter();
    platform::ComPtr<CEventRecorder> events = CEventRecorder::Create();
    // The sink is attached before Open, so events raised from the very start are recorded.
    ASSERT_EQ(client.SetEventSink(events.Get()), platform::S_OK);
    BStr name(u"Printer");
    ASSERT_EQ(client.Call(u"Open", {platform::MakeVariantBstr(name.Get())}), 0);
    ASSERT_EQ(client.Call(u"ClaimDevice", {platform::MakeVariantLong(1000)}), 0);
    ASSERT_EQ(client.SetBool(u"DeviceEnabled", true), platform::S_OK);
    m_printer->SetCoverOpen(true);
    // The numbers must be exactly one element, the cover-open code; a status event with another
    // code does not count.
    auto coverOpened = [&] {
        for (const ControlEvent& e : events->Events())
            if (e.name == u"StatusUpdateEvent" && e.numbers == std::vector<long>{svc::PTR_SUE_COVER_OPEN}) return true;
        return false;
    };
    // Each round pumps for one event more than already recorded. Other events may arrive first,
    // hence the loop of up to 100 rounds instead of a single wait.
    for (int i = 0; i < 100 && !coverOpened(); ++i) events->PumpUntil(events->Count() + 1, 50);
    EXPECT_TRUE(coverOpened());
    EXPECT_TRUE(client.GetBool(u"CoverOpen"));
    EXPECT_EQ(client.Call(u"Close"), 0);
}

TEST_F(OposControlTest, LibrariesAreUnloadedAfterTheLastObject) {
    {
        CControlClient client = CControlClient::CashDrawer();
        BStr name(u"Drawer");
        ASSERT_EQ(client.Call(u"Open", {platform::MakeVariantBstr(name.Get())}), 0);
        // With a device still open this call must unload nothing: the library of the Control
        // Object and that of the service object both stay, which gives 2.
        platform::CoFreeUnusedLibraries();
        EXPECT_EQ(platform::LoadedServerCount(), 2u);
    }
    // The client went out of scope with its block, so now both libraries can go and the count
    // falls from 2 to 0.
    platform::CoFreeUnusedLibraries();
    EXPECT_EQ(platform::LoadedServerCount(), 0u);

    // Without the registration the Control Object cannot be created, and says why.
    platform::HMODULE module = platform::LoadLibrary(trw::testing::ControlLibraryPath());
    ASSERT_NE(module, nullptr);
    // Unregistering is done by the library itself, so it has to be loaded for the call, and freed
    // only after the function pointer has been used.
    auto unregister =
        reinterpret_cast<platform::DllUnregisterServerFn>(platform::GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_EQ(unregister(), platform::S_OK);
    platform::FreeLibrary(module);
    CControlClient missing = CControlClient::POSPrinter();
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.CreationResult(), platform::REGDB_E_CLASSNOTREG);
    EXPECT_NE(missing.CreationError().find("not registered"), std::string::npos) << missing.CreationError();
}

}  // namespace
}  // namespace control
