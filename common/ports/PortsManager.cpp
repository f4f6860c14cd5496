// The virtual serial port driver's configuration record of one port.
#include "common/ports/PortsManager.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Sync.h"

namespace common {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::LONG;

// Edits a fixed-size byte record in memory and moves it as a whole between that buffer and the
// registry. The working order is LoadConfig, a link setter, the address setter that fits the link,
// then SaveConfig, since address setters are ignored while the record has another connection type.
// LoadConfig enables the setters even when it fails, so a port without a record can be set up from
// the buffer as it stands. Numbers and characters are assembled byte by byte, so the layout does
// not depend on the host's byte order.
constexpr std::size_t kConnectionOffset = 0;
constexpr std::size_t kModelOffset = 4;
constexpr std::size_t kAddressOffset = 8;
constexpr std::size_t kAddressBytes = 512;
// The 512 bytes hold 256 characters, and one is kept for the terminating zero.
constexpr std::size_t kAddressMaxChars = 255;
// Lies inside the address area: (16 - 8) / 2 = 4, so "Any" and its zero take the places of
// characters 4 to 7 of an address text.
constexpr std::size_t kUsbTextOffset = 16;
constexpr std::size_t kTcpPortOffset = 520;
constexpr std::u16string_view kUsbAnyText = u"Any";

DWORD ReadDword(const CPortsManager::Record& record, std::size_t offset) {
    // Each byte is widened to DWORD before the shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<DWORD>(record[offset]) | (static_cast<DWORD>(record[offset + 1]) << 8) |
           (static_cast<DWORD>(record[offset + 2]) << 16) | (static_cast<DWORD>(record[offset + 3]) << 24);
}

void WriteDword(CPortsManager::Record& record, std::size_t offset, DWORD value) {
    for (std::size_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

// Writes text and its terminating zero at offset (at most maxChars characters).
void WriteText(CPortsManager::Record& record, std::size_t offset, std::u16string_view text,
               std::size_t maxChars) {
    // The cut comes first, and the loop then runs one step past the text to write the zero. The
    // record needs 2 * (maxChars + 1) bytes from offset on: "LPT1" at offset 8 fills bytes 8 to
    // 17.
    text = text.substr(0, maxChars);
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\0';
        record[offset + 2 * i] = static_cast<BYTE>(c & 0xFF);
        record[offset + 2 * i + 1] = static_cast<BYTE>(c >> 8);
    }
}

// A port name that would reach another key than the port's own is refused.
bool IsPlainPortName(std::u16string_view portName) {
    // The path is handed over as a C string, so an embedded zero would cut it short and name a
    // different key.
    return portName.find(u'\\') == std::u16string_view::npos &&
           portName.find(u'\0') == std::u16string_view::npos;
}

}  // namespace

std::u16string CPortsManager::ConfigKeyPath(std::u16string_view portName) {
    return std::u16string(kVirtualSerialDriverKey) + u"\\" +
           std::u16string(portName.empty() ? u"COM?" : portName);
}

bool CPortsManager::LoadConfig(std::u16string_view portName) {
    // Set before anything can fail and never reset. Without this, the setters would ignore a new
    // port whose record does not exist yet.
    m_loaded = true;
    if (!IsPlainPortName(portName)) {
        SetResult(platform::ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::u16string path = ConfigKeyPath(portName);
    platform::HKEY key = nullptr;
    // Created when missing, as the driver expects the port's key to exist once the setup program saw it.
    LONG result = platform::RegCreateKeyEx(
        platform::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, platform::REG_OPTION_NON_VOLATILE,
        platform::KEY_READ | platform::KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (result != platform::ERROR_SUCCESS) {
        // A user who may not create keys can still read an existing record.
        result = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                        platform::KEY_READ | platform::KEY_WOW64_64KEY, &key);
    }
    if (result != platform::ERROR_SUCCESS) {
        SetResult(result);
        return false;
    }
    const platform::RegistryKey owner(key);
    DWORD type = platform::REG_NONE;
    DWORD size = 0;
    // With no data buffer this asks only for size and type, so a record that is too long is
    // reported as ERROR_INVALID_DATA and not as a buffer that is too small. data() serves as a C
    // string here because the view covers a whole literal.
    result = platform::RegQueryValueEx(key, kConfigValueName.data(), nullptr, &type, nullptr, &size);
    if (result == platform::ERROR_SUCCESS && (size != kConfigRecordSize || type != platform::REG_BINARY)) {
        result = platform::ERROR_INVALID_DATA;
    }
    if (result == platform::ERROR_SUCCESS) {
        // Read into a local copy so that a failed or invalid second read cannot leave m_record
        // half overwritten.
        Record read{};
        size = static_cast<DWORD>(read.size());
        result = platform::RegQueryValueEx(key, kConfigValueName.data(), nullptr, &type, read.data(), &size);
        if (result == platform::ERROR_SUCCESS &&
            (size != kConfigRecordSize || type != platform::REG_BINARY)) {
            result = platform::ERROR_INVALID_DATA;  // changed by another writer between the two reads
        }
        if (result == platform::ERROR_SUCCESS) {
            m_record = read;
        }
    }
    // Reached with the result of whichever step failed first, including a missing "Config" value
    // under a key that was just created.
    SetResult(result);
    return result == platform::ERROR_SUCCESS;
}

// Does not look at m_loaded and writes all 528 bytes, so load first if the bytes that no setter
// touches are to survive.
bool CPortsManager::SaveConfig(std::u16string_view portName) {
    if (!IsPlainPortName(portName)) {
        SetResult(platform::ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::u16string path = ConfigKeyPath(portName);
    platform::HKEY key = nullptr;
    // Creates the key if needed and asks for write access only, as the old value is replaced
    // without being read.
    LONG result = platform::RegCreateKeyEx(
        platform::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, platform::REG_OPTION_NON_VOLATILE,
        platform::KEY_WRITE | platform::KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (result == platform::ERROR_SUCCESS) {
        const platform::RegistryKey owner(key);
        result = platform::RegSetValueEx(key, kConfigValueName.data(), 0, platform::REG_BINARY,
                                         m_record.data(), static_cast<DWORD>(m_record.size()));
    }
    SetResult(result);
    return result == platform::ERROR_SUCCESS;
}

void CPortsManager::SetResult(LONG result) {
    m_lastError = result;
    platform::SetLastError(static_cast<DWORD>(result));
}

DWORD CPortsManager::ConnectionType() const {
    return ReadDword(m_record, kConnectionOffset);
}

// The link setters rely on this check, so before a load they change nothing.
void CPortsManager::SetConnectionType(DWORD type) {
    if (m_loaded) {
        WriteDword(m_record, kConnectionOffset, type);
    }
}

void CPortsManager::SetAddressText(std::u16string_view text) {
    // The whole area is cleared first, so the tail of a longer old address, or the "Any" of a USB
    // record, does not stay behind the new text in the saved record.
    std::fill_n(m_record.begin() + kAddressOffset, kAddressBytes, BYTE{0});
    WriteText(m_record, kAddressOffset, text, kAddressMaxChars);
}

std::u16string CPortsManager::AddressText() const {
    std::u16string text;
    // The limit matters for a stored text without a terminating zero: reading stops at byte 517,
    // before the TCP port.
    for (std::size_t i = 0; i < kAddressMaxChars; ++i) {
        const auto c = static_cast<char16_t>(m_record[kAddressOffset + 2 * i] |
                                             (m_record[kAddressOffset + 2 * i + 1] << 8));
        if (c == u'\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

void CPortsManager::SetUsbLink() {
    if (m_loaded) {
        SetConnectionType(kConnectionUsb);
        // Needs the m_loaded check above because WriteText has none. Unlike SetAddressText it
        // clears nothing, so the bytes around "Any" keep their content.
        WriteText(m_record, kUsbTextOffset, kUsbAnyText, kUsbAnyText.size());
    }
}

void CPortsManager::SetEthernetLink() {
    // Changes the type only. After a switch from a parallel record the address text is still the
    // old target, such as "LPT1", until SetEthernetAddress replaces it.
    SetConnectionType(kConnectionEthernet);
}

void CPortsManager::SetParallelLink() {
    SetConnectionType(kConnectionParallel);
}

void CPortsManager::SetEthernetAddress(std::u16string_view ipAddress, DWORD port) {
    // The call is dropped without any sign to the caller, so SetEthernetLink has to come first.
    if (!IsEthernetLink()) {
        return;
    }
    SetAddressText(ipAddress);
    // Low byte first: port 9100 (0x238C) is stored as 0x8C, 0x23. Higher bits are lost, so 70000
    // would be stored as 4464.
    m_record[kTcpPortOffset] = static_cast<BYTE>(port & 0xFF);
    m_record[kTcpPortOffset + 1] = static_cast<BYTE>((port >> 8) & 0xFF);
}

bool CPortsManager::GetEthernetAddress(std::u16string& ipAddress, DWORD& port) const {
    if (!IsEthernetLink()) {
        // Both output arguments keep their old values in this case.
        return false;
    }
    ipAddress = AddressText();
    port = static_cast<DWORD>(m_record[kTcpPortOffset] | (m_record[kTcpPortOffset + 1] << 8));
    return true;
}

void CPortsManager::SetTargetPort(std::u16string_view portName) {
    // As with Ethernet addresses, a target given before SetParallelLink is ignored.
    if (IsParallelLink()) {
        SetAddressText(portName);
    }
}

std::u16string CPortsManager::GetTargetPort() const {
    return IsParallelLink() ? AddressText() : std::u16string();
}

void CPortsManager::SetModelFlag() {
    if (m_loaded) {
        WriteDword(m_record, kModelOffset, 1);
    }
}

void CPortsManager::ClearModelFlag() {
    if (m_loaded) {
        WriteDword(m_record, kModelOffset, 0);
    }
}

bool CPortsManager::GetModelFlag() const {
    // Any value other than 0 in the stored record counts as set, though the setters write only 0
    // and 1.
    return m_loaded && ReadDword(m_record, kModelOffset) != 0;
}

bool CPortsManager::IsUsbLink() const {
    // A record whose type is still 0 answers false to all three link queries, so a false here does
    // not imply one of the other links.
    return m_loaded && ConnectionType() == kConnectionUsb;
}

bool CPortsManager::IsEthernetLink() const {
    return m_loaded && ConnectionType() == kConnectionEthernet;
}

bool CPortsManager::IsParallelLink() const {
    return m_loaded && ConnectionType() == kConnectionParallel;
}

}  // namespace common
