// Event delivery of one service object: queue, dispatch thread and the hidden event window.
#include "service_object/events/EventInterface.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/Com.h"
#include "platform/Log.h"
#include "service_object/base/Opos.h"
#include "service_object/events/DirectIOEvent.h"
#include "service_object/events/ErrorEvent.h"
#include "service_object/events/OutputCompleteEvent.h"
#include "service_object/events/StatusUpdateEvent.h"

namespace svc {

/// What the window's handler, the dispatch thread and the interface share. The handler holds it weakly,
/// the dispatch thread's post function and a waiting producer strongly.
struct CEventInterface::Shared {
    Shared() : notDelivering(platform::CreateEvent(true, true)) {}
    ~Shared() {
        if (notDelivering != nullptr) platform::CloseHandle(notDelivering);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    /// Set while the dispatch thread does not run: releases producers that wait for an event.
    const platform::HANDLE notDelivering;

    std::mutex
        mutex;  // guards the fields below; the owner's thread, the dispatch thread, the window's thread
    IEventOwner* owner = nullptr;
    int windowMode = kWindowModePrinter;
    platform::HWND window = nullptr;
    /// Events posted to the window and not yet taken by its handler, by the token their message carries.
    std::map<platform::LPARAM, std::shared_ptr<COPOSEvent>> posted;
    platform::LPARAM nextToken = 0;

    /// Drops every posted event: finished undelivered at once (the dispatcher may still hold one), freed by
    /// whichever holder lets go last.
    void DropPosted() {
        std::map<platform::LPARAM, std::shared_ptr<COPOSEvent>> dropped;
        {
            std::lock_guard<std::mutex> guard(mutex);
            dropped.swap(posted);
        }
        for (auto& entry : dropped) entry.second->GetCompletion()->Finish(false);
    }
};

namespace {

using platform::HRESULT;

/// Makes the Control Object call for one event. True when the callback was made and succeeded, or when the
/// window mode routes this kind nowhere; false when a call failed (the event then counts as not delivered).
bool Deliver(IEventOwner& owner, int windowMode, COPOSEvent& event) {
    const int kind = event.GetKind();
    const bool routed = windowMode == CEventInterface::kWindowModePrinter
                            ? (kind >= kEventKindDirectIO && kind <= kEventKindStatusUpdate)
                            : (kind == kEventKindDirectIO || kind == kEventKindStatusUpdate);
    if (!routed) {
        event.GetCompletion()->Finish(true);
        return true;
    }
    if (kind == kEventKindError) owner.OnErrorEventDelivering();

    // Hold a reference for the call: the callback may close and release the service object.
    const platform::ComPtr<platform::IDispatch> target(owner.GetControlDispatch());
    const platform::DISPID id = owner.GetCallbackId(kind);
    if (!target || id == platform::DISPID_UNKNOWN) return false;

    HRESULT hr = platform::E_FAIL;
    switch (kind) {
        case kEventKindDirectIO: {
            auto& directIO = static_cast<CDirectIOEvent&>(event);
            platform::LONG data = static_cast<platform::LONG>(directIO.GetData());
            platform::BStr text(directIO.GetText());
            platform::BSTR bstr = text.Detach();
            hr = platform::InvokeMethod(
                target.Get(), id,
                {platform::MakeVariantLong(static_cast<platform::LONG>(directIO.GetEventNumber())),
                 platform::MakeVariantLongRef(&data), platform::MakeVariantBstrRef(&bstr)});
            text = platform::BStr::Attach(bstr);
            if (platform::SUCCEEDED(hr)) {
                directIO.SetData(data);
                directIO.SetText(text.ToString());
                event.GetCompletion()->Finish(true);
            }
            break;
        }
        case kEventKindError: {
            auto& error = static_cast<CErrorEvent&>(event);
            platform::LONG response = static_cast<platform::LONG>(error.GetInitialResponse());
            hr = platform::InvokeMethod(
                target.Get(), id,
                {platform::MakeVariantLong(static_cast<platform::LONG>(error.GetResultCode())),
                 platform::MakeVariantLong(static_cast<platform::LONG>(error.GetResultCodeExtended())),
                 platform::MakeVariantLong(static_cast<platform::LONG>(error.GetErrorLocus())),
                 platform::MakeVariantLongRef(&response)});
            if (platform::SUCCEEDED(hr)) event.GetCompletion()->FinishWithResponse(response);
            break;
        }
        case kEventKindOutputComplete: {
            const auto& complete = static_cast<const COutputCompleteEvent&>(event);
            hr = platform::InvokeMethod(
                target.Get(), id,
                {platform::MakeVariantLong(static_cast<platform::LONG>(complete.GetOutputId()))});
            if (platform::SUCCEEDED(hr)) event.GetCompletion()->Finish(true);
            break;
        }
        case kEventKindStatusUpdate: {
            const auto& status = static_cast<const CStatusUpdateEvent&>(event);
            hr = platform::InvokeMethod(
                target.Get(), id,
                {platform::MakeVariantLong(static_cast<platform::LONG>(status.GetStatus()))});
            if (platform::SUCCEEDED(hr)) event.GetCompletion()->Finish(true);
            break;
        }
        default:
            break;
    }
    return platform::SUCCEEDED(hr);
}

}  // namespace

CEventInterface::CEventInterface() : m_shared(std::make_shared<Shared>()) {}

CEventInterface::~CEventInterface() {
    StopDelivery(COPOSThread::kStopLimitMs);
    platform::HWND window = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->owner = nullptr;
        window = std::exchange(m_shared->window, nullptr);
    }
    if (window != nullptr) platform::DestroyWindow(window);
    m_shared->DropPosted();
    m_thread.ClearEvents();
}

bool CEventInterface::CreateEventWindow(IEventOwner* owner, int windowMode) {
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->owner = owner;
        if (m_shared->window != nullptr) return true;
    }
    std::weak_ptr<Shared> weak = m_shared;
    platform::WNDPROC proc = [weak](platform::HWND, platform::UINT msg, platform::WPARAM wParam,
                                    platform::LPARAM lParam) -> platform::LRESULT {
        if (msg != platform::WM_COMMAND || wParam != kEventCommandId) return 0;
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return 0;
        IEventOwner* eventOwner = nullptr;
        int mode = kWindowModePrinter;
        std::shared_ptr<COPOSEvent> event;
        {
            std::lock_guard<std::mutex> guard(shared->mutex);
            eventOwner = shared->owner;
            mode = shared->windowMode;
            if (eventOwner == nullptr) return 0;
            auto it = shared->posted.find(lParam);
            if (it == shared->posted.end()) return 0;  // dropped meanwhile: nothing to deliver
            event = std::move(it->second);
            shared->posted.erase(it);
        }
        bool delivered = false;
        try {
            delivered = Deliver(*eventOwner, mode, *event);
        } catch (...) {
            platform::LogMessage("event window: a callback ended with an exception");
        }
        // A failed call is not retried: the event goes, undelivered, which releases the dispatcher and a
        // producer that waits for it at once (the ErrorEvent's response then keeps its initial value).
        if (!delivered) event->GetCompletion()->Finish(false);
        return 1;
    };
    const platform::HWND window =
        platform::CreateHiddenWindow(std::move(proc), kWindowName, kBaseControlId + windowMode);
    if (window == nullptr) return false;
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    m_shared->window = window;
    m_shared->windowMode = windowMode;
    return true;
}

