// Why a device cannot be used, in words that say what to do: the entry named, its kind, the store, the
// printer's port.
#pragma once

#include <optional>
#include <string>

#include "common/config/DeviceEntry.h"

namespace tools::pos {

enum class EntryKind { kNone, kPrinter, kDrawer };

/// The kind of entry a name (or an alias) leads to in the store; entryName gets the entry's own name.
EntryKind FindEntry(const std::string& name, std::u16string* entryName = nullptr);

/// The printer entry behind a device name: the printer's own, or the printer a drawer entry names.
std::optional<common::PrinterEntry> PrinterEntryOf(const std::string& name);

/// What keeps the port of the printer entry from being used: "no such device /dev/...", "permission
/// denied on /dev/...: add the user to the dialout group ...", "... is in use by another application", or
/// nothing when the port opens. The port is opened (and closed at once) to find out.
std::optional<std::string> PortProblem(const common::PrinterEntry& printer);

/// The port path of a printer entry as the driver opens it (COMn resolved); the name itself when it does
/// not resolve.
std::string PortPath(const common::PrinterEntry& printer);

/// The character sets and the printing width (in dots) of a printer entry, as its model and paper setting
/// give them; for a printer whose Control Object does not report CharacterSetList and RecLineWidth.
struct PrinterFacts {
    std::u16string characterSetList;
    long lineWidthDots = 0;
};
PrinterFacts FactsOfEntry(const common::PrinterEntry& printer);

}  // namespace tools::pos
