// The writer side of device entries: what the setup program stores and how it finds entries and aliases.
#include "common/config/DeviceEntry.h"

#include <cstring>

#include "common/config/DecimalText.h"
#include "platform/Registry.h"

namespace common {

using platform::RegistryKey;
using platform::RegistryTransaction;

namespace {

// A logical device name is one key name: not empty and without a backslash, which would reach another key.
bool IsEntryName(const std::u16string& name) {
    return !name.empty() && name.find(u'\\') == std::u16string::npos;
}

// Does not check the name: Save, Load and RemoveEntry run IsEntryName first, so that the result is
// exactly one level below the class key. The drawer "Till1" gives
// SOFTWARE\OLEforRetail\ServiceOPOS\CashDrawer\Till1.
std::u16string EntryPath(DeviceClass deviceClass, const std::u16string& name) {
    return std::u16string(ClassKey(deviceClass)) + u"\\" + name;
}

// Opens the entry key for writing, creating it when missing.
bool OpenOrCreateEntry(DeviceClass deviceClass, const std::u16string& name, RegistryKey& key) {
    const std::u16string path = EntryPath(deviceClass, name);
    // Opening first keeps an existing entry, so values that the setup program does not write stay
    // in it when it is saved again.
    if (key.Open(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_WRITE) == platform::ERROR_SUCCESS)
        return true;
    return key.Create(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_WRITE) == platform::ERROR_SUCCESS;
}

// Writes in list order and stops at the first failure. Earlier values are then already set, so the
// caller must return without Commit.
bool SetValues(RegistryKey& key, std::initializer_list<std::pair<const char16_t*, std::u16string>> values) {
    for (const auto& [name, text] : values)
        if (key.SetString(name, text) != platform::ERROR_SUCCESS) return false;
    return true;
}

// Removes the aliases of name and writes the given ones; part of the caller's transaction.
bool ReplaceAliases(DeviceClass deviceClass, const std::u16string& name,
                    const std::vector<std::u16string>& aliases) {
    // Old aliases go first: an alias that is missing from the new list would otherwise keep
    // pointing at this entry.
    if (!RemoveAliases(deviceClass, name)) return false;
    RegistryKey classKey;
    if (classKey.Open(platform::HKEY_LOCAL_MACHINE, ClassKey(deviceClass), platform::KEY_WRITE) !=
        platform::ERROR_SUCCESS)
        return false;
    for (const auto& alias : aliases) {
        if (alias.empty()) continue;  // an empty name would overwrite the class key's own default value
        // An alias is a value of the class key: its name is the alias, its data the entry name.
        // One value name holds one target, so an alias of another entry moves to this one, and a
        // duplicate in the list just writes the same pair again.
        if (classKey.SetString(alias, name) != platform::ERROR_SUCCESS) return false;
    }
    return true;
}

// Reads a number that exists; a missing value leaves the field alone.
void LoadNumber(const RegistryKey& key, const char16_t* name, int& field) {
    // A value that exists but has no digits still sets the field, to 0; only a missing value keeps
    // what the caller put there.
    if (auto text = key.QueryString(name)) field = ParseDecimal(*text);
}

}  // namespace

// Entry values and aliases are written under one transaction, and each failure returns before
// Commit. Saving under a new name makes a second entry; the one under the old name stays until
// RemoveEntry.
bool SavePrinterEntry(const PrinterEntry& entry) {
    if (!IsEntryName(entry.name)) return false;
    RegistryTransaction transaction;
    if (transaction.Status() != platform::ERROR_SUCCESS) return false;
    RegistryKey key;
    // Comes before the alias step, which only opens the class key and fails when it is missing;
    // creating the entry below it ensures that it is there.
    if (!OpenOrCreateEntry(DeviceClass::kPOSPrinter, entry.name, key)) return false;
    // The empty name is the key's default value. ListEntries recognises an entry by this ProgID
    // and skips a key without it.
    if (!SetValues(key, {{u"", kPrinterProgId},
                         {kValueBaudrate, FormatDecimal(entry.baudRate)},
                         {kValuePaperPrinterWidth, FormatDecimal(entry.paperPrinterWidth)},
                         {kValueInterface, entry.interfaceName},
                         {kValuePriority, FormatDecimal(entry.priority)},
                         {kValueModel, FormatDecimal(entry.model)},
                         {kValuePortType, FormatDecimal(entry.portType)},
                         {kValueFlowCtrl, FormatDecimal(entry.flowCtrl)}}))
        return false;
    key.Close();
    if (!ReplaceAliases(DeviceClass::kPOSPrinter, entry.name, entry.aliases)) return false;
    return transaction.Commit() == platform::ERROR_SUCCESS;
}

bool SaveDrawerEntry(const DrawerEntry& entry) {
    if (!IsEntryName(entry.name)) return false;
    RegistryTransaction transaction;
    if (transaction.Status() != platform::ERROR_SUCCESS) return false;
    RegistryKey key;
    if (!OpenOrCreateEntry(DeviceClass::kCashDrawer, entry.name, key)) return false;
    // The printer is stored as text, the name the caller gives; nothing here checks that such a
    // printer entry exists.
    if (!SetValues(key, {{u"", kDrawerProgId},
                         {kValuePinOpen, FormatDecimal(entry.pinOpen)},
                         {kValuePrinter, entry.printer},
                         {kValuePulseOnTime, FormatDecimal(entry.pulseOnTime)}}))
        return false;
    key.Close();
    if (!ReplaceAliases(DeviceClass::kCashDrawer, entry.name, entry.aliases)) return false;
    return transaction.Commit() == platform::ERROR_SUCCESS;
}

// Fields whose value is missing keep their content, so the caller sets defaults before the call.
// When false is returned, entry is untouched.
bool LoadPrinterEntry(const std::u16string& name, PrinterEntry& entry) {
    if (!IsEntryName(name)) return false;
    // Lives until the return, so that the values and the aliases are read under the same
    // transaction.
    RegistryTransaction snapshot(RegistryTransaction::Mode::kRead);
    RegistryKey key;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, EntryPath(DeviceClass::kPOSPrinter, name)) !=
        platform::ERROR_SUCCESS)
        return false;
    entry.name = name;
    LoadNumber(key, kValueBaudrate, entry.baudRate);
    LoadNumber(key, kValuePaperPrinterWidth, entry.paperPrinterWidth);
    if (auto text = key.QueryString(kValueInterface)) entry.interfaceName = *text;
    LoadNumber(key, kValuePriority, entry.priority);
    LoadNumber(key, kValueModel, entry.model);
    LoadNumber(key, kValuePortType, entry.portType);
    // Not read with LoadNumber because empty text means 1 here, where ParseDecimal would give 0:
    // "" gives 1, "0" gives 0, and a missing value leaves the field alone.
    if (auto text = key.QueryString(kValueFlowCtrl)) entry.flowCtrl = text->empty() ? 1 : ParseDecimal(*text);
    // Replaces the caller's list instead of adding to it. ReadAliases reports no error, so a class
    // key that cannot be opened looks like an entry without aliases.
    entry.aliases = ReadAliases(DeviceClass::kPOSPrinter, name);
    return true;
}

