// A transfer: the bytes of several requests written together, as the pipeline sees it.
#pragma once

namespace svc {

/// The bytes of consecutive requests gathered and written in paced pieces under one hold of the printer, so
/// that many small requests go out in as few writes as the pacing allows. Made by the model
/// (IPrinterModel::BeginTransfer) for the pipeline, which ends it; every byte the model sends meanwhile goes
/// into it. Used by the thread that made it only.
class IOutputTransfer {
public:
    virtual ~IOutputTransfer() = default;
    /// How many bytes the transfer took so far: the position of its next byte.
    virtual long long Position() const = 0;
    /// Writes what is still held and ends the transfer; true when every byte went out. written: how many of
    /// its bytes went out, in order.
    virtual bool End(long long& written) = 0;
};

}  // namespace svc
