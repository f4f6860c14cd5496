// The reader side of device entries: what the service objects read when a logical device is opened.
#include "common/config/ServiceEntry.h"

#include <cstring>

#include "common/config/ConfigKeys.h"
#include "common/config/DecimalText.h"
#include "platform/Registry.h"

namespace common {

using platform::RegistryKey;

namespace {

// Turns the registry values of a logical device into plain structs. Both readers take the same
// path: a read transaction comes first, OpenEntry builds the key path and opens the key, ReadText
// and ReadNumber fetch the values, and the filled local struct is moved to the caller at the very
// end. A false return therefore leaves the caller's struct untouched. The drawer reader opens a
// second key, because the drawer entry only names the printer entry that holds the connection
// values.
constexpr platform::DWORD kReadLimitBytes = 1024;

// Opens the entry `name` of a class with all access rights. A name with a backslash would reach another key.
bool OpenEntry(const char16_t* classKey, const std::u16string& name, RegistryKey& key, std::u16string& path) {
    // An empty name would give a path that ends in a backslash and names no entry below the class
    // key.
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return false;
    path = std::u16string(classKey) + u"\\" + name;
    return key.Open(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_ALL_ACCESS) == platform::ERROR_SUCCESS;
}

// A value read as text of at most 1024 bytes; missing, too long or not text reads as empty.
std::u16string ReadText(const RegistryKey& key, const char16_t* name) {
    char16_t buffer[kReadLimitBytes / sizeof(char16_t)] = {};
    platform::DWORD type = platform::REG_NONE;
    // Goes in as the buffer's capacity in bytes and comes back as the bytes stored, hence the
    // division by the character size below.
    platform::DWORD size = kReadLimitBytes;
    if (platform::RegQueryValueEx(key.Get(), name, nullptr, &type, reinterpret_cast<platform::BYTE*>(buffer),
                                  &size) != platform::ERROR_SUCCESS)
        return {};
    if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ) return {};
    // The stored size normally counts the terminating zero: "COM1" comes back as 10 bytes, so 5
    // characters, and is cut to 4 at the first zero. Text stored without a zero is kept whole.
    std::u16string text(buffer, size / sizeof(char16_t));
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

int ReadNumber(const RegistryKey& key, const char16_t* name, int emptyValue = 0) {
    const std::u16string text = ReadText(key, name);
    // The fallback covers empty text only; a stored "0" is not empty and goes through
    // ParseDecimal.
    return text.empty() ? emptyValue : ParseDecimal(text);
}

}  // namespace

bool ReadPrinterEntryForService(const std::u16string& ldn, PrinterServiceEntry& out) {
    // Must be created before the key is opened and live until the return, so that the values all
    // belong to one state of the store.
    platform::RegistryTransaction snapshot(platform::RegistryTransaction::Mode::kRead);
    RegistryKey key;
    PrinterServiceEntry entry;
    if (!OpenEntry(kPrinterClassKey, ldn, key, entry.keyPath)) return false;
    entry.Interface = ReadText(key, kValueInterface);
    entry.Priority = ReadNumber(key, kValuePriority);
    entry.PaperPrinterWidth = ReadNumber(key, kValuePaperPrinterWidth);
    entry.BaudRate = ReadNumber(key, kValueBaudRate);
    entry.Model = ReadNumber(key, kValueModel);
    entry.PortType = ReadNumber(key, kValuePortType);
    // No fallback is passed, so a missing "FlowCtrl" is 0 here, while the drawer reader gives 1.
    entry.FlowCtrl = ReadNumber(key, kValueFlowCtrl);
    out = std::move(entry);
    return true;
}

bool ReadDrawerEntryForService(const std::u16string& ldn, DrawerServiceEntry& out) {
    platform::RegistryTransaction snapshot(platform::RegistryTransaction::Mode::kRead);
    RegistryKey drawer;
    DrawerServiceEntry entry;
    if (!OpenEntry(kDrawerClassKey, ldn, drawer, entry.keyPath)) return false;
    entry.Printer = ReadText(drawer, kValuePrinter);
    entry.PulseOnTime = ReadText(drawer, kValuePulseOnTime);
    entry.PinOpen = ReadNumber(drawer, kValuePinOpen);
    RegistryKey printer;
    // A missing "Printer" value reads as empty text, which OpenEntry refuses, so a drawer without
    // a printer fails here.
    if (!OpenEntry(kPrinterClassKey, entry.Printer, printer, entry.printerKeyPath)) return false;
    entry.Interface = ReadText(printer, kValueInterface);
    entry.BaudRate = ReadNumber(printer, kValueBaudRate, 115200);
    entry.Model = ReadNumber(printer, kValueModel, 0);
    entry.PortType = ReadNumber(printer, kValuePortType, 0);
    entry.FlowCtrl = ReadNumber(printer, kValueFlowCtrl, 1);
    out = std::move(entry);
    return true;
}

}  // namespace common
