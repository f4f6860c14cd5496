// COM port names: the table in the configuration store and the /dev/ttyS defaults.
#include "platform/ComNames.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <vector>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Translates between COM names and device paths in both directions, using a stored table (device
// path to name) and a default rule under which /dev/ttySk is COM(k+1). A table entry outranks the
// default in both directions. ResolvePortPath goes from name to path and LookupComName from path
// to name, and neither writes. AssignComName tries the lookup first and stores a new entry only
// for a device that still has no name. The table is read afresh in each of these calls, so no copy
// is kept in memory between them.
constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";
constexpr std::string_view kTtySPrefix = "/dev/ttyS";
constexpr std::size_t kMaxDevicePathLength = 4095;

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The table as (device path -> COM number); values that are no COM name are left out.
using ComTable = std::map<std::string, unsigned>;

// A key that cannot be opened gives an empty table, so callers then see only the /dev/ttyS
// defaults.
ComTable ReadTable() {
    ComTable table;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSerialCommKey, KEY_READ) != ERROR_SUCCESS) {
        return table;
    }
    for (const RegistryValue& value : key.EnumValues()) {
        if (value.type != REG_SZ || value.data.size() % 2 != 0) {
            continue;
        }
        std::u16string text(value.data.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The data holds UTF-16 units low byte first: the bytes 43 00 become 0x0043, 'C'.
            text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
        }
        // Stored strings may carry terminating nulls; left in place, they would fail
        // ParseComNumber's digit check.
        while (!text.empty() && text.back() == u'\0') {
            text.pop_back();
        }
        if (const std::optional<unsigned> number = ParseComNumber(text)) {
            table.emplace(Utf16ToUtf8(value.name), *number);
        }
    }
    return table;
}

std::u16string ComName(unsigned number) {
    return u"COM" + Utf8ToUtf16(std::to_string(number));
}

// k of "/dev/ttySk" (k < kMaxComNumber); nullopt for any other path.
std::optional<unsigned> TtySIndex(std::string_view path) {
    if (!path.starts_with(kTtySPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(kTtySPrefix.size());
    // Refusing leading zeros leaves each index one spelling, so "/dev/ttyS04" gets no default
    // name. Three digits at most also keep the sum below from overflowing.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    unsigned index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + static_cast<unsigned>(c - '0');
    }
    return index < kMaxComNumber ? std::optional<unsigned>(index) : std::nullopt;
}

std::string TtySPath(unsigned index) {
    return std::string(kTtySPrefix) + std::to_string(index);
}

bool NumberTaken(const ComTable& table, unsigned number) {
    for (const auto& [path, taken] : table) {
        if (taken == number) {
            return true;
        }
    }
    return false;
}

// The default name of a /dev/ttyS device, unless the table names that device or gives its number away.
std::optional<unsigned> DefaultNumber(const ComTable& table, const std::string& path) {
    const std::optional<unsigned> index = TtySIndex(path);
    // With /dev/ttyUSB0 stored as COM1, /dev/ttyS0 has no default: two devices would otherwise
    // answer to COM1.
    if (!index || table.contains(path) || NumberTaken(table, *index + 1)) {
        return std::nullopt;
    }
    return *index + 1;
}

bool NodeExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool IsUsableDevicePath(const std::string& path) {
    // The path must be absolute. An embedded null would cut it short in C calls such as stat.
    return !path.empty() && path.front() == '/' && path.size() <= kMaxDevicePathLength &&
           path.find('\0') == std::string::npos;
}

}  // namespace

