// trw-demo: prints a sample receipt on the simulated printer through the printer service object, shows what
// the printer received as a readable transcript, then opens the cash drawer and waits until it is closed.
//
// Usage: trw-demo [--model 0|1] [--paper 0..9] [--name LDN] [--png DIR] [--logo FILE]
// The simulated printer runs inside the demo on a pseudo-terminal; the configuration store and the named
// locks live in a temporary directory (the machine's are never touched), removed at the end.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/DeviceEntry.h"
#include "control/ControlClient.h"
#include "platform/ComServer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/base/Opos.h"
#include "tools/simulator/PrinterSimulator.h"
#include "tools/simulator/ReceiptRenderer.h"
#include "tools/demo/DrawerDemo.h"
#include "tools/demo/ShopReceipt.h"
#include "tools/simulator/TranscriptDecoder.h"

namespace {

using namespace std::chrono_literals;
using demo::ReceiptColumns;
using demo::ReceiptStep;
using demo::ShopReceipt;

int Usage() {
    std::fputs("usage: trw-demo [--model 0|1] [--paper 0..9] [--name LDN] [--png DIR] [--logo FILE]\n", stderr);
    return 2;
}

bool ParseNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

/// A private directory for the demo's store, locks and printer port, removed when the demo ends.
class CTemporaryDirectory {
public:
    CTemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-demo-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CTemporaryDirectory() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    CTemporaryDirectory(const CTemporaryDirectory&) = delete;
    CTemporaryDirectory& operator=(const CTemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Step reporting: prints what was done and remembers a failure.
class CSteps {
public:
    bool Check(const char* what, long code, long expected = svc::OPOS_SUCCESS) {
        std::printf("  %-40s %ld%s\n", what, code, code == expected ? "" : "   <-- failed");
        if (code != expected) {
            m_failed = true;
        }
        return code == expected;
    }
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

void PrintTranscript(const std::vector<std::uint8_t>& bytes, int model) {
    for (const std::string& line : sim::DecodeTranscript(bytes, model)) {
        std::printf("    %s\n", line.c_str());
    }
}

/// Draws the receipt as the printer printed it (the preparation first: it sets the printer's modes) into
/// directory/trw-demo-receipt-NNN.png and shows the paths; false when a picture could not be written.
bool WriteReceiptPictures(const std::vector<std::uint8_t>& preparation, const std::vector<std::uint8_t>& receipt,
                          int model, int paper, const std::string& directory) {
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    sim::CReceiptRenderer renderer(sim::GeometryForEntry(model, paper));
    if (!renderer.Ok()) {
        std::printf("\ntrw-demo: no receipt picture: %s\n", renderer.Error().c_str());
        return false;
    }
    std::vector<std::string> paths;
    bool written = true;
    renderer.SetPictureSink([&](const sim::PaperPicture& picture) {
        const std::string path =
            sim::WriteNumberedPng(picture, directory, "trw-demo-receipt", static_cast<int>(paths.size()) + 1);
        written = written && !path.empty();
        paths.push_back(path.empty() ? "(cannot be written into " + directory + ")" : path);
    });
    renderer.Feed(preparation);
    renderer.Feed(receipt);
    renderer.Finish();
    std::printf("\nThe receipt as printed (%zu bytes that were no command):\n", renderer.UnknownByteCount());
    for (const std::string& fault : renderer.Faults()) {
        std::printf("    %s\n", fault.c_str());
    }
    for (const std::string& path : paths) {
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        std::printf("    %s\n", absolute.empty() ? path.c_str() : absolute.c_str());
    }
    return written && !paths.empty();
}

/// Prints the shop receipt on the claimed and enabled printer, laid out in the paper's normal line width,
/// in code page 858 (it holds the euro sign), and cuts it.
void PrintReceipt(control::CControlClient& printer, CSteps& steps, int model, int paper, const std::string& logo) {
    const int columns = ReceiptColumns(model, paper);
    printer.SetNumber(u"RecLineChars", columns);
    steps.Check(("RecLineChars := " + std::to_string(columns)).c_str(), printer.GetNumber(u"ResultCode"));
    printer.SetNumber(u"CharacterSet", 858);
    steps.Check("CharacterSet := 858", printer.GetNumber(u"ResultCode"));
    for (const ReceiptStep& step : ShopReceipt(columns, logo)) {
        platform::BStr data(step.data);
        const auto station = platform::MakeVariantLong(svc::PTR_S_RECEIPT);
        switch (step.kind) {
            case ReceiptStep::Kind::Text:
                if (!steps.Check("PrintNormal", printer.Call(u"PrintNormal", {station, platform::MakeVariantBstr(data.Get())})))
                    return;
                break;
            case ReceiptStep::Kind::Picture:
                steps.Check("PrintBitmap (logo)", printer.Call(u"PrintBitmap", {station, platform::MakeVariantBstr(data.Get()),
                                                                                platform::MakeVariantLong(svc::PTR_BM_ASIS),
                                                                                platform::MakeVariantLong(svc::PTR_BM_CENTER)}));
                break;
        }
    }
    steps.Check("CutPaper(100)", printer.Call(u"CutPaper", {platform::MakeVariantLong(100)}));
}

/// The printer part: open, claim and enable through the Control Object, the receipt, release and close.
/// The preparation (what Claim sent) goes to preparation; false when the Control Object cannot be created.
bool RunPrinter(const std::u16string& ldn, sim::CPrinterSimulator& simulator, int model, int paper, const std::string& logo,
                CSteps& steps, std::vector<std::uint8_t>& preparation) {
    {
        control::CControlClient printer = control::CControlClient::POSPrinter();
        if (!printer.IsValid()) {
            std::fprintf(stderr, "trw-demo: the POSPrinter Control Object cannot be created: %s\n",
                         printer.CreationError().c_str());
            return false;
        }
        platform::ComPtr<control::CEventRecorder> events = control::CEventRecorder::Create();
        printer.SetEventSink(events.Get());
        std::puts("POSPrinter Control Object:");
        platform::BStr name(ldn);
        if (steps.Check("Open", printer.Call(u"Open", {platform::MakeVariantBstr(name.Get())}))) {
            if (steps.Check("ClaimDevice(1000)", printer.Call(u"ClaimDevice", {platform::MakeVariantLong(1000)}))) {
                printer.SetBool(u"DeviceEnabled", true);
                steps.Check("DeviceEnabled := true", printer.GetNumber(u"ResultCode"));
                events->PumpUntil(1, 300);  // the first status reports
                preparation = simulator.DataBytes();
                simulator.ClearReceived();

                PrintReceipt(printer, steps, model, paper, logo);
                events->PumpUntil(events->Count() + 1, 50);

                printer.SetBool(u"DeviceEnabled", false);
                steps.Check("ReleaseDevice", printer.Call(u"ReleaseDevice"));
            }
            steps.Check("Close", printer.Call(u"Close"));
        }
    }
    return true;
}

/// Registers this build's service object and Control Object libraries in the demo's store (what the
/// install step does on a machine).
bool RegisterServers() {
    for (const char* path : {TRW_SVC_LIBRARY, TRW_CONTROL_LIBRARY}) {
        std::string error;
        platform::HMODULE module = platform::LoadLibrary(path, &error);
        auto reg = module ? reinterpret_cast<platform::DllRegisterServerFn>(platform::GetProcAddress(module, "DllRegisterServer"))
                          : nullptr;
        const platform::HRESULT hr = reg ? reg() : platform::E_FAIL;
        if (module) platform::FreeLibrary(module);
        if (hr != platform::S_OK) {
            std::fprintf(stderr, "trw-demo: cannot register %s: %s %s\n", path, platform::ComErrorText(hr).c_str(),
                         error.c_str());
            return false;
        }
    }
    return true;
}

/// The demo's command line.
struct DemoOptions {
    int model = 0;
    int paper = 5;
    std::string name = "DemoPrinter";
    std::string pngDirectory = ".";
    std::string logo = TRW_DEMO_LOGO;
};

/// Reads the command line into options; false after printing the usage (a bad or incomplete option).
bool ParseOptions(int argc, char** argv, DemoOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool good = i + 1 < argc;
        if (!good) {
        } else if (arg == "--model") {
            good = ParseNumber(argv[++i], 0, 1, o.model);
        } else if (arg == "--paper") {
            good = ParseNumber(argv[++i], 0, 9, o.paper);
        } else if (arg == "--png") {
            o.pngDirectory = argv[++i];
        } else if (arg == "--logo") {
            o.logo = argv[++i];
        } else if (arg == "--name") {
            o.name = argv[++i];
            good = !o.name.empty() && o.name.find('\\') == std::string::npos;
        } else {
            good = false;
        }
        if (!good) {
            Usage();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    DemoOptions given;
    if (!ParseOptions(argc, argv, given)) return 2;
    const int model = given.model;
    const int paper = given.paper;
    const std::string name = given.name;
    const std::string pngDirectory = given.pngDirectory;
    const std::string logo = given.logo;

    // The demo's own store, locks and port, chosen before anything opens one.
    CTemporaryDirectory directory;
    if (directory.Path().empty()) {
        std::perror("trw-demo: cannot create a temporary directory");
        return 1;
    }
    const std::string storePath = (directory.Path() / "config.db").string();
    const std::filesystem::path lockDir = directory.Path() / "locks";
    std::error_code made;
    std::filesystem::create_directories(lockDir, made);
    setenv("TRW_CONFIG_STORE", storePath.c_str(), 1);
    setenv("TRW_LOCK_DIR", lockDir.c_str(), 1);
    platform::SetRegistryStorePath(storePath);
    platform::SetNamedObjectDirectory(lockDir.string());
    // The printer is simulated: no USB device of the machine is ever restarted.
    platform::SetUsbSysfsRoot((directory.Path() / "no-sysfs").string());

    sim::CPrinterSimulator::Options options;
    options.linkPath = (directory.Path() / "printer").string();
    options.drawerOpenHigh = false;  // as the drawer entry made with the defaults reads it
    auto simulator = std::make_unique<sim::CPrinterSimulator>(options);
    if (!simulator->Start()) {
        std::fputs("trw-demo: cannot start the simulated printer\n", stderr);
        return 1;
    }

    common::PrinterEntry entry;
    entry.name = platform::Utf8ToUtf16(name);
    entry.model = model;
    entry.paperPrinterWidth = paper;
    entry.interfaceName = platform::Utf8ToUtf16(simulator->LinkPath());
    entry.portType = 0;
    entry.flowCtrl = 0;
    if (!common::SavePrinterEntry(entry)) {
        std::fprintf(stderr, "trw-demo: cannot write the device entry into %s\n", storePath.c_str());
        return 1;
    }
    std::printf("Simulated printer on %s (%s)\n", simulator->LinkPath().c_str(),
                simulator->DevicePath().c_str());
    std::printf("Configuration store: %s (temporary)\n", storePath.c_str());
    std::printf("Device entry \"%s\": Model %d, PaperPrinterWidth %d, Interface %s\n\n", name.c_str(), model,
                paper, simulator->LinkPath().c_str());

    // The service objects are reached as an application reaches them: through the Control Object, which
    // the creation path loads by class id, and which loads the service object by the entry's ProgID.
    if (!RegisterServers()) return 1;

    CSteps steps;
    std::vector<std::uint8_t> preparation;
    std::vector<std::uint8_t> receipt;
    if (!RunPrinter(entry.name, *simulator, model, paper, logo, steps, preparation)) return 1;
    // Everything written has arrived once the printer side has read it all.
    simulator->WaitForData(1, 200ms);
    receipt = simulator->DataBytes();
    const bool drawerOk = demo::RunDrawerDemo(entry.name, *simulator);
    simulator->Stop();
    simulator.reset();

    std::printf("\nPrinter preparation at Claim (%zu bytes):\n", preparation.size());
    PrintTranscript(preparation, model);
    std::printf("\nWhat the printer received for the receipt (%zu bytes):\n", receipt.size());
    PrintTranscript(receipt, model);
    if (receipt.empty()) {
        std::puts("    (nothing)");
        return 1;
    }
    const bool pictureOk = WriteReceiptPictures(preparation, receipt, model, paper, pngDirectory);
    const bool failed = steps.Failed() || !drawerOk || !pictureOk;
    std::printf("\n%s\n", failed ? "trw-demo: FAILED" : "trw-demo: done");
    return failed ? 1 : 0;
}
