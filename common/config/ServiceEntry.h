// The reader side of device entries, as the service objects use it when a logical device is opened.
#pragma once

#include <string>

namespace common {

/// What the printer service object takes from its entry.
struct PrinterServiceEntry {
    std::u16string keyPath;  ///< the entry's key under HKEY_LOCAL_MACHINE
    std::u16string Interface;
    int Priority = 0;
    int PaperPrinterWidth = 0;
    int BaudRate = 0;
    int Model = 0;
    int PortType = 0;
    int FlowCtrl = 0;
};

/// What the cash drawer service object takes from its entry and from the printer entry it names.
struct DrawerServiceEntry {
    std::u16string keyPath;  ///< the drawer entry's key under HKEY_LOCAL_MACHINE
    std::u16string Printer;
    std::u16string PulseOnTime;  ///< as text; converted when the drawer is opened
    int PinOpen = 0;
    std::u16string printerKeyPath;  ///< the printer entry's key
    std::u16string Interface;
    int BaudRate = 115200;
    int Model = 0;
    int PortType = 0;
    int FlowCtrl = 1;
};

/// Opens the printer entry of `ldn` with all access rights and reads, in this order, "Interface", "Priority",
/// "PaperPrinterWidth", "BaudRate", "Model", "PortType", "FlowCtrl", each as text of at most 1024 bytes,
/// numbers by decimal conversion (empty or missing text gives 0), from one consistent state of the store.
/// False when the entry cannot be opened (the service object then answers OPOS_E_NOSERVICE).
bool ReadPrinterEntryForService(const std::u16string& ldn, PrinterServiceEntry& out);

/// Opens the drawer entry of `ldn` with all access rights and reads "Printer", "PulseOnTime", "PinOpen"; then
/// opens the printer entry named by "Printer" the same way and reads "Interface", "BaudRate" (empty gives
/// 115200), "Model" (empty gives 0), "PortType" (empty gives 0) and "FlowCtrl" (empty gives 1).
/// False when either entry cannot be opened (OPOS_E_NOSERVICE).
bool ReadDrawerEntryForService(const std::u16string& ldn, DrawerServiceEntry& out);

}  // namespace common
