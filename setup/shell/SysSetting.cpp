// The setup program's own setting: the file name of the chosen language file, kept in the store.
#include "shell/SysSetting.h"

#include <unistd.h>

#include <filesystem>

#include "common/config/ConfigKeys.h"
#include "platform/Registry.h"

namespace setup {

// Keeps the chosen language file's name as one string value in the store: Load reads it into
// m_language, Save writes it back, and StoreWritable tells beforehand whether writing can work.
// When the key cannot be opened, Load leaves m_language as it was; when only the value cannot be
// read, it clears it. Each key that is opened is closed again before the method returns.
void CSysSetting::Load() {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, common::kSetupKey, 0, platform::KEY_READ,
                               &key) != platform::ERROR_SUCCESS) {
        return;
    }
    char16_t buffer[128] = {};  // 256 bytes
    platform::DWORD size = sizeof buffer;
    platform::DWORD type = platform::REG_NONE;
    if (platform::RegQueryValueEx(key, common::kValueLanguage, nullptr, &type,
                                  reinterpret_cast<platform::BYTE*>(buffer),
                                  &size) != platform::ERROR_SUCCESS) {
        m_language.clear();
    } else {
        // The size comes back in bytes, hence the division. Building from a length needs no
        // terminator in the data; a stored one is cut off next.
        std::u16string text(buffer, size / sizeof(char16_t));
        if (const auto end = text.find(u'\0'); end != std::u16string::npos) {
            text.erase(end);
        }
        m_language = std::move(text);
    }
    platform::RegCloseKey(key);
}

bool CSysSetting::Save() const {
    platform::HKEY key = nullptr;
    // The key is created only when opening it fails, as on the first save.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, common::kSetupKey, 0, platform::KEY_WRITE,
                               &key) != platform::ERROR_SUCCESS &&
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, common::kSetupKey, 0, nullptr,
                                 platform::REG_OPTION_NON_VOLATILE, platform::KEY_WRITE, nullptr, &key,
                                 nullptr) != platform::ERROR_SUCCESS) {
        return false;
    }
    // The size counts bytes and includes the terminator: "de.xml" is stored as 14 bytes.
    const platform::LONG result =
        platform::RegSetValueEx(key, common::kValueLanguage, 0, platform::REG_SZ,
                                reinterpret_cast<const platform::BYTE*>(m_language.c_str()),
                                static_cast<platform::DWORD>((m_language.size() + 1) * sizeof(char16_t)));
    platform::RegCloseKey(key);
    return result == platform::ERROR_SUCCESS;
}

bool CSysSetting::StoreWritable() {
    std::filesystem::path path = platform::RegistryStorePath();
    std::error_code error;
    // The first write creates the file, and the folders up to it, under the nearest existing folder.
    while (!path.empty() && !std::filesystem::exists(path, error)) {
        // The root is its own parent, so without this test the loop would not end if even the root
        // could not be examined.
        if (path == path.parent_path()) {
            break;
        }
        path = path.parent_path();
    }
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace setup