// Follows the same contract as LoadPrinterEntry: missing values keep the caller's defaults, and a
// failed open changes nothing.
bool LoadDrawerEntry(const std::u16string& name, DrawerEntry& entry) {
    if (!IsEntryName(name)) return false;
    RegistryTransaction snapshot(RegistryTransaction::Mode::kRead);
    RegistryKey key;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, EntryPath(DeviceClass::kCashDrawer, name)) !=
        platform::ERROR_SUCCESS)
        return false;
    entry.name = name;
    LoadNumber(key, kValuePinOpen, entry.pinOpen);
    LoadNumber(key, kValuePulseOnTime, entry.pulseOnTime);
    if (auto text = key.QueryString(kValuePrinter)) entry.printer = *text;
    entry.aliases = ReadAliases(DeviceClass::kCashDrawer, name);
    return true;
}

std::vector<std::u16string> ListEntries(DeviceClass deviceClass) {
    std::vector<std::u16string> names;
    RegistryTransaction snapshot(RegistryTransaction::Mode::kRead);
    RegistryKey classKey;
    if (classKey.Open(platform::HKEY_LOCAL_MACHINE, ClassKey(deviceClass)) != platform::ERROR_SUCCESS)
        return names;
    // Subkeys that cannot be opened are passed over, so one bad key does not hide the rest.
    for (const auto& name : classKey.EnumSubKeys()) {
        RegistryKey entry;
        if (entry.Open(classKey.Get(), name) != platform::ERROR_SUCCESS) continue;
        // A missing default value compares unequal to the ProgID, so such a key is left out, just
        // like an entry of another vendor's service object.
        if (entry.QueryString(u"") == std::u16string(ClassProgId(deviceClass))) names.push_back(name);
    }
    return names;
}

// Finds aliases by their target: scans the class key's values for those whose data is the entry
// name. The comparison is exact, including case.
std::vector<std::u16string> ReadAliases(DeviceClass deviceClass, const std::u16string& name) {
    std::vector<std::u16string> aliases;
    if (name.empty()) return aliases;
    RegistryKey classKey;
    if (classKey.Open(platform::HKEY_LOCAL_MACHINE, ClassKey(deviceClass)) != platform::ERROR_SUCCESS)
        return aliases;
    for (const auto& value : classKey.EnumValues()) {
        // The unnamed value is the class key's own default, not an alias, even if its data happens
        // to equal the name.
        if (value.name.empty() || value.type != platform::REG_SZ) continue;
        // The data is raw bytes that may include terminating zeros. For "P1" stored in 6 bytes
        // this makes 3 units, and the loop below drops the zero, leaving "P1" to compare.
        std::u16string data(value.data.size() / 2, u'\0');
        if (!data.empty()) std::memcpy(data.data(), value.data.data(), data.size() * sizeof(char16_t));
        while (!data.empty() && data.back() == u'\0') data.pop_back();
        if (data == name) aliases.push_back(value.name);
    }
    return aliases;
}

// Succeeds when there is nothing to remove, but fails when the class key cannot be opened.
// ReplaceAliases and RemoveEntry call it while their own transaction is open.
bool RemoveAliases(DeviceClass deviceClass, const std::u16string& name) {
    RegistryTransaction transaction;
    RegistryKey classKey;
    if (classKey.Open(platform::HKEY_LOCAL_MACHINE, ClassKey(deviceClass), platform::KEY_ALL_ACCESS) !=
        platform::ERROR_SUCCESS)
        return false;
    // ReadAliases returns a finished list before the first deletion, so deleting values cannot
    // disturb the enumeration.
    for (const auto& alias : ReadAliases(deviceClass, name))
        if (classKey.DeleteValue(alias) != platform::ERROR_SUCCESS) return false;
    return transaction.Commit() == platform::ERROR_SUCCESS;
}

bool RemoveEntry(DeviceClass deviceClass, const std::u16string& name) {
    if (!IsEntryName(name)) return false;
    RegistryTransaction transaction;
    if (!RemoveAliases(deviceClass, name)) return false;
    const std::u16string path = EntryPath(deviceClass, name);
    // Any failure code gives false without Commit, so the alias removal above is not confirmed on
    // its own.
    if (platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, path.c_str()) != platform::ERROR_SUCCESS)
        return false;
    return transaction.Commit() == platform::ERROR_SUCCESS;
}

}  // namespace common
