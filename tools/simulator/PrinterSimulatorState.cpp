// The simulated printer's condition and records: what tests and the command interpreter set (cover, paper,
// drawer, replies, pace) and read (the bytes received, the requests counted), and the waits on them.
#include <algorithm>

#include "tools/simulator/PrinterSimulator.h"

namespace sim {

PrinterState CPrinterSimulator::State() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

// Replaces the whole condition but leaves m_drawerCloseAt alone: a drawer opened through here gets
// no automatic closing time, and one already set goes on running. SetDrawerOpen() manages that
// timer.
void CPrinterSimulator::SetState(const PrinterState& state) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state = state;
    }
    Wake();  // the mechanism may print on
}

// Needs no Wake(): the flag matters when the next status reply is encoded, while the cover and the
// paper also decide whether the mechanism prints.
void CPrinterSimulator::SetOnline(bool online) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.online = online;
}

void CPrinterSimulator::SetCoverOpen(bool open) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state.coverOpen = open;
    }
    // Called after the lock is released. Closing the cover may let the thread print what waits in
    // the buffer, which in turn makes room to read from the line again.
    Wake();
}

void CPrinterSimulator::SetPaperOut(bool out) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state.paperOut = out;
    }
    Wake();
}

void CPrinterSimulator::SetPaperNearEnd(bool nearEnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.paperNearEnd = nearEnd;
}

void CPrinterSimulator::SetDrawerOpen(bool open) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state.drawerOpen = open;
        // The old deadline goes first, so closing by hand cancels it and opening again restarts
        // it: with a delay of 500 ms, openings at 0 and 300 ms give a closing time of 800 ms.
        m_drawerCloseAt.reset();
        if (open && m_drawerAutoClose.count() > 0) {
            m_drawerCloseAt = Clock::now() + m_drawerAutoClose;
        }
    }
    // The thread may be asleep with a timeout chosen before this deadline existed.
    Wake();
}

void CPrinterSimulator::SetCutError(bool error) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.cutError = error;
}

void CPrinterSimulator::SetHeadHot(bool hot) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.headHot = hot;
}

void CPrinterSimulator::SetFirmware(std::uint8_t firmware) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.firmware = firmware;
}

void CPrinterSimulator::SetVersionByte(std::uint8_t version) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.versionByte = version;
}

// Applies from the next opening; a closing time already set stays. A negative delay works like
// zero in SetDrawerOpen(), which tests for more than zero.
void CPrinterSimulator::SetDrawerAutoClose(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_drawerAutoClose = delay;
}

void CPrinterSimulator::SetRawStatus(std::optional<std::array<std::uint8_t, 5>> raw) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_raw = raw;
}

std::array<std::uint8_t, 5> CPrinterSimulator::StatusBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Raw bytes win over the state until they are set back to nullopt. The reply mode plays no
    // part here: the result has five bytes even in Silent or Short.
    return m_raw ? *m_raw : EncodeStatus(m_state);
}

void CPrinterSimulator::SetReplyMode(ReplyMode mode) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_mode = mode;
}

ReplyMode CPrinterSimulator::GetReplyMode() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mode;
}

void CPrinterSimulator::SetBaudRate(int baudRate) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_options.baudRate = std::max(0, baudRate);
    }
    Wake();
}

std::vector<ReceivedChunk> CPrinterSimulator::Received() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

std::vector<std::uint8_t> CPrinterSimulator::ReceivedBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint8_t> all;
    for (const ReceivedChunk& chunk : m_received) {
        all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return all;
}

std::vector<std::uint8_t> CPrinterSimulator::DataBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint8_t> data = m_data;
    // The flush runs on a copy. The real filter must keep its half-received bytes, or a request
    // split over two reads would no longer be recognised.
    CStatusRequestFilter copy = m_filter;
    CStatusRequestFilter::Result rest = copy.Flush();
    data.insert(data.end(), rest.data.begin(), rest.data.end());
    return data;
}

std::size_t CPrinterSimulator::BufferedCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_buffer.size();
}

bool CPrinterSimulator::IsBusy() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return FreeRoomLocked() == 0;
}

std::size_t CPrinterSimulator::StatusRequestCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    CStatusRequestFilter copy = m_filter;
    return m_requests + copy.Flush().requests;
}

std::size_t CPrinterSimulator::ReplyCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_replies;
}

// Unprinted data in m_buffer stays, so BufferedCount() does not change. The fresh filter also
// drops the start of a request that is still incomplete.
void CPrinterSimulator::ClearReceived() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.clear();
    m_data.clear();
    m_requests = 0;
    m_replies = 0;
    m_filter = CStatusRequestFilter{};
    m_window = {};
}

bool CPrinterSimulator::WaitForData(std::size_t count, std::chrono::milliseconds timeout) const {
    // One fixed deadline for the whole wait, so wake-ups for other changes do not extend it.
    const Clock::time_point until = Clock::now() + timeout;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        CStatusRequestFilter copy = m_filter;
        if (m_data.size() + copy.Flush().data.size() >= count) {
            return true;
        }
        if (m_changed.wait_until(guard, until) == std::cv_status::timeout) {
            // A last look with the lock held again, since bytes may have come in just as the time
            // ran out.
            CStatusRequestFilter last = m_filter;
            return m_data.size() + last.Flush().data.size() >= count;
        }
    }
}

// The count runs from the last ClearReceived(), not from this call: to wait for one more request,
// pass StatusRequestCount() + 1.
bool CPrinterSimulator::WaitForStatusRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    const Clock::time_point until = Clock::now() + timeout;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        CStatusRequestFilter copy = m_filter;
        if (m_requests + copy.Flush().requests >= count) {
            return true;
        }
        if (m_changed.wait_until(guard, until) == std::cv_status::timeout) {
            CStatusRequestFilter last = m_filter;
            return m_requests + last.Flush().requests >= count;
        }
    }
}

void CPrinterSimulator::SetDataSink(DataSink sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = std::move(sink);
}

}  // namespace sim
