// How far an output request got at the printer: the record the pipeline keeps with each request.
#pragma once

#include <algorithm>

namespace svc {

/// What of a request's printable bytes reached the printer, and where a retry resumes. Each request carries
/// one (CPrintOperation::Progress), owned by the pipeline with the request; the model reads where to resume
/// and records how far its bytes got while it turns the request into bytes. Used by one thread at a time
/// (the one that executes the request).
class CPrintProgress {
public:
    /// Printable bytes that reached the printer in an attempt that broke off part-way: a retry sends only the
    /// bytes after them (they printed already and must not print twice). 0 once the request printed.
    long m_printed = 0;
    /// While the request's bytes go out in a transfer shared with other requests: where its printable bytes
    /// start in the transfer (-1: it sent none there), the count they start from, and how many there are.
    /// The pipeline turns them into m_printed once the transfer ended.
    long long m_transferAt = -1;
    long m_transferFrom = 0;
    long m_transferLength = 0;

    /// Where the printable bytes of a request of length bytes resume.
    long ResumeAt(long length) const { return std::clamp(m_printed, 0L, length); }
    /// A write of the printable bytes from done on: all went out, or sent of them did.
    void Wrote(long done, long sent, bool all) { m_printed = all ? 0 : done + sent; }
    /// The printable bytes from done on went into a transfer at position at; how far they got is known only
    /// once the transfer ended.
    void Transferred(long long at, long done, long length) {
        m_transferAt = at;
        m_transferFrom = done;
        m_transferLength = length;
        m_printed = 0;
    }
    /// After the transfer ended with written of its bytes out: how far the printable bytes got.
    void SettleTransfer(long long written) {
        if (m_transferAt >= 0) {
            m_printed = m_transferFrom +
                        static_cast<long>(std::clamp<long long>(written - m_transferAt, 0, m_transferLength));
        }
        m_transferAt = -1;
    }
};

}  // namespace svc
