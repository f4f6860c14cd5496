// One cash drawer entry in memory: read from and written to the configuration store with its aliases.
#include "editors/CashDrawerSetting.h"

#include "common/config/DecimalText.h"
#include "common/config/DeviceEntry.h"
#include "editors/EntryName.h"

namespace editors {

using common::DeviceClass;

// Copies between the fields the dialogs edit and the store's DrawerEntry record; listing, removal
// and alias calls go to the store with the cash drawer class. Load first puts the current fields
// into the record, so a value the entry lacks keeps what the object held: 52 ms on a fresh object.
// On failure only the name has changed.
bool CCashDrawerSetting::Load(const std::u16string& entryName) {
    name = entryName;
    common::DrawerEntry entry;
    entry.pinOpen = pinLowMeaning;
    entry.printer = printer;
    entry.pulseOnTime = pulseOnTime;
    if (!common::LoadDrawerEntry(entryName, entry)) return false;
    pinLowMeaning = entry.pinOpen;
    printer = entry.printer;
    pulseOnTime = entry.pulseOnTime;
    aliases = entry.aliases;
    return true;
}

bool CCashDrawerSetting::Save() const {
    // EntryNameProblem yields a value when a name is refused. All names are checked before the
    // store is called, so one bad alias stops the whole save.
    if (EntryNameProblem(name)) return false;
    for (const auto& alias : aliases)
        if (EntryNameProblem(alias)) return false;
    common::DrawerEntry entry;
    entry.name = name;
    entry.pinOpen = pinLowMeaning;
    entry.printer = printer;
    entry.pulseOnTime = pulseOnTime;
    entry.aliases = aliases;
    return common::SaveDrawerEntry(entry);
}

bool CCashDrawerSetting::RemoveEntry(const std::u16string& entryName) {
    return common::RemoveEntry(DeviceClass::kCashDrawer, entryName);
}

std::vector<std::u16string> CCashDrawerSetting::ListEntries() {
    return common::ListEntries(DeviceClass::kCashDrawer);
}

std::vector<std::u16string> CCashDrawerSetting::ReadAliases(const std::u16string& entryName) {
    return common::ReadAliases(DeviceClass::kCashDrawer, entryName);
}

bool CCashDrawerSetting::RemoveAliases(const std::u16string& entryName) {
    return common::RemoveAliases(DeviceClass::kCashDrawer, entryName);
}

std::u16string CCashDrawerSetting::PulseText(int pulseOnTime) { return common::FormatDecimal(pulseOnTime); }

// Fixed English texts, used when no language table is given; a value such as 2 yields empty text.
std::u16string CCashDrawerSetting::PinText(int pinLowMeaning) {
    if (pinLowMeaning == 0) return u"Open";
    if (pinLowMeaning == 1) return u"Close";
    return {};
}

}  // namespace editors
