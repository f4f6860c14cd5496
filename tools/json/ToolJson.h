// The JSON output of the command-line tools: trw-pos and trw-setup write one object of one shape, with the
// same key for the same thing and numbers as numbers.
//
// Success:  {"ok":true, ...what the command reports}
// Failure:  {"ok":false,"error":"OPOS_E_OFFLINE"|"USAGE"|"NO_ENTRY"|...,"message":"...","exitCode":1
//            [,"step":"ClaimDevice","resultCode":111,"resultCodeExtended":0]}
// Entries:  {"class":"POSPrinter","name":...,"model":0,"paperPrinterWidth":5,"priority":0,"portType":0,
//            "interface":"COM1","baudRate":115200,"flowCtrl":1,"aliases":[...]}
//           {"class":"CashDrawer","name":...,"printer":...,"pinOpen":0,"pulseOnTime":52,"aliases":[...]}
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config/DeviceEntry.h"

namespace tools {

/// UTF-8 text as a JSON string, quotes included (control characters escaped).
std::string JsonString(std::string_view utf8);
/// UTF-16 text as a JSON string.
std::string JsonString(std::u16string_view text);

/// One JSON object, its members in the order added.
class CJsonObject {
public:
    CJsonObject& Text(std::string_view key, std::string_view utf8);
    CJsonObject& Text(std::string_view key, std::u16string_view text);
    CJsonObject& Number(std::string_view key, long long value);
    CJsonObject& Bool(std::string_view key, bool value);
    /// A member whose value is JSON already (an object or an array).
    CJsonObject& Raw(std::string_view key, std::string json);
    /// The members of another object appended to this one.
    CJsonObject& Merge(const CJsonObject& other);
    bool Empty() const { return m_members.empty(); }
    std::string Str() const;

private:
    std::vector<std::pair<std::string, std::string>> m_members;
};

/// A JSON array of values that are JSON already.
std::string JsonArray(const std::vector<std::string>& items);
/// A JSON array of texts.
std::string JsonTextArray(const std::vector<std::u16string>& texts);

/// The entries as both tools show them (the stored values under their names).
CJsonObject PrinterEntryJson(const common::PrinterEntry& entry);
CJsonObject DrawerEntryJson(const common::DrawerEntry& entry);

/// The failure object: ok false, the error's short name, the message and the exit status.
CJsonObject FailureJson(std::string_view error, std::string_view message, int exitCode);

}  // namespace tools
