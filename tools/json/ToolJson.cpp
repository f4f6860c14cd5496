// The JSON output of the command-line tools.
#include "tools/json/ToolJson.h"

#include <cstdio>

#include "platform/Text.h"

namespace tools {

// Bytes from 0x20 up, including the parts of multi-byte UTF-8 characters, are copied unchanged, so
// the output is valid UTF-8 only if the input was. The loop variable must stay unsigned: as a
// signed char, the byte 0xC3 would be negative and land in the control character branch.
std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string JsonString(std::u16string_view text) { return JsonString(platform::Utf16ToUtf8(text)); }

// The value is encoded on adding, while the key is kept raw until Str escapes it. Keys are not
// compared with those already present, so adding one twice writes it twice.
CJsonObject& CJsonObject::Text(std::string_view key, std::string_view utf8) {
    m_members.emplace_back(std::string(key), JsonString(utf8));
    return *this;
}

CJsonObject& CJsonObject::Text(std::string_view key, std::u16string_view text) {
    m_members.emplace_back(std::string(key), JsonString(text));
    return *this;
}

CJsonObject& CJsonObject::Number(std::string_view key, long long value) {
    m_members.emplace_back(std::string(key), std::to_string(value));
    return *this;
}

CJsonObject& CJsonObject::Bool(std::string_view key, bool value) {
    m_members.emplace_back(std::string(key), value ? "true" : "false");
    return *this;
}

// The text goes into the output unchecked; anything but one complete JSON value breaks the whole
// object.
CJsonObject& CJsonObject::Raw(std::string_view key, std::string json) {
    m_members.emplace_back(std::string(key), std::move(json));
    return *this;
}

// The values are already encoded and are copied as they are. A key present in both objects appears
// twice.
CJsonObject& CJsonObject::Merge(const CJsonObject& other) {
    m_members.insert(m_members.end(), other.m_members.begin(), other.m_members.end());
    return *this;
}

// Adding "ok" as false and "exitCode" as 1 gives {"ok":false,"exitCode":1}; an object without
// members gives {}.
std::string CJsonObject::Str() const {
    std::string out = "{";
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        out += (i ? "," : "") + JsonString(m_members[i].first) + ":" + m_members[i].second;
    }
    return out + "}";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

// Each text is quoted and escaped first, because JsonArray joins its items verbatim.
std::string JsonTextArray(const std::vector<std::u16string>& texts) {
    std::vector<std::string> items;
    for (const std::u16string& t : texts) items.push_back(JsonString(t));
    return JsonArray(items);
}

CJsonObject PrinterEntryJson(const common::PrinterEntry& entry) {
    CJsonObject o;
    o.Text("class", "POSPrinter").Text("name", entry.name);
    o.Number("model", entry.model).Number("paperPrinterWidth", entry.paperPrinterWidth);
    o.Number("priority", entry.priority).Number("portType", entry.portType);
    o.Text("interface", entry.interfaceName).Number("baudRate", entry.baudRate).Number("flowCtrl", entry.flowCtrl);
    // Raw keeps the array an array; Text would turn it into a quoted string. Without aliases the
    // member is still written, as [].
    o.Raw("aliases", JsonTextArray(entry.aliases));
    return o;
}

CJsonObject DrawerEntryJson(const common::DrawerEntry& entry) {
    CJsonObject o;
    o.Text("class", "CashDrawer").Text("name", entry.name).Text("printer", entry.printer);
    o.Number("pinOpen", entry.pinOpen).Number("pulseOnTime", entry.pulseOnTime);
    o.Raw("aliases", JsonTextArray(entry.aliases));
    return o;
}

// The object is returned open for more members, so a caller can append details such as the step.
// The exit code is only reported here, not set.
CJsonObject FailureJson(std::string_view error, std::string_view message, int exitCode) {
    CJsonObject o;
    o.Bool("ok", false).Text("error", error).Text("message", message).Number("exitCode", exitCode);
    return o;
}

}  // namespace tools
