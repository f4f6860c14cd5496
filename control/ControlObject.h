// The minimal OPOS Control Object: the IDispatch that a service object calls back with its events.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

namespace control {

/// Dispatch ids of the callbacks this Control Object serves (looked up by name by the service objects).
inline constexpr platform::DISPID kDispIdSODirectIO = 102;
inline constexpr platform::DISPID kDispIdSOError = 103;
inline constexpr platform::DISPID kDispIdSOOutputComplete = 104;
inline constexpr platform::DISPID kDispIdSOStatusUpdate = 105;

/// One callback as it arrived.
struct CallbackCall {
    std::u16string method;      ///< "SODirectIO", "SOError", "SOOutputComplete" or "SOStatusUpdate"
    int eventKind = 0;          ///< 2 DirectIO, 3 Error, 4 OutputComplete, 5 StatusUpdate
    std::vector<long> numbers;  ///< the long arguments in declared order (by-reference ones as read on entry)
    std::u16string text;        ///< SODirectIO's string as read on entry
    platform::DWORD threadId = 0;  ///< thread the call ran on
};

/// The callbacks "SODirectIO"(EventNumber, pData&, pString&), "SOError"(ResultCode, ResultCodeExtended,
/// ErrorLocus, pErrorResponse&), "SOOutputComplete"(OutputID) and "SOStatusUpdate"(Data).
///
/// Records every call (thread-safe to read from any thread). A test or the demo passes it to OpenService
/// and pumps the opening thread's messages (PumpUntil) so that the events arrive. Reference counted:
/// create with Create and let go with Release (or hold it in a ComPtr).
class CControlObject : public platform::DispatchObject {
public:
    /// Handler run inside a callback (after recording it). `longRef` / `textRef` point to the by-reference
    /// arguments (pErrorResponse, pData, pString; nullptr when the method has none). A failure HRESULT makes
    /// the dispatch call fail.
    using Handler = std::function<platform::HRESULT(const CallbackCall& call, platform::LONG* longRef,
                                                    platform::BSTR* textRef)>;

    /// A new object with one reference for the caller.
    static platform::ComPtr<CControlObject> Create();

    /// The response SOError writes into pErrorResponse; nullopt (the default) leaves it unchanged.
    void SetErrorResponse(std::optional<long> response);
    /// Handler for every callback; empty for none.
    void SetHandler(Handler handler);

    std::vector<CallbackCall> GetCalls() const;
    std::size_t GetCallCount() const;
    void ClearCalls();

    /// Pumps the calling thread's messages until at least count callbacks were recorded or milliseconds
    /// passed; true when the count was reached.
    bool PumpUntil(std::size_t count, platform::DWORD milliseconds);

protected:
    CControlObject();

private:
    platform::HRESULT Record(CallbackCall call, platform::LONG* longRef, platform::BSTR* textRef);

    mutable std::mutex m_mutex;  // guards the fields below; the callbacks' thread and the test's readers
    std::vector<CallbackCall> m_calls;
    std::optional<long> m_errorResponse;
    Handler m_handler;
};

}  // namespace control
