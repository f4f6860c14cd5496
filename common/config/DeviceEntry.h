// The writer side of device entries, as the setup program uses it: save, load, list and remove entries and
// aliases.
#pragma once

#include <string>
#include <vector>

#include "common/config/ConfigKeys.h"

namespace common {

/// One printer entry; construction gives the setup program's defaults.
struct PrinterEntry {
    std::u16string name;  ///< the logical device name (the entry's key name)
    int baudRate = 115200;
    int paperPrinterWidth = 5;
    std::u16string interfaceName = u"COM1";  ///< the value "Interface"
    int priority = 0;
    int model = 0;
    int portType = 0;
    int flowCtrl = 1;
    std::vector<std::u16string> aliases;
};

/// One cash drawer entry; construction gives the setup program's defaults.
struct DrawerEntry {
    std::u16string name;
    int pinOpen = 0;
    std::u16string printer;
    int pulseOnTime = 52;
    std::vector<std::u16string> aliases;
};

/// Writes the entry (ProgID and every value, in the fixed order) and replaces its aliases, all in one
/// transaction. False (nothing changed) when the entry key cannot be opened or created, the class key cannot
/// be opened for writing, or any write fails. An empty name is refused.
bool SavePrinterEntry(const PrinterEntry& entry);
bool SaveDrawerEntry(const DrawerEntry& entry);

/// Opens the entry `name` and lets each value that exists replace the field (missing values keep the field,
/// so start from a default-constructed entry); an empty "FlowCtrl" reads as 1. Sets the name and rebuilds the
/// alias list. False when the entry key cannot be opened.
bool LoadPrinterEntry(const std::u16string& name, PrinterEntry& entry);
bool LoadDrawerEntry(const std::u16string& name, DrawerEntry& entry);

/// The entries of the class whose default value is exactly this system's ProgID, in the store's order.
std::vector<std::u16string> ListEntries(DeviceClass deviceClass);

/// Deletes every alias value that leads to `name` and then the entry key, in one transaction. False (nothing
/// changed) when the class key cannot be opened for writing or the entry key cannot be deleted.
bool RemoveEntry(DeviceClass deviceClass, const std::u16string& name);

/// The names of the class key's alias values whose data is exactly `name` (REG_SZ values only).
std::vector<std::u16string> ReadAliases(DeviceClass deviceClass, const std::u16string& name);

/// Deletes the alias values that lead to `name`. False when the class key cannot be opened or a delete fails.
bool RemoveAliases(DeviceClass deviceClass, const std::u16string& name);

}  // namespace common
