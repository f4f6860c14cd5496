// Registration of virtual serial ports in the configuration store: the device list entry and the COM name.
#include <sys/stat.h>

#include "platform/ComNames.h"
#include "platform/DeviceList.h"
#include "platform/PortRegistry.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Publishes virtual serial ports in the configuration store and takes them back. Each port has two
// records: a value in the serial port table that maps its device path to a COM name, and a key of
// its own with ids, description, path and name. Register first settles who holds the COM number
// and then writes both records; Withdraw reads path and name back from the key to find the table
// value. Both do their changes inside a write transaction and reach Commit as the last step.
constexpr DWORD kRegMultiSz = 7;

// Encodes each text as little-endian UTF-16 with a closing zero, then one more zero for the list.
// {"AB"} becomes 41 00 42 00 00 00 00 00, and an empty list is just two zero bytes. An empty text
// among the others would read as the end of the list.
std::vector<BYTE> MultiString(const std::vector<std::u16string>& texts) {
    std::vector<BYTE> data;
    auto put = [&data](char16_t c) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    };
    for (const std::u16string& text : texts) {
        for (const char16_t c : text) {
            put(c);
        }
        put(u'\0');
    }
    put(u'\0');
    return data;
}

// Any failure of stat counts as absent, and stat follows links, so a link whose target is gone is
// absent too.
bool NodeExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The COM name table's device paths that hold the number of portName (letter case of the name ignored).
std::vector<std::u16string> Holders(const RegistryKey& table, unsigned number) {
    std::vector<std::u16string> holders;
    for (const RegistryValue& value : table.EnumValues()) {
        // The even size is what keeps the byte pairs read below within the data.
        if (value.type != REG_SZ || value.data.size() % 2 != 0) {
            continue;
        }
        std::u16string text(value.data.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
        }
        // Stored texts may carry their closing zeros in the data; they must go before the name is
        // parsed.
        while (!text.empty() && text.back() == u'\0') {
            text.pop_back();
        }
        if (ParseComNumber(text) == number) {
            holders.push_back(value.name);
        }
    }
    return holders;
}

class CStorePortRegistry : public VirtualPortRegistry {
public:
    LONG Register(const VirtualPort& port) override {
        const std::optional<unsigned> number = ParseComNumber(port.portName);
        // The instance becomes one component of a key path, so a backslash in it would address a
        // nested key.
        if (!number || port.instance.empty() || port.instance.find(u'\\') != std::u16string::npos ||
            port.devicePath.empty() || port.devicePath.front() != '/' || port.hardwareIds.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
        const std::u16string path = Utf8ToUtf16(port.devicePath);
        // Opened before the table is read, so that the search for holders and the writes based on
        // it belong to one transaction.
        RegistryTransaction transaction(RegistryTransaction::Mode::kWrite);
        if (transaction.Status() != ERROR_SUCCESS) {
            return transaction.Status();
        }
        RegistryKey table;
        LONG result = table.Create(HKEY_LOCAL_MACHINE, kSerialCommKey, KEY_READ | KEY_WRITE);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        // Holders returns its own list, so deleting table values in the loop does not disturb the
        // iteration.
        for (const std::u16string& holder : Holders(table, *number)) {
            // The port's own earlier entry is overwritten further down. Without this skip,
            // registering a live port again would fail, since its node exists.
            if (holder == path) {
                continue;
            }
            // A holder whose node is present keeps the number, and the new port is refused.
            if (NodeExists(Utf16ToUtf8(holder))) {
                return ERROR_ALREADY_EXISTS;
            }
            if ((result = table.DeleteValue(holder)) != ERROR_SUCCESS) {
                return result;  // a binding left by a bridge that is gone
            }
        }
        // The name is rebuilt from the number, so differently written names are stored in one
        // form.
        const std::u16string name = u"COM" + Utf8ToUtf16(std::to_string(*number));
        if ((result = table.SetString(path, name)) != ERROR_SUCCESS) {
            return result;
        }
        RegistryKey key;
        // The chain stops at the first call that fails and leaves its code in result.
        if ((result = key.Create(HKEY_LOCAL_MACHINE, std::u16string(kRegisteredPortsKey) + u"\\" + port.instance,
                                 KEY_READ | KEY_WRITE)) != ERROR_SUCCESS ||
            (result = key.SetBinary(u"HardwareID", MultiString(port.hardwareIds), kRegMultiSz)) != ERROR_SUCCESS ||
            (result = key.SetString(u"DeviceDesc", port.description)) != ERROR_SUCCESS ||
            (result = key.SetString(u"DevicePath", path)) != ERROR_SUCCESS ||
            (result = key.SetString(u"PortName", name)) != ERROR_SUCCESS) {
            return result;
        }
        return transaction.Commit();
    }

    LONG Withdraw(std::u16string_view instance) override {
        if (instance.empty() || instance.find(u'\\') != std::u16string_view::npos) {
            return ERROR_INVALID_PARAMETER;
        }
        RegistryTransaction transaction(RegistryTransaction::Mode::kWrite);
        if (transaction.Status() != ERROR_SUCCESS) {
            return transaction.Status();
        }
        const std::u16string keyPath = std::u16string(kRegisteredPortsKey) + u"\\" + std::u16string(instance);
        RegistryKey key;
        // Any failure to open the key ends here as success, so withdrawing the same instance twice
        // is no error.
        if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS) {
            return ERROR_SUCCESS;  // nothing registered
        }
        // Both values must be read before the tree is deleted, as they lead to the table entry.
        const std::optional<std::u16string> path = key.QueryString(u"DevicePath");
        const std::optional<std::u16string> name = key.QueryString(u"PortName");
        key.Close();
        LONG result = RegDeleteTree(HKEY_LOCAL_MACHINE, keyPath.c_str());
        if (result != ERROR_SUCCESS) {
            return result;
        }
        RegistryKey table;
        // A key without path or name, or a table that does not open, does not stop the removal of
        // the port's key.
        if (path && name && table.Open(HKEY_LOCAL_MACHINE, kSerialCommKey, KEY_READ | KEY_WRITE) == ERROR_SUCCESS) {
            // The table value goes only while it still holds this port's name; a path since bound
            // to another number keeps its entry.
            if (table.QueryString(*path) == name && (result = table.DeleteValue(*path)) != ERROR_SUCCESS) {
                return result;
            }
        }
        return transaction.Commit();
    }
};

}  // namespace

std::unique_ptr<VirtualPortRegistry> CreateStorePortRegistry() {
    return std::make_unique<CStorePortRegistry>();
}

}  // namespace platform
