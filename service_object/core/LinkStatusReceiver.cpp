// The status receiver a service object registers on the printer link: its properties and its event sink.
#include "service_object/core/LinkStatusReceiver.h"

#include "service_object/core/PrinterProperties.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/UnicodeConverter.h"

namespace svc {
namespace {

// Answers the printer link's requests from a service object's properties: status bytes go to the
// properties along with the event sink, and command bytes come back through an output vector.
// Where a command set is needed it is built afresh from the current model and code page, so a
// change of either takes effect with the next request.
CPrinterCommandSet CommandsOf(const CCommonProperties& properties) {
    return CPrinterCommandSet(properties.GetModel(), static_cast<int>(properties.GetCharacterSet()));
}

}  // namespace

void CLinkStatusReceiver::OnStatus(const std::uint8_t* status, int length) {
    m_properties.OnStatus(status, length, m_sink);
}

bool CLinkStatusReceiver::IsPrinterReceiver() const {
    return m_properties.IsPrinter();
}

void CLinkStatusReceiver::BuildStatusRequest(std::vector<std::uint8_t>& out) const {
    CommandsOf(m_properties).RequestStatus(out);
}

void CLinkStatusReceiver::BuildModeCommand(std::vector<std::uint8_t>& out) const {
    m_properties.BuildModeCommand(out);
}

void CLinkStatusReceiver::BuildInitSequence(std::vector<std::uint8_t>& out) const {
    m_properties.BuildInitSequence(out);
}

void CLinkStatusReceiver::BuildFontRestore(std::vector<std::uint8_t>& out) const {
    if (!m_properties.IsPrinter()) return;
    const CPrinterCommandSet commands = CommandsOf(m_properties);
    const CPrinterFontState font = m_properties.GetCurrentFontState();
    // Sent even when neither flag is set, so that a size still in force at the printer is
    // replaced; a typeface command follows for typeface 2 alone.
    commands.DoubleSize(out, font.IsDoubleWide(), font.IsDoubleHigh());
    if (font.GetTypeface() == 2) commands.SelectTypeface(out, 2);
}

bool CLinkStatusReceiver::ConvertText(std::u16string_view text, std::vector<std::uint8_t>& out) const {
    const auto bytes = CUnicodeConverter::ConvertText(text, static_cast<int>(m_properties.GetCharacterSet()),
                                                      m_properties.GetModel());
    // Nothing is added to out when the conversion fails, so the caller's bytes stay as they were.
    if (!bytes) return false;
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
}

bool CLinkStatusReceiver::StopsPrinting(const std::uint8_t* status, int length) const {
    // A receiver that is no printer answers false without its status bytes being looked at.
    return m_properties.IsPrinter() && CPrinterProperties::StatusStopsPrinting(status, length);
}

}  // namespace svc
