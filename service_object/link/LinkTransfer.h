// A transfer on the printer link: the bytes of many small sends gathered into paced pieces, with positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace svc {

class CVX6100DLL;

/// A transfer: from its making until it ends, every SendData on the link collects its bytes here, and the
/// link writes them in paced pieces (one as soon as a piece is full, the rest at End), so that output made of
/// many small parts goes out in as few writes as the pacing allows. It holds the command lock for its whole
/// life, so only its own thread sends meanwhile; the status thread's poll is made between two pieces. While
/// it is open, SendData answers true once its bytes are collected; after a write of the collected bytes
/// failed it answers false (sent: how many of its bytes went out). One transfer at a time on a link: one made
/// while another is open on the same thread takes nothing (the sends go into the open one) and ends at once.
/// Used by the thread that made it only.
class CLinkTransfer {
public:
    /// What a transfer collected and wrote; touched by the thread of the transfer under the command lock.
    struct State {
        std::vector<std::uint8_t> bytes;  ///< collected, not yet written
        long long position = 0;           ///< bytes collected in all
        long long written = 0;            ///< of those, written
        bool failed = false;
    };

    explicit CLinkTransfer(CVX6100DLL& link);
    /// Ends the transfer (End) when that was not done, and gives the command lock back.
    ~CLinkTransfer();
    CLinkTransfer(const CLinkTransfer&) = delete;
    CLinkTransfer& operator=(const CLinkTransfer&) = delete;

    /// How many bytes the transfer took so far: the position of its next byte.
    long long Position() const;
    /// Writes what is still collected (paced) and ends the transfer; true when every byte went out. written:
    /// how many of its bytes went out, in order.
    bool End(long long& written);

private:
    CVX6100DLL& m_link;
    std::unique_ptr<State> m_state;  ///< null for a transfer made while another was open
    bool m_ended = false;
};

}  // namespace svc