bool CEventInterface::StartDelivery() {
    if (m_thread.IsRunning()) return false;
    platform::ResetEvent(m_shared->notDelivering);
    std::shared_ptr<Shared> shared = m_shared;
    const bool started = m_thread.Start([shared](const std::shared_ptr<COPOSEvent>& event) {
        platform::HWND window = nullptr;
        platform::LPARAM token = 0;
        {
            std::lock_guard<std::mutex> guard(shared->mutex);
            window = shared->window;
            if (window == nullptr) return false;
            token = ++shared->nextToken;
            shared->posted.emplace(token, event);
        }
        if (platform::PostMessage(window, platform::WM_COMMAND, kEventCommandId, token)) return true;
        std::shared_ptr<COPOSEvent> dropped;
        std::lock_guard<std::mutex> guard(shared->mutex);
        auto it = shared->posted.find(token);
        if (it != shared->posted.end()) {
            dropped = std::move(it->second);
            shared->posted.erase(it);
        }
        return false;
    });
    if (!started) platform::SetEvent(m_shared->notDelivering);
    return started;
}

void CEventInterface::StopDelivery(platform::DWORD milliseconds) {
    if (!m_thread.IsRunning()) return;
    platform::SetEvent(m_shared->notDelivering);
    m_thread.Stop(milliseconds);
    m_shared->DropPosted();
}

void CEventInterface::SetFrozen(bool frozen) {
    m_thread.SetFrozen(frozen);
}

void CEventInterface::ClearEvents() {
    m_thread.ClearEvents();
    m_shared->DropPosted();
}

std::shared_ptr<CEventCompletion> CEventInterface::QueueEvent(std::unique_ptr<COPOSEvent> event, bool wait) {
    if (!event) return nullptr;
    std::shared_ptr<CEventCompletion> completion = event->GetCompletion();
    const std::shared_ptr<Shared> shared = m_shared;  // keeps the handles alive while this producer waits
    m_thread.QueueEvent(std::move(event));
    if (wait) {
        const platform::HANDLE waits[2] = {completion->GetHandle(), shared->notDelivering};
        platform::WaitForMultipleObjects(2, waits, false, platform::INFINITE);
    }
    return completion;
}

void CEventInterface::RaiseStatusUpdate(long status, bool wait) {
    QueueEvent(std::make_unique<CStatusUpdateEvent>(status), wait);
}

void CEventInterface::RaiseError(long resultCodeExtended, long* response, bool wait) {
    const long initial = response != nullptr ? *response : resultCodeExtended;
    auto completion = QueueEvent(std::make_unique<CErrorEvent>(resultCodeExtended, initial), wait);
    if (wait && response != nullptr)
        *response = completion->GetResponse(static_cast<platform::LONG>(initial));
}

void CEventInterface::RaiseOutputComplete(long outputId, bool wait) {
    QueueEvent(std::make_unique<COutputCompleteEvent>(outputId), wait);
}

platform::HWND CEventInterface::GetWindow() const {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    return m_shared->window;
}

int CEventInterface::GetWindowMode() const {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    return m_shared->windowMode;
}

}  // namespace svc
