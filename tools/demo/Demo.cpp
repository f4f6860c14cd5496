// trw-demo: writes a printer device entry into a private configuration store, opens the printer service
// object on it with the test Control Object, prints every property as a table and closes it.
//
// Usage: trw-demo [--model 0|1] [--paper 0..9] [--name LDN]
// The store is a temporary file (the machine's store is never touched); it is removed at the end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/config/DeviceEntry.h"
#include "control/ControlObject.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/core/POSPrinterBase.h"
#include "service_object/core/PropertyIndex.h"

namespace {

struct NamedIndex {
    long index;
    const char* name;
};

constexpr NamedIndex kNumbers[] = {
    {svc::PIDX_Claimed, "Claimed"},
    {svc::PIDX_DataEventEnabled, "DataEventEnabled"},
    {svc::PIDX_DeviceEnabled, "DeviceEnabled"},
    {svc::PIDX_FreezeEvents, "FreezeEvents"},
    {svc::PIDX_OutputID, "OutputID"},
    {svc::PIDX_ResultCode, "ResultCode"},
    {svc::PIDX_ResultCodeExtended, "ResultCodeExtended"},
    {svc::PIDX_ServiceObjectVersion, "ServiceObjectVersion"},
    {svc::PIDX_State, "State"},
    {svc::PIDX_AutoDisable, "AutoDisable"},
    {svc::PIDX_BinaryConversion, "BinaryConversion"},
    {svc::PIDX_DataCount, "DataCount"},
    {svc::PIDX_PowerNotify, "PowerNotify"},
    {svc::PIDX_PowerState, "PowerState"},
    {svc::PIDX_CapPowerReporting, "CapPowerReporting"},
    {svc::PIDX_CapStatisticsReporting, "CapStatisticsReporting"},
    {svc::PIDX_CapUpdateStatistics, "CapUpdateStatistics"},
    {svc::PIDX_CapCompareFirmwareVersion, "CapCompareFirmwareVersion"},
    {svc::PIDX_CapUpdateFirmware, "CapUpdateFirmware"},
    {svc::PIDXPtr_AsyncMode, "AsyncMode"},
    {svc::PIDXPtr_CharacterSet, "CharacterSet"},
    {svc::PIDXPtr_CoverOpen, "CoverOpen"},
    {svc::PIDXPtr_ErrorStation, "ErrorStation"},
    {svc::PIDXPtr_FlagWhenIdle, "FlagWhenIdle"},
    {svc::PIDXPtr_JrnEmpty, "JrnEmpty"},
    {svc::PIDXPtr_JrnLetterQuality, "JrnLetterQuality"},
    {svc::PIDXPtr_JrnLineChars, "JrnLineChars"},
    {svc::PIDXPtr_JrnLineHeight, "JrnLineHeight"},
    {svc::PIDXPtr_JrnLineSpacing, "JrnLineSpacing"},
    {svc::PIDXPtr_JrnLineWidth, "JrnLineWidth"},
    {svc::PIDXPtr_JrnNearEnd, "JrnNearEnd"},
    {svc::PIDXPtr_MapMode, "MapMode"},
    {svc::PIDXPtr_RecEmpty, "RecEmpty"},
    {svc::PIDXPtr_RecLetterQuality, "RecLetterQuality"},
    {svc::PIDXPtr_RecLineChars, "RecLineChars"},
    {svc::PIDXPtr_RecLineHeight, "RecLineHeight"},
    {svc::PIDXPtr_RecLineSpacing, "RecLineSpacing"},
    {svc::PIDXPtr_RecLinesToPaperCut, "RecLinesToPaperCut"},
    {svc::PIDXPtr_RecLineWidth, "RecLineWidth"},
    {svc::PIDXPtr_RecNearEnd, "RecNearEnd"},
    {svc::PIDXPtr_RecSidewaysMaxChars, "RecSidewaysMaxChars"},
    {svc::PIDXPtr_RecSidewaysMaxLines, "RecSidewaysMaxLines"},
    {svc::PIDXPtr_SlpEmpty, "SlpEmpty"},
    {svc::PIDXPtr_SlpLetterQuality, "SlpLetterQuality"},
    {svc::PIDXPtr_SlpLineChars, "SlpLineChars"},
    {svc::PIDXPtr_SlpLineHeight, "SlpLineHeight"},
    {svc::PIDXPtr_SlpLinesNearEndToEnd, "SlpLinesNearEndToEnd"},
    {svc::PIDXPtr_SlpLineSpacing, "SlpLineSpacing"},
    {svc::PIDXPtr_SlpLineWidth, "SlpLineWidth"},
    {svc::PIDXPtr_SlpMaxLines, "SlpMaxLines"},
    {svc::PIDXPtr_SlpNearEnd, "SlpNearEnd"},
    {svc::PIDXPtr_SlpSidewaysMaxChars, "SlpSidewaysMaxChars"},
    {svc::PIDXPtr_SlpSidewaysMaxLines, "SlpSidewaysMaxLines"},
    {svc::PIDXPtr_ErrorLevel, "ErrorLevel"},
    {svc::PIDXPtr_RotateSpecial, "RotateSpecial"},
    {svc::PIDXPtr_CartridgeNotify, "CartridgeNotify"},
    {svc::PIDXPtr_JrnCartridgeState, "JrnCartridgeState"},
    {svc::PIDXPtr_JrnCurrentCartridge, "JrnCurrentCartridge"},
    {svc::PIDXPtr_RecCartridgeState, "RecCartridgeState"},
    {svc::PIDXPtr_RecCurrentCartridge, "RecCurrentCartridge"},
    {svc::PIDXPtr_SlpPrintSide, "SlpPrintSide"},
    {svc::PIDXPtr_SlpCartridgeState, "SlpCartridgeState"},
    {svc::PIDXPtr_SlpCurrentCartridge, "SlpCurrentCartridge"},
    {svc::PIDXPtr_MapCharacterSet, "MapCharacterSet"},
    {svc::PIDXPtr_PageModeDescriptor, "PageModeDescriptor"},
    {svc::PIDXPtr_PageModeHorizontalPosition, "PageModeHorizontalPosition"},
    {svc::PIDXPtr_PageModePrintDirection, "PageModePrintDirection"},
    {svc::PIDXPtr_PageModeStation, "PageModeStation"},
    {svc::PIDXPtr_PageModeVerticalPosition, "PageModeVerticalPosition"},
    {svc::PIDXPtr_CapConcurrentJrnRec, "CapConcurrentJrnRec"},
    {svc::PIDXPtr_CapConcurrentJrnSlp, "CapConcurrentJrnSlp"},
    {svc::PIDXPtr_CapConcurrentRecSlp, "CapConcurrentRecSlp"},
    {svc::PIDXPtr_CapCoverSensor, "CapCoverSensor"},
    {svc::PIDXPtr_CapJrnPresent, "CapJrnPresent"},
    {svc::PIDXPtr_CapRec2Color, "CapRec2Color"},
    {svc::PIDXPtr_CapRecBarCode, "CapRecBarCode"},
    {svc::PIDXPtr_CapRecBitmap, "CapRecBitmap"},
    {svc::PIDXPtr_CapRecBold, "CapRecBold"},
    {svc::PIDXPtr_CapRecDhigh, "CapRecDhigh"},
    {svc::PIDXPtr_CapRecDwide, "CapRecDwide"},
    {svc::PIDXPtr_CapRecDwideDhigh, "CapRecDwideDhigh"},
    {svc::PIDXPtr_CapRecEmptySensor, "CapRecEmptySensor"},
    {svc::PIDXPtr_CapRecItalic, "CapRecItalic"},
    {svc::PIDXPtr_CapRecLeft90, "CapRecLeft90"},
    {svc::PIDXPtr_CapRecNearEndSensor, "CapRecNearEndSensor"},
    {svc::PIDXPtr_CapRecPapercut, "CapRecPapercut"},
    {svc::PIDXPtr_CapRecPresent, "CapRecPresent"},
    {svc::PIDXPtr_CapRecRight90, "CapRecRight90"},
    {svc::PIDXPtr_CapRecRotate180, "CapRecRotate180"},
    {svc::PIDXPtr_CapRecStamp, "CapRecStamp"},
    {svc::PIDXPtr_CapRecUnderline, "CapRecUnderline"},
    {svc::PIDXPtr_CapSlpPresent, "CapSlpPresent"},
    {svc::PIDXPtr_CapCharacterSet, "CapCharacterSet"},
    {svc::PIDXPtr_CapTransaction, "CapTransaction"},
    {svc::PIDXPtr_CapRecCartridgeSensor, "CapRecCartridgeSensor"},
    {svc::PIDXPtr_CapRecColor, "CapRecColor"},
    {svc::PIDXPtr_CapRecMarkFeed, "CapRecMarkFeed"},
    {svc::PIDXPtr_CapMapCharacterSet, "CapMapCharacterSet"},
    {svc::PIDXPtr_CapConcurrentPageMode, "CapConcurrentPageMode"},
    {svc::PIDXPtr_CapRecPageMode, "CapRecPageMode"},
    {svc::PIDXPtr_CapSlpPageMode, "CapSlpPageMode"},
};

constexpr NamedIndex kStrings[] = {
    {svc::PIDX_CheckHealthText, "CheckHealthText"},
    {svc::PIDX_DeviceDescription, "DeviceDescription"},
    {svc::PIDX_DeviceName, "DeviceName"},
    {svc::PIDX_ServiceObjectDescription, "ServiceObjectDescription"},
    {svc::PIDXPtr_CharacterSetList, "CharacterSetList"},
    {svc::PIDXPtr_JrnLineCharsList, "JrnLineCharsList"},
    {svc::PIDXPtr_RecLineCharsList, "RecLineCharsList"},
    {svc::PIDXPtr_SlpLineCharsList, "SlpLineCharsList"},
    {svc::PIDXPtr_ErrorString, "ErrorString"},
    {svc::PIDXPtr_FontTypefaceList, "FontTypefaceList"},
    {svc::PIDXPtr_RecBarCodeRotationList, "RecBarCodeRotationList"},
    {svc::PIDXPtr_SlpBarCodeRotationList, "SlpBarCodeRotationList"},
    {svc::PIDXPtr_RecBitmapRotationList, "RecBitmapRotationList"},
    {svc::PIDXPtr_SlpBitmapRotationList, "SlpBitmapRotationList"},
    {svc::PIDXPtr_PageModeArea, "PageModeArea"},
    {svc::PIDXPtr_PageModePrintArea, "PageModePrintArea"},
};

int Usage() {
    std::fputs("usage: trw-demo [--model 0|1] [--paper 0..9] [--name LDN]\n", stderr);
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

/// A private directory for the demo's store, removed when the demo ends.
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

}  // namespace

int main(int argc, char** argv) {
    int model = 0;
    int paper = 5;
    std::string name = "DemoPrinter";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--model") {
            if (!ParseNumber(argv[++i], 0, 1, model)) {
                return Usage();
            }
        } else if (arg == "--paper") {
            if (!ParseNumber(argv[++i], 0, 9, paper)) {
                return Usage();
            }
        } else if (arg == "--name") {
            name = argv[++i];
            if (name.empty() || name.find('\\') != std::string::npos) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }

