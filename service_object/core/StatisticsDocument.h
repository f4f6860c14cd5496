// The UnifiedPOS statistics document that RetrieveStatistics answers, for the printer and the cash drawer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace svc {

/// The document's first characters: the XML declaration and the UPOSStat start tag.
inline constexpr const char16_t* kStatisticsHead =
    u"<?xml version='1.0' ?>"
    u"<UPOSStat version=\"1.11.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    u"xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
    u"xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">";

/// What one statistics document reports about the equipment.
struct StatisticsEquipment {
    std::u16string_view category;       ///< DeviceCategory's UPOS attribute: "POSPrinter" or "CashDrawer"
    std::u16string_view modelName;      ///< ModelName
    std::uint8_t versionByte = 0;       ///< status byte with the firmware revision (bits 4-6 . bits 0-3)
    std::u16string_view interfaceName;  ///< Interface; any text, escaped here
};

/// The whole document on one line. Every text is escaped, so the document is well-formed whatever the
/// texts hold.
std::u16string BuildStatisticsDocument(const StatisticsEquipment& equipment);

/// The firmware revision of a version byte: digit '.' digit, each '0' plus bits 4-6 and bits 0-3.
std::u16string FirmwareRevision(std::uint8_t versionByte);

/// Text escaped for XML character data and attribute values: & < > " ' become references; characters
/// that XML 1.0 does not allow at all (most control characters, lone surrogates, U+FFFE, U+FFFF) become
/// U+FFFD.
std::u16string EscapeXml(std::u16string_view text);

}  // namespace svc
