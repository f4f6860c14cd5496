// The printer model's paper handling collaborator: cut, mark feed, rotation and the printing of
// transaction and rotation collections.
#pragma once

#include <functional>

#include "service_object/pipeline/PrintResults.h"
#include "service_object/model/ModelContext.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/RotatePrintCollection.h"

namespace svc {

/// Runs one request of a collection (the pipeline's execution of its kind); nullptr means success.
using OperationRunner = std::function<PrintResultsPtr(CPrintOperation&)>;

/// Cut, mark feed and the rotation and transaction collections. Runs on the Control Object's thread or the
/// output worker, one request at a time.
class CPaperHandling : public CModelCollaborator {
public:
    /// How long the command lock stays held after a framed cut, so that the printer finishes cutting before
    /// the next bytes arrive (milliseconds).
    static constexpr unsigned kFramedCutHoldMs = 100;

    using CModelCollaborator::CModelCollaborator;

    /// 106 for a percentage outside 1..100, 108 when the receipt cannot print, 111 when the write failed.
    /// Model 1 feeds RecLinesToPaperCut lines (and three more) before the cut; Model 0 sends the framed cut
    /// and holds the command lock 100 ms after it.
    PrintResultsPtr ExecuteCutPaper(long percentage);
    /// Ten line feeds to the take-up position, six to the cutter; 106 for any other type, 108 when the
    /// receipt cannot print, 111 when the write failed.
    PrintResultsPtr ExecuteMarkFeed(long type);
    /// The printer's part of ClearOutput: nothing is sent; answers 0.
    long ClearDeviceOutput();
    /// 0 when the Model can print the rotation (the rotation in force becomes it, or 0 for a normal one),
    /// 106 when it cannot (nothing changes). A Model value of no known printer accepts everything and keeps
    /// the rotation in force.
    long SetRotation(long rotation);
    /// Degrees a bitmap rotation turns the image: 0 without the flag bits 0xF000; else 90 for left 90, 180
    /// for upside down, 270 for right 90, 0 otherwise.
    static long GetRotationDegrees(long rotation);
    /// Prints the collected requests inside the rotation's on and off commands. An error of one request does
    /// not stop the others: the answer carries the last error. Requests that printed leave the collection,
    /// so a retry of the collection prints only those that failed.
    PrintResultsPtr ExecuteRotatePrint(CRotatePrintCollection& collection, const OperationRunner& run);
    /// Prints the requests in order and stops at the first that fails, answering its results; those that
    /// printed leave the collection, so a retry resumes with the one that failed. With refresh (the batch
    /// of one PrintNormal), every request after the first that is not command bytes is executed with the
    /// properties as they are when its turn comes.
    PrintResultsPtr ExecuteTransaction(CPrintOperationCollection& collection, bool refresh,
                                       const OperationRunner& run);

private:
    /// Runs the text and command requests at the head of a batch with their bytes gathered into paced pieces;
    /// removes those that reached the printer and leaves the one where the output broke off with its progress.
    /// first: the head request keeps its snapshot (cleared once a request ran).
    PrintResultsPtr RunGathered(CPrintOperationCollection& collection, bool& first, const OperationRunner& run);

private:
    /// Sends the rotation's on or off command for its direction; nothing for other directions.
    void SendRotation(long rotation, bool on);
};

}  // namespace svc
