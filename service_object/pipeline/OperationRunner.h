// The pipeline's execution of a request: single requests through the model, transactions, rotations and
// the pieces of one PrintNormal call by the pipeline itself.
#pragma once

#include "service_object/pipeline/OutputHost.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/PrinterModel.h"
#include "service_object/pipeline/RotatePrintCollection.h"

namespace svc {

/// Runs requests: a single one goes to the model, which turns it into bytes; the requests of a collection
/// run here one after the other, each keeping its progress record, so that a collection retried after a
/// failure goes on where the printer stopped receiving and never prints a request or a byte twice. Used by
/// one thread at a time (the pipeline serialises execution).
class COperationRunner : public IRequestRunner {
public:
    COperationRunner(IOutputHost& host, IPrinterModel& model) : m_host(host), m_model(model) {}

    /// Executes one request; nullptr means success.
    PrintResultsPtr Run(CPrintOperation& operation) { return operation.Run(*this, m_model); }

    /// Prints the requests in order and stops at the first that fails, answering its results; those that
    /// printed leave the collection, so a retry resumes with the one that failed. With refresh (the pieces
    /// of one PrintNormal call), every request after the first that is not command bytes is executed with
    /// the properties as they are when its turn comes, and the text and command pieces at the head go out
    /// together in one transfer.
    PrintResultsPtr RunTransaction(CPrintOperationCollection& collection, bool refresh) override;
    /// Prints the collected requests inside the rotation's on and off commands. An error of one request does
    /// not stop the others: the answer carries the last error. Requests that printed leave the collection,
    /// so a retry of the collection prints only those that failed.
    PrintResultsPtr RunRotation(CRotatePrintCollection& collection) override;

private:
    /// Runs the text and command requests at the head of a batch in one transfer; removes those that reached
    /// the printer and leaves the one where the output broke off with its progress. first: the head request
    /// keeps its snapshot (cleared once a request ran).
    PrintResultsPtr RunTransferred(CPrintOperationCollection& collection, IOutputTransfer& transfer,
                                   bool& first);
    /// Gives a request after the first of a refreshed transaction the properties as they are now.
    void Refresh(CPrintOperation& operation, bool& first);

    IOutputHost& m_host;
    IPrinterModel& m_model;
    bool m_inTransfer = false;  ///< a transfer is open (its requests never open another)
};

}  // namespace svc
