// The pipeline's execution of a request: single requests through the model, transactions, rotations and
// the pieces of one PrintNormal call by the pipeline itself.
#include "service_object/pipeline/OperationRunner.h"

#include <utility>
#include <vector>

#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintNormalOperation.h"

namespace svc {
namespace {

bool Failed(const PrintResultsPtr& results) {
    return results && results->m_resultCode != OPOS_SUCCESS;
}

bool IsCommandBytes(CPrintOperation& operation) {
    return operation.IsKind(kOperationPrintNormal) && static_cast<CPrintNormalOperation&>(operation).IsRaw();
}

}  // namespace

void COperationRunner::Refresh(CPrintOperation& operation, bool& first) {
    if (!first && !IsCommandBytes(operation)) operation.SetState(m_host.MakeSnapshot());
    first = false;
}

PrintResultsPtr COperationRunner::RunTransaction(CPrintOperationCollection& collection, bool refresh) {
    if (PrintResultsPtr refused = m_model.CheckCollection(kOperationTransactionPrint)) return refused;
    bool first = true;
    while (CPrintOperation* operation = collection.GetHeadOperation()) {
        if (refresh && operation->IsKind(kOperationPrintNormal) && !m_inTransfer) {
            // The text and command pieces of one PrintNormal go out together, in as few writes as the pacing
            // allows.
            if (std::unique_ptr<IOutputTransfer> transfer = m_model.BeginTransfer()) {
                PrintResultsPtr results = RunTransferred(collection, *transfer, first);
                if (Failed(results)) return results;
                continue;
            }
        }
        if (refresh) Refresh(*operation, first);
        PrintResultsPtr results = Run(*operation);
        if (Failed(results)) return results;
        // Printed: gone from the collection, so a retry of the rest never prints it again.
        collection.DeleteHead();
    }
    return nullptr;
}

PrintResultsPtr COperationRunner::RunTransferred(CPrintOperationCollection& collection,
                                                 IOutputTransfer& transfer, bool& first) {
    m_inTransfer = true;
    // Where each request's bytes end in the transfer.
    std::vector<long long> ends;
    PrintResultsPtr failure;
    for (int i = 0; i < collection.GetCount(); ++i) {
        CPrintOperation* operation = collection.GetOperation(i);
        if (!operation->IsKind(kOperationPrintNormal)) break;
        Refresh(*operation, first);
        PrintResultsPtr results = Run(*operation);
        ends.push_back(transfer.Position());
        if (Failed(results)) {
            failure = std::move(results);
            break;
        }
    }
    long long written = 0;
    const bool allOut = transfer.End(written);
    m_inTransfer = false;

    // Printed: every request whose bytes all went out (not one that failed by itself); gone from the
    // collection, so a retry never prints them again.
    std::size_t printed = 0;
    while (printed < ends.size() && ends[printed] <= written && !(failure && printed + 1 == ends.size())) {
        ++printed;
    }
    for (std::size_t i = 0; i < printed; ++i) collection.DeleteHead();
    // The first one left keeps how far its printable bytes got; those after it start afresh.
    for (std::size_t i = 0; i + printed < ends.size(); ++i) {
        CPrintProgress& progress = collection.GetOperation(static_cast<int>(i))->Progress();
        if (i == 0) {
            progress.SettleTransfer(written);
        } else {
            progress = CPrintProgress{};
        }
    }
    if (failure) return failure;
    if (!allOut) return MakeDeviceFailure(OPOS_E_FAILURE);
    return nullptr;
}

PrintResultsPtr COperationRunner::RunRotation(CRotatePrintCollection& collection) {
    if (PrintResultsPtr refused = m_model.CheckCollection(kOperationRotatePrint)) return refused;
    if (collection.GetCount() == 0) return nullptr;

    const long rotation = collection.GetRotation();
    PrintResultsPtr result = MakeResults(OPOS_SUCCESS);
    m_model.SendRotation(rotation, true);
    for (int i = 0; i < collection.GetCount();) {
        PrintResultsPtr one = Run(*collection.GetOperation(i));
        if (one) {
            result->m_resultCode = one->m_resultCode;
            result->m_resultCodeExtended = one->m_resultCodeExtended;
            result->m_deviceFailure = one->m_deviceFailure;
        }
        if (Failed(one)) {
            ++i;  // kept for a retry of the collection
        } else {
            collection.DeleteAt(i);
        }
    }
    m_model.SendRotation(rotation, false);
    return result;
}

}  // namespace svc
