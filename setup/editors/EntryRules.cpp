// Creating, copying, renaming and storing printer and cash drawer entries.
#include "editors/EntryRules.h"

#include <algorithm>

#include "common/config/ConfigKeys.h"
#include "common/config/DecimalText.h"
#include "common/models/ModelCatalog.h"
#include "common/ports/PortsManager.h"
#include "editors/EntryName.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "shell/LanguageTable.h"
#include "shell/TextIds.h"

namespace editors {

namespace {

// Carries out the work on printer and cash drawer entries: port type choices from the model
// catalog, parsing of typed numbers and addresses, and the copying, renaming and storing of
// entries. Copy and rename load the whole setting, check the target name and change only the name,
// so the other settings travel along. Both kinds of entry end in StoreMoving, which checks the
// names and orders saving and removing. A printer that changes its name then takes its drawers
// with it through MoveDrawers, and only StorePrinterEntry goes on to write the port record. No
// state is kept between calls; what lasts is in the configuration store.
bool SameKey(const std::u16string& a, const std::u16string& b) {
    return platform::EqualsNoCase(a, b);
}

bool KeyExists(std::u16string_view classKey, const std::u16string& name) {
    // An empty name is answered here, since the path built from it would end at the class key and
    // not at an entry.
    if (name.empty()) return false;
    platform::RegistryKey key;
    return key.Open(platform::HKEY_LOCAL_MACHINE, std::u16string(classKey) + u"\\" + name) ==
           platform::ERROR_SUCCESS;
}

EntryProblem NameProblems(const std::u16string& name, const std::vector<std::u16string>& aliases) {
    // The entry name is checked before the aliases and the first problem ends the check. An alias
    // problem is prefixed with the alias, so that the installer can tell which name is meant.
    if (auto problem = EntryNameProblem(name)) return problem;
    for (const auto& alias : aliases)
        if (auto problem = EntryNameProblem(alias)) return u"Alias \"" + alias + u"\": " + *problem;
    return std::nullopt;
}

std::u16string NotStored(const std::u16string& name) {
    return u"The entry \"" + name + u"\" could not be stored.";
}

/// Stores `entry` under its name and, when it was loaded under oldName, removes the old entry: after the new
/// one is stored, or (same key, other letter case) before, putting it back when the store refuses.
template <class Setting>
EntryProblem StoreMoving(const Setting& entry, const std::u16string& oldName) {
    // All names are checked before the first write or removal, so a refused name leaves the store
    // as it was.
    if (auto problem = NameProblems(entry.name, entry.aliases)) return problem;
    const bool moved = !oldName.empty() && oldName != entry.name;
    // "Front" and "FRONT" are one key in the registry. Saving first and removing the old name
    // afterwards would delete the entry just stored, so this case removes first.
    if (moved && SameKey(oldName, entry.name)) {
        Setting old;
        // The old entry is read before it is removed, because this copy is all there is to put
        // back when the save fails. When it could not be read, nothing is written back.
        const bool hadOld = old.Load(oldName);
        Setting::RemoveEntry(oldName);
        if (!entry.Save()) {
            if (hadOld) old.Save();
            return NotStored(entry.name);
        }
        return std::nullopt;
    }
    if (!entry.Save()) return NotStored(entry.name);
    if (moved) Setting::RemoveEntry(oldName);
    return std::nullopt;
}

/// Attaches every drawer of the printer oldName (letter case ignored, as the drawer dialog matches it) to
/// newName.
EntryProblem MoveDrawers(const std::u16string& oldName, const std::u16string& newName) {
    // Holds the first failure only. The loop goes on after it, so that one drawer that cannot be
    // stored does not keep the others from being attached.
    EntryProblem problem;
    for (const auto& name : CCashDrawerSetting::ListEntries()) {
        CCashDrawerSetting drawer;
        // The match with the old name ignores letter case, but the comparison with the new name is
        // exact: renaming "front" to "Front" still rewrites a drawer that says "front", while one
        // that already says "Front" is left alone.
        if (!drawer.Load(name) || !SameKey(drawer.printer, oldName) || drawer.printer == newName) continue;
        drawer.printer = newName;
        if (!drawer.Save() && !problem)
            problem = u"The cash drawer \"" + name + u"\" could not be attached to \"" + newName + u"\".";
    }
    return problem;
}

EntryProblem TargetNameProblem(bool exists, const std::u16string& oldName, const std::u16string& newName) {
    if (auto problem = EntryNameProblem(newName)) return problem;
    // When "front" is renamed to "Front", the existing key found is the entry itself and no clash.
    // A copy passes an empty old name, so there an existing key of that name is refused.
    if (exists && !SameKey(oldName, newName)) return u"An entry named \"" + newName + u"\" already exists.";
    return std::nullopt;
}

std::u16string Missing(const std::u16string& kind, const std::u16string& name) {
    return u"There is no " + kind + u" entry named \"" + name + u"\".";
}

/// Stores a printer entry as StorePrinterEntry does, leaving the port record as it is: a copy or a rename
/// keeps the interface, so its record stays right (and a missing one stays missing).
EntryProblem StoreKeepingPort(const CPrinterSetting& entry, const std::u16string& oldName) {
    // The drawers are moved only once the printer is stored under its new name; a refused store
    // leaves them attached to the old one.
    if (auto problem = StoreMoving(entry, oldName)) return problem;
    if (!oldName.empty() && oldName != entry.name) return MoveDrawers(oldName, entry.name);
    return std::nullopt;
}

}  // namespace

std::vector<std::u16string> PortTypeChoices(int model) {
    std::vector<std::u16string> choices;
    if (const common::ModelRow* row = common::FindModel(model))
        for (int portType : row->portTypes) choices.emplace_back(common::PortTypeName(portType));
    return choices;
}

int PortTypeFromChoice(int model, int choice) {
    const common::ModelRow* row = common::FindModel(model);
    // The range check also guards the index below: with the three port types of model 1, choice 3
    // gives serial instead of reading past the end of the row.
    if (row == nullptr || choice < 0 || choice >= static_cast<int>(row->portTypes.size())) return kPortSerial;
    return row->portTypes[static_cast<std::size_t>(choice)];
}

int ChoiceFromPortType(int model, int portType) {
    if (const common::ModelRow* row = common::FindModel(model))
        for (std::size_t i = 0; i < row->portTypes.size(); ++i)
            if (row->portTypes[i] == portType) return static_cast<int>(i);
    // Position 0 is also the answer for an unknown model or a port type not offered, so a caller
    // that must tell these apart asks ModelOffersPortType.
    return 0;
}

bool ModelOffersPortType(int model, int portType) {
    const common::ModelRow* row = common::FindModel(model);
    return row != nullptr &&
           std::find(row->portTypes.begin(), row->portTypes.end(), portType) != row->portTypes.end();
}

std::optional<std::array<int, 4>> ParseIpAddress(const std::u16string& text) {
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end && text[i] == u' ') ++i;
    while (end > i && text[end - 1] == u' ') --end;
    std::array<int, 4> fields{};
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            if (i >= end || text[i] != u'.') return std::nullopt;
            ++i;
        }
        int value = 0;
        int digits = 0;
        // Up to four digits are read although three are allowed: the fourth makes "0001" fail the
        // count below, and the limit keeps value at 9999 or less, so it cannot overflow. Leading
        // zeros within three digits are accepted, "010" being decimal 10.
        while (i < end && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
            value = value * 10 + (text[i++] - u'0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        fields[f] = value;
    }
    // Text left after the fourth number refuses the address: "1.2.3.4.5" arrives here with ".5"
    // unread.
    if (i != end) return std::nullopt;
    return fields;
}

