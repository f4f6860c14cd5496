// The byte helpers shared by the printer model's collaborators.
#include "service_object/model/ModelContext.h"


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

bool CModelCollaborator::SendPrintable(CPrintProgress& progress, const std::uint8_t* bytes, long length) {
    // A retry of a request whose write broke off part-way goes on where the printer stopped receiving:
    // the bytes that went out printed already and must not print twice.
    const long done = progress.ResumeAt(length);
    CVX6100DLL& link = m_context.Link();
    int sent = 0;
    const long long at = link.TransferPosition();
    if (at >= 0) {
        // In a transfer with the other parts of the request: whoever ends it knows how far they got.
        progress.Transferred(at, done, length - done);
        return link.SendData(bytes + done, static_cast<int>(length - done), sent);
    }
    const bool written = link.SendData(bytes + done, static_cast<int>(length - done), sent);
    progress.Wrote(done, sent, written);
    return written;
}

namespace {

class CLinkOutputTransfer : public IOutputTransfer {
public:
    explicit CLinkOutputTransfer(CVX6100DLL& link) : m_transfer(link) {}
    long long Position() const override { return m_transfer.Position(); }
    bool End(long long& written) override { return m_transfer.End(written); }

private:
    CLinkTransfer m_transfer;
};

}  // namespace

std::unique_ptr<IOutputTransfer> BeginLinkTransfer(CVX6100DLL& link) {
    return std::make_unique<CLinkOutputTransfer>(link);
}

}  // namespace svc
