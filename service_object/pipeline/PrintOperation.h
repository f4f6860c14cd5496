// Base of the output requests: kind, station, output id and the property snapshot taken at submission.
#pragma once

#include <memory>

#include "service_object/base/Object.h"
#include "service_object/pipeline/PrintProgress.h"
#include "service_object/pipeline/PrintResults.h"
#include "service_object/pipeline/PrinterState.h"

namespace svc {

class IPrinterModel;
class CPrintOperationCollection;
class CRotatePrintCollection;

/// The pipeline's printing of the requests a request is made of (a transaction, a rotation, the pieces of
/// one PrintNormal call); each answers nullptr for success, else the results of the request that failed.
class IRequestRunner {
public:
    virtual ~IRequestRunner() = default;
    /// Prints the requests in order and stops at the first that fails; those that printed leave the
    /// collection. refresh: the pieces of one PrintNormal call (see COutputPipeline).
    virtual PrintResultsPtr RunTransaction(CPrintOperationCollection& collection, bool refresh) = 0;
    /// Prints the collected requests inside the rotation's on and off commands; those that printed leave it.
    virtual PrintResultsPtr RunRotation(CRotatePrintCollection& collection) = 0;
};

/// Operation kinds (IsKind). No operation of kind 3 or 6 is ever made.
inline constexpr int kOperationPrintBarCode = 1;
inline constexpr int kOperationPrintBitmap = 2;
inline constexpr int kOperationCutPaper = 4;
inline constexpr int kOperationPrintNormal = 5;
inline constexpr int kOperationMarkFeed = 7;
inline constexpr int kOperationPrintTwoNormal = 8;
inline constexpr int kOperationRotatePrint = 9;
inline constexpr int kOperationDirectIO = 10;
inline constexpr int kOperationTransactionPrint = 11;
inline constexpr int kOperationPrintMemoryBitmap = 12;
inline constexpr int kOperationBatchPrint = 13;

/// One output request: built by a front end, then owned by a station buffer, the queue or the synchronous
/// submission until it was executed. Used by one thread at a time (the queue's owner hands it over).
class CPrintOperation : public CObject {
public:
    CPrintOperation(int kind, long station) : m_kind(kind), m_station(station) {}

    bool IsKind(int kind) const override { return kind == m_kind; }
    /// Calls the model operation of this kind with the stored arguments, the snapshot and the progress;
    /// success (nullptr) for a kind without one.
    virtual PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) {
        (void)model, (void)state;
        return nullptr;
    }
    /// How the pipeline prints the request: a single request goes to the model (Execute with its snapshot);
    /// a request made of others hands them to the runner.
    virtual PrintResultsPtr Run(IRequestRunner& runner, IPrinterModel& model) {
        (void)runner;
        return Execute(model, GetState());
    }
    int GetKind() const { return m_kind; }

    long GetStation() const { return m_station; }
    void SetStation(long station) { m_station = station; }
    /// 0 until the request is queued asynchronously.
    long GetOutputId() const { return m_outputId; }
    void SetOutputId(long id) { m_outputId = id; }

    /// The property snapshot, read-only once made; an operation without one (a rotation request made by the
    /// buffers) answers an empty snapshot.
    const CPrinterState& GetState() const { return m_state ? *m_state : EmptyState(); }
    bool HasState() const { return m_state != nullptr; }
    void SetState(std::unique_ptr<CPrinterState> state) { m_state = std::move(state); }
    /// The pieces of one PrintNormal call share the snapshot taken for the call.
    void ShareState(std::shared_ptr<CPrinterState> state) { m_state = std::move(state); }
    /// How far the request got at the printer (kept across retries until it printed).
    CPrintProgress& Progress() { return m_progress; }

private:
    static const CPrinterState& EmptyState() {
        static const CPrinterState empty;
        return empty;
    }

    int m_kind;
    long m_station;
    long m_outputId = 0;
    std::shared_ptr<const CPrinterState> m_state;
    CPrintProgress m_progress;
};

}  // namespace svc
