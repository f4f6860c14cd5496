// The printer model's paper handling collaborator: cut, mark feed and rotation.
#pragma once

#include "service_object/model/ModelContext.h"
#include "service_object/pipeline/PrintResults.h"

namespace svc {

/// Cut, mark feed, the rotation commands and the readiness check before a collection prints (the pipeline
/// prints collections). Runs on the Control Object's thread or the output worker, one request at a time.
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
    /// Before a transaction or rotation prints: 108 when the receipt cannot print, else nullptr.
    PrintResultsPtr CheckCollection(int kind);
    /// Sends the rotation's on or off command for its direction; nothing for other directions.
    void SendRotation(long rotation, bool on);
};

}  // namespace svc
