// The byte helpers shared by the printer model's collaborators.
#include "service_object/model/ModelContext.h"

#include <algorithm>

namespace svc {

CPrinterCommandSet CModelCollaborator::CommandSet(long characterSet) {
    return CPrinterCommandSet(Properties().GetModel(), static_cast<int>(characterSet));
}

CPrinterCommandSet CModelCollaborator::CommandSet() {
    return CommandSet(Properties().GetCharacterSet());
}

bool CModelCollaborator::Send(const std::vector<std::uint8_t>& bytes) {
    return m_context.Link().SendData(bytes.data(), static_cast<int>(bytes.size()));
}

bool CModelCollaborator::SendPrintable(const CPrinterState& state, const std::uint8_t* bytes, long length) {
    // A retry of a request whose write broke off part-way goes on where the printer stopped receiving:
    // the bytes that went out printed already and must not print twice.
    const long done = std::clamp(state.m_bytesPrinted, 0L, length);
    int sent = 0;
    CVX6100DLL& link = m_context.Link();
    if (link.IsGathering()) {
        // Gathered with the other parts of the request: whoever ends the gather knows how far they got.
        state.m_gatheredAt = link.GatherPosition();
        state.m_gatheredFrom = done;
        state.m_gatheredLength = length - done;
        state.m_bytesPrinted = 0;  // as if printed: the next part sharing the snapshot starts afresh
        return link.SendData(bytes + done, static_cast<int>(length - done), sent);
    }
    const bool written = m_context.Link().SendData(bytes + done, static_cast<int>(length - done), sent);
    state.m_bytesPrinted = written ? 0 : done + sent;
    return written;
}

}  // namespace svc
