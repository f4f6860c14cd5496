// The owned key handle of the configuration store, for code that needs no buffer semantics.
#include <algorithm>
#include <cstring>

#include "platform/Registry.h"

namespace platform {

namespace {

// Owns one key handle of the configuration store and wraps the store's calls around it. Open and
// Create replace the handle, a move assignment passes it on, and Close gives it back. Names and
// paths arrive as views, which need not end in a zero, so Terminated copies them before their
// pointers reach the store. Opening and writing answer the store's status code, while the queries
// answer nullopt on failure. QueryString fetches its bytes through QueryBinary and so shares its
// retries.
std::u16string Terminated(std::u16string_view text) {
    return std::u16string(text);
}

}  // namespace

// Without the self-check, Close would discard the key before Release could hand it over. Release
// empties `other`, so only one object closes the handle.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_key = other.Release();
    }
    return *this;
}

// The old key is closed first, so it is gone even when opening fails, and `parent` must not be
// this object's own handle.
LONG RegistryKey::Open(HKEY parent, std::u16string_view path, REGSAM sam) {
    Close();
    return RegOpenKeyEx(parent, Terminated(path).c_str(), 0, sam, &m_key);
}

LONG RegistryKey::Create(HKEY parent, std::u16string_view path, REGSAM sam, DWORD* disposition) {
    Close();
    return RegCreateKeyEx(parent, Terminated(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                          &m_key, disposition);
}

// Clearing the handle makes a second Close do nothing.
void RegistryKey::Close() {
    if (m_key != nullptr) RegCloseKey(m_key);
    m_key = nullptr;
}

// The caller takes over the duty to close the returned handle.
HKEY RegistryKey::Release() {
    HKEY key = m_key;
    m_key = nullptr;
    return key;
}

std::optional<std::vector<BYTE>> RegistryKey::QueryBinary(std::u16string_view name) const {
    const std::u16string valueName = Terminated(name);
    // The value may grow between asking for the size and reading it: ask again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = 0;
        LONG rc = RegQueryValueEx(m_key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
        if (rc != ERROR_SUCCESS) return std::nullopt;
        std::vector<BYTE> data(size);
        // `size` carries the buffer's capacity in and the value's length out. A zero-length value
        // passes a null buffer and yields an empty vector, which differs from nullopt.
        rc = RegQueryValueEx(m_key, valueName.c_str(), nullptr, nullptr, data.empty() ? nullptr : data.data(),
                             &size);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return std::nullopt;
        // The value may also have shrunk since the first call: 100 bytes announced but 60 read
        // leaves 60.
        data.resize(size);
        return data;
    }
    return std::nullopt;
}

std::optional<std::u16string> RegistryKey::QueryString(std::u16string_view name) const {
    const std::u16string valueName = Terminated(name);
    DWORD type = REG_NONE;
    // Asks for the type alone, so a value that is not text is turned down before its data is read.
    if (RegQueryValueEx(m_key, valueName.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::optional<std::vector<BYTE>> bytes = QueryBinary(name);
    if (!bytes) return std::nullopt;
    // The division drops an odd last byte: 7 bytes make 3 characters. Trailing zeros are stripped
    // below, zeros inside the text stay.
    std::u16string text(bytes->size() / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes->data(), text.size() * sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

LONG RegistryKey::SetString(std::u16string_view name, std::u16string_view value) {
    const std::u16string text = Terminated(value);  // written with its terminating zero
    // The size counts bytes including the terminator: "ab" is written as (2 + 1) * 2 = 6.
    return RegSetValueEx(m_key, Terminated(name).c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The bytes are stored as given, with no terminator added, even when `type` is a text type.
LONG RegistryKey::SetBinary(std::u16string_view name, std::span<const BYTE> data, DWORD type) {
    return RegSetValueEx(m_key, Terminated(name).c_str(), 0, type, data.data(),
                         static_cast<DWORD>(data.size()));
}

LONG RegistryKey::DeleteValue(std::u16string_view name) {
    return RegDeleteValue(m_key, Terminated(name).c_str());
}

std::vector<std::u16string> RegistryKey::EnumSubKeys() const {
    std::vector<std::u16string> names;
    char16_t buffer[256];
    for (DWORD index = 0;; ++index) {
        // Capacity on the way in, name length on the way out, hence set afresh for each key.
        DWORD cch = 256;
        if (RegEnumKeyEx(m_key, index, buffer, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(buffer, cch);
    }
    return names;
}

std::vector<RegistryValue> RegistryKey::EnumValues() const {
    std::vector<RegistryValue> values;
    // Both buffers live outside the loop, so a size once grown serves the later values too.
    std::vector<char16_t> name(256);
    std::vector<BYTE> data(1024);
    for (DWORD index = 0;;) {
        DWORD cch = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LONG rc = RegEnumValue(m_key, index, name.data(), &cch, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // Grow whichever buffer was short and ask for the same index again.
            name.resize(std::max<std::size_t>(name.size(), cch + 1u) * 2);
            // With 1024 bytes of room and a reported size of 3000 the buffer becomes 6000. At
            // least doubling each time means every retry has more room than the last.
            data.resize(std::max<std::size_t>(data.size(), size) * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        // Copies only the reported lengths, since the reused buffers may still hold the rest of a
        // longer earlier value.
        values.push_back(RegistryValue{std::u16string(name.data(), cch), type,
                                       std::vector<BYTE>(data.begin(), data.begin() + size)});
        ++index;
    }
    return values;
}

}  // namespace platform