// Accepts the device prefix, a trailing colon and any letter case: "\\.\com12:" is stripped to
// "com12" and gives 12. Unlike TtySIndex it allows leading zeros, so "COM007" is 7.
std::optional<unsigned> ParseComNumber(std::u16string_view portName) {
    if (portName.starts_with(kDevicePrefix)) {
        portName.remove_prefix(kDevicePrefix.size());
    }
    if (portName.ends_with(u':')) {
        portName.remove_suffix(1);
    }
    // The length test comes first because it guards the three index reads; it also refuses a bare
    // "COM".
    if (portName.size() < 4 || AsciiUpper(portName[0]) != u'C' || AsciiUpper(portName[1]) != u'O' ||
        AsciiUpper(portName[2]) != u'M') {
        return std::nullopt;
    }
    const std::u16string_view digits = portName.substr(3);
    if (digits.size() > 3) {
        return std::nullopt;
    }
    unsigned number = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<unsigned>(c - u'0');
    }
    // Zero must be refused here, since ResolvePortPath subtracts 1 from the unsigned result.
    if (number < 1 || number > kMaxComNumber) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> ResolvePortPath(std::u16string_view portName) {
    // A path is passed through without consulting the table or checking that the device exists.
    if (!portName.empty() && portName.front() == u'/') {
        std::string path = Utf16ToUtf8(portName);
        return IsUsableDevicePath(path) ? std::optional<std::string>(std::move(path)) : std::nullopt;
    }
    const std::optional<unsigned> number = ParseComNumber(portName);
    if (!number) {
        return std::nullopt;
    }
    const ComTable table = ReadTable();
    // The map is ordered by path, so if two entries hold the same number, the first path in byte
    // order wins.
    for (const auto& [path, taken] : table) {
        if (taken == *number) {
            return path;
        }
    }
    // COMn without an entry: /dev/ttyS(n-1), unless the table gave that device another name.
    std::string fallback = TtySPath(*number - 1);
    // If /dev/ttyS2 is stored as COM7, COM3 resolves to nothing instead of becoming a second name
    // for it.
    if (table.contains(fallback)) {
        return std::nullopt;
    }
    return fallback;
}

std::u16string LookupComName(const std::string& devicePath) {
    const ComTable table = ReadTable();
    if (const auto entry = table.find(devicePath); entry != table.end()) {
        return ComName(entry->second);
    }
    if (const std::optional<unsigned> number = DefaultNumber(table, devicePath)) {
        return ComName(*number);
    }
    return {};
}

std::u16string AssignComName(const std::string& devicePath) {
    if (!IsUsableDevicePath(devicePath)) {
        return {};
    }
    // Devices that already have a name are answered here without taking the write lock.
    if (std::u16string known = LookupComName(devicePath); !known.empty()) {
        return known;
    }
    // One write transaction: the table is read and extended under the store's write lock, so two processes
    // that see a new device at once cannot hand out the same number.
    RegistryTransaction transaction(RegistryTransaction::Mode::kWrite);
    // Read again under the lock: another process may have named this device since the lookup
    // above.
    const ComTable table = ReadTable();
    if (const auto entry = table.find(devicePath); entry != table.end()) {
        return ComName(entry->second);
    }
    if (const std::optional<unsigned> number = DefaultNumber(table, devicePath)) {
        return ComName(*number);
    }
    // Tested only now because a name found above is valid even when the transaction failed; only
    // storing a new one depends on it.
    if (transaction.Status() != ERROR_SUCCESS) {
        return {};
    }
    std::set<unsigned> taken;
    for (const auto& [path, number] : table) {
        taken.insert(number);
    }
    // The lowest free number wins. With COM1 and COM2 in the table and /dev/ttyS2 present, 3 is
    // skipped and a new device becomes COM4.
    for (unsigned number = 1; number <= kMaxComNumber; ++number) {
        // Skip numbers in use and the defaults of the /dev/ttyS devices that exist here.
        if (taken.contains(number) || NodeExists(TtySPath(number - 1))) {
            continue;
        }
        RegistryKey key;
        if (key.Create(HKEY_LOCAL_MACHINE, kSerialCommKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
            return {};
        }
        const std::u16string name = ComName(number);
        // The name is handed out only after the commit succeeds, so a caller never gets one that
        // was not stored.
        if (key.SetString(Utf8ToUtf16(devicePath), name) != ERROR_SUCCESS ||
            transaction.Commit() != ERROR_SUCCESS) {
            return {};
        }
        return name;
    }
    LogMessage("No free COM number for " + devicePath);
    return {};
}

}  // namespace platform
