// OPOS event base and the completion shared with the dispatcher and a waiting producer.
#include "service_object/events/OPOSEvent.h"

namespace svc {

// Carries an event's outcome from whoever finishes it to the threads waiting on its handle. The
// first finish wins, and the event's destructor finishes as undelivered, so dropping an event also
// releases its waiters.
CEventCompletion::CEventCompletion() : m_done(platform::CreateEvent(true, false)) {}

CEventCompletion::~CEventCompletion() {
    if (m_done != nullptr) platform::CloseHandle(m_done);
}

void CEventCompletion::Finish(bool delivered) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_finished) return;
    m_finished = true;
    m_delivered = delivered;
    // Signalled after the fields are set and under the mutex, so a woken waiter reads the final
    // outcome.
    platform::SetEvent(m_done);
}

void CEventCompletion::FinishWithResponse(platform::LONG response) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_finished) return;
    m_finished = true;
    m_delivered = true;
    m_hasResponse = true;
    m_response = response;
    platform::SetEvent(m_done);
}

bool CEventCompletion::IsFinished() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_finished;
}

bool CEventCompletion::WasDelivered() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_delivered;
}

platform::LONG CEventCompletion::GetResponse(platform::LONG fallback) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The fallback covers events dropped, failed or finished without a response; RaiseError passes
    // its initial value here.
    return m_hasResponse ? m_response : fallback;
}

COPOSEvent::COPOSEvent(int kind) : m_kind(kind), m_completion(std::make_shared<CEventCompletion>()) {}

COPOSEvent::~COPOSEvent() {
    // Changes nothing if the event was already delivered.
    m_completion->Finish(false);
}

}  // namespace svc