    // The demo's own store, chosen before anything opens one.
    CTemporaryDirectory directory;
    if (directory.Path().empty()) {
        std::perror("trw-demo: cannot create a temporary directory");
        return 1;
    }
    const std::string storePath = (directory.Path() / "config.db").string();
    setenv("TRW_CONFIG_STORE", storePath.c_str(), 1);
    platform::SetRegistryStorePath(storePath);

    common::PrinterEntry entry;
    entry.name = platform::Utf8ToUtf16(name);
    entry.model = model;
    entry.paperPrinterWidth = paper;
    if (!common::SavePrinterEntry(entry)) {
        std::fprintf(stderr, "trw-demo: cannot write the device entry into %s\n", storePath.c_str());
        return 1;
    }
    std::printf("Configuration store: %s (temporary)\n", storePath.c_str());
    std::printf("Device entry \"%s\": Model %d, PaperPrinterWidth %d, Interface COM1, BaudRate 115200\n\n",
                name.c_str(), model, paper);

    int status = 0;
    {
        platform::ComPtr<control::CControlObject> controlObject = control::CControlObject::Create();
        svc::CPOSPrinterBase printer;
        const long opened = printer.OpenService(u"POSPrinter", entry.name, controlObject.Get());
        if (opened != svc::OPOS_SUCCESS) {
            std::fprintf(stderr, "trw-demo: OpenService answered %ld\n", opened);
            return 1;
        }
        std::printf("%-28s %8s  %s\n", "Property", "PIDX", "Value");
        for (const NamedIndex& n : kNumbers) {
            std::printf("%-28s %8ld  %ld\n", n.name, n.index, printer.GetPropertyNumber(n.index));
        }
        for (const NamedIndex& n : kStrings) {
            std::printf("%-28s %8ld  \"%s\"\n", n.name, n.index,
                        platform::Utf16ToUtf8(printer.GetPropertyString(n.index)).c_str());
        }
        const long closed = printer.Close();
        std::printf("\nClose: %ld\n", closed);
        if (closed != svc::OPOS_SUCCESS) {
            status = 1;
        }
    }
    return status;
}
