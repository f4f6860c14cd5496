// The status receiver a service object registers on the printer link: its properties and its event sink.
#pragma once

#include "service_object/core/CommonProperties.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/link/StatusReceiver.h"

namespace svc {

/// Hands the link's status replies to a service object's properties (which raise StatusUpdate events
/// through the sink) and builds the settings bytes the link sends from them. Owned by the service object,
/// beside its properties; both must outlive its registration.
class CLinkStatusReceiver : public IStatusReceiver {
public:
    /// sink may be null (no events are raised).
    CLinkStatusReceiver(CCommonProperties& properties, IStatusEventSink* sink)
        : m_properties(properties), m_sink(sink) {}

    void OnStatus(const std::uint8_t* status, int length) override;
    bool IsPrinterReceiver() const override;
    void BuildStatusRequest(std::vector<std::uint8_t>& out) const override;
    void BuildModeCommand(std::vector<std::uint8_t>& out) const override;
    void BuildInitSequence(std::vector<std::uint8_t>& out) const override;
    void BuildFontRestore(std::vector<std::uint8_t>& out) const override;
    bool ConvertText(std::u16string_view text, std::vector<std::uint8_t>& out) const override;
    bool StopsPrinting(const std::uint8_t* status, int length) const override;

    CCommonProperties& Properties() const { return m_properties; }

private:
    CCommonProperties& m_properties;
    IStatusEventSink* m_sink;
};

}  // namespace svc
