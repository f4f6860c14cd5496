// Keys, value names and ProgIDs of the device entries in the configuration store (all under
// HKEY_LOCAL_MACHINE).
#pragma once

namespace common {

/// The two device classes that have entries.
enum class DeviceClass { kPOSPrinter, kCashDrawer };

inline constexpr const char16_t* kPrinterClassKey = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter";
inline constexpr const char16_t* kDrawerClassKey = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer";

/// ProgIDs of the two service objects: the default value of every entry of this system.
inline constexpr const char16_t* kPrinterProgId = u"Tarnwick.OPOS.POSPrinter";
inline constexpr const char16_t* kDrawerProgId = u"Tarnwick.OPOS.KT5500CD";

// Values of a printer entry.
inline constexpr const char16_t* kValueInterface = u"Interface";
inline constexpr const char16_t* kValueBaudrate = u"Baudrate";  ///< as the setup program writes it
inline constexpr const char16_t* kValueBaudRate =
    u"BaudRate";  ///< as the service objects read it (same value)
inline constexpr const char16_t* kValuePaperPrinterWidth = u"PaperPrinterWidth";
inline constexpr const char16_t* kValuePriority = u"Priority";
inline constexpr const char16_t* kValueModel = u"Model";
inline constexpr const char16_t* kValuePortType = u"PortType";
inline constexpr const char16_t* kValueFlowCtrl = u"FlowCtrl";

// Values of a cash drawer entry.
inline constexpr const char16_t* kValuePrinter = u"Printer";
inline constexpr const char16_t* kValuePulseOnTime = u"PulseOnTime";
inline constexpr const char16_t* kValuePinOpen = u"PinOpen";

/// The setup program's own key and its value "Language" (the GUI language file name).
inline constexpr const char16_t* kSetupKey = u"SOFTWARE\\Tarnwick\\OPOS Printer Setup";
inline constexpr const char16_t* kValueLanguage = u"Language";

/// The class key of a device class.
constexpr const char16_t* ClassKey(DeviceClass deviceClass) {
    return deviceClass == DeviceClass::kPOSPrinter ? kPrinterClassKey : kDrawerClassKey;
}
/// The ProgID that marks an entry of this system in a device class.
constexpr const char16_t* ClassProgId(DeviceClass deviceClass) {
    return deviceClass == DeviceClass::kPOSPrinter ? kPrinterProgId : kDrawerProgId;
}

}  // namespace common