std::u16string FormatIpAddress(const std::array<int, 4>& fields) {
    std::u16string text;
    for (int f = 0; f < 4; ++f) {
        if (f > 0) text += u'.';
        text += platform::Utf8ToUtf16(std::to_string(fields[f]));
    }
    return text;
}

bool IsUsableIpAddress(const std::u16string& text) {
    const auto fields = ParseIpAddress(text);
    return fields && *fields != std::array<int, 4>{0, 0, 0, 0};
}

std::optional<long long> ParseInteger(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::size_t end = text.size();
    while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    bool negative = false;
    // The increment steps over either sign, while only a minus sets the flag.
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Refuses an empty or blank text and also a sign with nothing after it.
    if (i == end) return std::nullopt;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        // Once value has reached 1,000,000,000,000, further digits are still checked but no longer
        // added. It therefore stays below ten times that limit and cannot overflow, and an
        // overlong number still comes out far too large for a range check.
        if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

EntryProblem PulseOnTimeFromText(const std::u16string& text, int& pulse, const setup::CLanguageTable* texts) {
    const auto say = [texts](int id) {
        return texts != nullptr ? texts->TextOr(id) : setup::CLanguageTable::BuiltInEnglish(id);
    };
    constexpr int kMinPulse = 1;
    constexpr int kMaxPulse = 199;
    const auto value = ParseInteger(text);
    if (!value) return say(setup::text_ids::kEnterInteger);
    // The range is tested on the wide value, before the conversion to int, where a huge number
    // could turn into one that looks valid.
    if (*value < kMinPulse || *value > kMaxPulse)
        return setup::FormatText(say(setup::text_ids::kEnterIntegerRange),
                                 {common::FormatDecimal(kMinPulse), common::FormatDecimal(kMaxPulse)});
    pulse = static_cast<int>(*value);
    return std::nullopt;
}

std::u16string FirstPrinterName(int model) {
    return CPrinterSetting::ModelText(model);
}

std::u16string FirstDrawerName(const std::u16string& printer) {
    return (printer.empty() ? common::ModelName(common::ModelCatalog().front().model) : printer) + u"CD";
}

std::optional<CPrinterSetting> PrinterCopySource(const std::u16string& source) {
    CPrinterSetting setting;
    if (source.empty() || !setting.Load(source)) return std::nullopt;
    // The aliases stay with the source entry. The caller must set a name before storing, as
    // StoreMoving refuses an empty one.
    setting.name.clear();
    setting.aliases.clear();
    return setting;
}

std::optional<CCashDrawerSetting> DrawerCopySource(const std::u16string& source) {
    CCashDrawerSetting setting;
    if (source.empty() || !setting.Load(source)) return std::nullopt;
    setting.name.clear();
    setting.aliases.clear();
    return setting;
}

int FindPortUser(const std::vector<std::u16string>& portsInUse, int ownRow, const std::u16string& port) {
    // An ownRow of -1, for an entry not yet in the list, equals no row, so every row is compared.
    for (std::size_t row = 0; row < portsInUse.size(); ++row)
        if (static_cast<int>(row) != ownRow && portsInUse[row] == port) return static_cast<int>(row);
    return -1;
}

std::optional<std::u16string> PrinterUsingPort(const std::u16string& port, const std::u16string& ownName) {
    for (const auto& name : CPrinterSetting::ListEntries()) {
        // An empty ownName, as for a new entry, excludes nothing.
        if (!ownName.empty() && SameKey(name, ownName)) continue;
        CPrinterSetting setting;
        // An entry that cannot be loaded does not count as a user of the port.
        if (setting.Load(name) && setting.interfaceName == port) return name;
    }
    return std::nullopt;
}

std::u16string OccupiedPortQuestion(const setup::CLanguageTable& texts, const std::u16string& port) {
    std::u16string first = texts.GetText(21000);
    if (first.empty())
        return u"The Port \"" + port +
               u"\" has been occupied by others printer.\nDo you still want to save setting?\n[Yes]: Add it. "
               u"\n"
               u"[No]: Back to setting dialog";
    // The search resumes behind the inserted port name, so a port text that itself contains "%1"
    // is not replaced over and over.
    for (std::size_t at = first.find(u"%1"); at != std::u16string::npos;
         at = first.find(u"%1", at + port.size()))
        first.replace(at, 2, port);
    return first + u"\n" + texts.GetText(21001) + u"\n" + texts.GetText(21002) + u"\n" + texts.GetText(21003);
}

bool SaveVirtualPort(const CPrinterSetting& entry) {
    // Having nothing to write counts as success, so callers report no problem for a serial entry.
    if (entry.portType == kPortSerial || entry.interfaceName.empty()) return true;
    common::CPortsManager record;
    record.LoadConfig(entry.interfaceName);  // a port without a record starts from an empty one
    switch (entry.portType) {
        case kPortParallel:
            record.SetParallelLink();
            record.SetTargetPort(entry.targetPort);
            break;
        case kPortUsb:
            record.SetUsbLink();
            break;
        case kPortEthernet:
            record.SetEthernetLink();
            record.SetEthernetAddress(entry.ipAddress, static_cast<platform::DWORD>(entry.ipPort));
            break;
        default:
            return true;  // not a port type of the driver
    }
    // The flag follows the model for models 0 and 1; for another model it stays as the record was
    // loaded.
    if (entry.model == 0) record.ClearModelFlag();
    if (entry.model == 1) record.SetModelFlag();
    return record.SaveConfig(entry.interfaceName);
}

EntryProblem StorePrinterEntry(const CPrinterSetting& entry, const std::u16string& oldName) {
    EntryProblem problem = StoreMoving(entry, oldName);
    if (problem) return problem;
    if (!oldName.empty() && oldName != entry.name) problem = MoveDrawers(oldName, entry.name);
    // SaveVirtualPort stands first in the condition so that the port record is written even when a
    // drawer could not be moved. The earlier problem is then the one reported.
    if (!SaveVirtualPort(entry) && !problem)
        problem = u"The settings of the port \"" + entry.interfaceName + u"\" could not be stored.";
    return problem;
}

EntryProblem StoreDrawerEntry(const CCashDrawerSetting& entry, const std::u16string& oldName) {
    return StoreMoving(entry, oldName);
}

bool PrinterEntryExists(const std::u16string& name) {
    return KeyExists(common::kPrinterClassKey, name);
}

bool DrawerEntryExists(const std::u16string& name) {
    return KeyExists(common::kDrawerClassKey, name);
}

EntryProblem CopyPrinterEntry(const std::u16string& source, const std::u16string& newName) {
    auto setting = PrinterCopySource(source);
    if (!setting) return Missing(u"printer", source);
    // The empty old name makes copying an entry onto its own name a clash, where a rename would
    // allow it.
    if (auto problem = TargetNameProblem(PrinterEntryExists(newName), u"", newName)) return problem;
    setting->name = newName;
    // With an empty old name StoreMoving only saves, so the source entry is not removed.
    return StoreKeepingPort(*setting, u"");
}

EntryProblem CopyDrawerEntry(const std::u16string& source, const std::u16string& newName) {
    auto setting = DrawerCopySource(source);
    if (!setting) return Missing(u"cash drawer", source);
    if (auto problem = TargetNameProblem(DrawerEntryExists(newName), u"", newName)) return problem;
    setting->name = newName;
    return StoreDrawerEntry(*setting, u"");
}

EntryProblem RenamePrinterEntry(const std::u16string& oldName, const std::u16string& newName) {
    CPrinterSetting setting;
    if (oldName.empty() || !setting.Load(oldName)) return Missing(u"printer", oldName);
    // This comes after the load, so that renaming a missing entry to its own name still reports it
    // as missing.
    if (oldName == newName) return std::nullopt;
    if (auto problem = TargetNameProblem(PrinterEntryExists(newName), oldName, newName)) return problem;
    setting.name = newName;
    // The setting was loaded with its aliases, which are stored again under the new name; the old
    // name tells the store what to remove and which drawers to move.
    return StoreKeepingPort(setting, oldName);
}

EntryProblem RenameDrawerEntry(const std::u16string& oldName, const std::u16string& newName) {
    CCashDrawerSetting setting;
    if (oldName.empty() || !setting.Load(oldName)) return Missing(u"cash drawer", oldName);
    if (oldName == newName) return std::nullopt;
    // The exact same name has been dealt with above, so an existing key is either this entry in
    // other letter case, which passes, or a different entry, which is refused.
    if (auto problem = TargetNameProblem(DrawerEntryExists(newName), oldName, newName)) return problem;
    setting.name = newName;
    return StoreDrawerEntry(setting, oldName);
}

}  // namespace editors
