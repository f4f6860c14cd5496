// A transfer on the printer link: the bytes of many small sends gathered into paced pieces, with positions.
#include "service_object/link/LinkTransfer.h"

#include "service_object/link/LinkShared.h"
#include "service_object/link/VX6100DLL.h"

namespace svc {

// Opens a collecting buffer by publishing its State in the shared transfer pointer, where SendData
// finds it. The constructor takes the command lock and the destructor gives it back, so both must
// run on one thread. End flushes the rest and clears the pointer; calling it again only repeats
// the outcome.
CLinkTransfer::CLinkTransfer(CVX6100DLL& link) : m_link(link) {
    CLinkShared& shared = m_link.GetShared();
    shared.LockCommand(platform::INFINITE);
    if (shared.transfer == nullptr) {
        m_state = std::make_unique<State>();
        shared.transfer = m_state.get();
    }
}

CLinkTransfer::~CLinkTransfer() {
    long long written = 0;
    if (!m_ended) End(written);
    m_link.GetShared().UnlockCommand();
}

long long CLinkTransfer::Position() const {
    if (m_state) return m_state->position;
    const State* open = m_link.GetShared().transfer;
    return open != nullptr ? open->position : 0;
}

bool CLinkTransfer::End(long long& written) {
    written = 0;
    // A nested transfer reports success with 0 written, because its bytes are counted by the outer
    // one.
    if (!m_state) {
        m_ended = true;
        return true;
    }
    if (!m_ended) {
        m_ended = true;
        CLinkShared& shared = m_link.GetShared();
        if (!m_state->bytes.empty() && !m_state->failed) shared.FlushTransfer(*m_state, true);
        shared.transfer = nullptr;
    }
    written = m_state->written;
    return !m_state->failed && m_state->bytes.empty();
}

}  // namespace svc
