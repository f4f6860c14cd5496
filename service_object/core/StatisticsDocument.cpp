// The UnifiedPOS statistics document that RetrieveStatistics answers, for the printer and the cash drawer.
#include "service_object/core/StatisticsDocument.h"

namespace svc {
namespace {

// Builds the statistics XML as one UTF-16 string by joining fixed markup with the equipment's
// values. BuildStatisticsDocument passes the category, model and interface names through EscapeXml
// and turns the version byte into text with FirmwareRevision. The order of the appended pieces is
// the order of the elements.
constexpr char16_t kReplacement = u'\uFFFD';

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string EscapeXml(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'&':
                out += u"&amp;";
                // Continues the for loop, not just the switch, so the character is not appended a
                // second time below.
                continue;
            case u'<':
                out += u"&lt;";
                continue;
            case u'>':
                out += u"&gt;";
                continue;
            case u'"':
                out += u"&quot;";
                continue;
            case u'\'':
                out += u"&apos;";
                continue;
            default:
                break;
        }
        // A valid surrogate pair is copied whole, and the extra step of i keeps its low half from
        // being seen as a lone one. The bounds test comes first, so a high half at the end of the
        // text falls through to the replacement.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || IsHighSurrogate(c) ||
                   IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            // XML 1.0 does not allow these code units even as character references, so each
            // becomes U+FFFD.
            out += kReplacement;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string FirmwareRevision(std::uint8_t versionByte) {
    std::u16string revision;
    // The high digit uses bits 4 to 6 and ignores bit 7: 0x25 and 0xA5 both give 2.5.
    revision += static_cast<char16_t>(u'0' + ((versionByte >> 4) & 0x07));
    revision += u'.';
    revision += static_cast<char16_t>(u'0' + (versionByte & 0x0F));
    return revision;
}

std::u16string BuildStatisticsDocument(const StatisticsEquipment& equipment) {
    std::u16string doc = kStatisticsHead;
    doc += u"<Event><Parameter><Name>RequestedStatistic</Name><Value></Value></Parameter></Event>";
    doc += u"<Equipment><UnifiedPOSVersion>1.11</UnifiedPOSVersion><DeviceCategory UPOS=\"";
    doc += EscapeXml(equipment.category);
    doc += u"\"/><ManufacturerName>Corvelle</ManufacturerName><ModelName>";
    doc += EscapeXml(equipment.modelName);
    doc += u"</ModelName><SerialNumber></SerialNumber><FirmwareRevision>";
    doc += FirmwareRevision(equipment.versionByte);
    doc += u"</FirmwareRevision><Interface>";
    doc += EscapeXml(equipment.interfaceName);
    // The last tag closes an element not opened in this function, so kStatisticsHead has to open
    // it.
    doc += u"</Interface><InstallationDate></InstallationDate></Equipment></UPOSStat>";
    return doc;
}

}  // namespace svc
