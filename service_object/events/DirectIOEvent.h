// DirectIOEvent: routed by the event window, not raised by the library's own producers.
#pragma once

#include <string>

#include "service_object/events/OPOSEvent.h"

namespace svc {

/// "SODirectIO"(EventNumber, pData, pString). The event keeps its own data and string; what the
/// application writes into them stays in the event.
class CDirectIOEvent : public COPOSEvent {
public:
    CDirectIOEvent(long eventNumber, long data, std::u16string text)
        : COPOSEvent(kEventKindDirectIO), m_eventNumber(eventNumber), m_data(data), m_text(std::move(text)) {}

    long GetEventNumber() const { return m_eventNumber; }
    long GetData() const { return m_data; }
    const std::u16string& GetText() const { return m_text; }
    void SetData(long data) { m_data = data; }
    void SetText(std::u16string text) { m_text = std::move(text); }

private:
    long m_eventNumber;
    long m_data;
    std::u16string m_text;
};

}  // namespace svc
