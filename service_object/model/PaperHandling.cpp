// The printer model's paper handling collaborator: cut, mark feed, rotation and the printing of
// transaction and rotation collections.
#include "service_object/model/PaperHandling.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintNormalOperation.h"

namespace svc {
namespace {

constexpr long kDirectionMask = 0x0FFF;
constexpr long kFlagMask = 0xF000;
constexpr long kDirectionNormal = 0x0001;
constexpr long kDirectionRight90 = 0x0101;
constexpr long kDirectionLeft90 = 0x0102;
constexpr long kDirectionRotate180 = 0x0103;
constexpr int kTakeUpFeeds = 10;
constexpr int kCutterFeeds = 6;

bool Failed(const PrintResultsPtr& results) {
    return results && results->m_resultCode != OPOS_SUCCESS;
}

bool IsCommandBytes(CPrintOperation& operation) {
    return operation.IsKind(kOperationPrintNormal) && static_cast<CPrintNormalOperation&>(operation).IsRaw();
}

}  // namespace

PrintResultsPtr CPaperHandling::ExecuteCutPaper(long percentage) {
    Context().TraceValue(u"[Cut Paper]->percent=", percentage);
    if (percentage < 1 || percentage > 100) return MakeResults(OPOS_E_ILLEGAL);
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);

    const CPrinterModelInfo& info = Info();
    std::vector<std::uint8_t> bytes;
    if (info.cutFeedsLinesToPaperCut) {
        const long lines = Properties().GetNumber(PIDXPtr_RecLinesToPaperCut);
        CommandSet().FeedAndCut(bytes, static_cast<int>(lines), static_cast<int>(percentage));
    } else {
        CommandSet().Cut(bytes, static_cast<int>(percentage));
    }
    CCommandLockGuard lock(Context().CommandHook());
    if (!Send(bytes)) return MakeDeviceFailure(OPOS_E_FAILURE);
    // The printer takes no bytes while the blade moves.
    if (info.cutHoldMs > 0) platform::Sleep(info.cutHoldMs);
    return nullptr;
}

PrintResultsPtr CPaperHandling::ExecuteMarkFeed(long type) {
    Context().TraceValue(u"[Mark feed]->type=", type);
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);
    int feeds = 0;
    switch (type) {
        case PTR_MF_TO_TAKEUP:
            feeds = kTakeUpFeeds;
            break;
        case PTR_MF_TO_CUTTER:
            feeds = kCutterFeeds;
            break;
        default:
            return MakeResults(OPOS_E_ILLEGAL);
    }
    std::vector<std::uint8_t> bytes;
    CommandSet().LineFeeds(bytes, feeds);
    // Under the command lock like every other write: the status poll shares the port and a reconnect
    // replaces it.
    CCommandLockGuard lock(Context().CommandHook());
    return Send(bytes) ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

long CPaperHandling::ClearDeviceOutput() {
    Context().TraceLine(u"[Clear output impl]");
    return OPOS_SUCCESS;
}

long CPaperHandling::SetRotation(long rotation) {
    const CPrinterModelInfo& info = Info();
    if (!info.known) return OPOS_SUCCESS;
    if (!info.AcceptsRotation(rotation)) return OPOS_E_ILLEGAL;
    Properties().SetCurrentRotation((rotation & kDirectionMask) == kDirectionNormal ? 0 : rotation);
    return OPOS_SUCCESS;
}

long CPaperHandling::GetRotationDegrees(long rotation) {
    if ((rotation & kFlagMask) == 0) return 0;
    switch (rotation & kDirectionMask) {
        case kDirectionLeft90:
            return 90;
        case kDirectionRotate180:
            return 180;
        case kDirectionRight90:
            return 270;
        default:
            return 0;
    }
}

void CPaperHandling::SendRotation(long rotation, bool on) {
    std::vector<std::uint8_t> bytes;
    switch (rotation & kDirectionMask) {
        case kDirectionRight90:
            CommandSet().Rotate90(bytes, on);
            break;
        case kDirectionRotate180:
            CommandSet().UpsideDown(bytes, on);
            break;
        default:
            return;
    }
    if (bytes.empty()) return;
    CCommandLockGuard lock(Context().CommandHook());
    Send(bytes);
}

PrintResultsPtr CPaperHandling::ExecuteRotatePrint(CRotatePrintCollection& collection, const OperationRunner& run) {
    const long rotation = collection.GetRotation();
    Context().TraceValue(u"[Begin Rotate print]->Rotate=", rotation);
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);
    if (collection.GetCount() == 0) return nullptr;

    PrintResultsPtr result = MakeResults(OPOS_SUCCESS);
    SendRotation(rotation, true);
    for (int i = 0; i < collection.GetCount();) {
        PrintResultsPtr one = run(*collection.GetOperation(i));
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
    SendRotation(rotation, false);
    Context().TraceLine(u"End rotate print]");
    return result;
}

PrintResultsPtr CPaperHandling::ExecuteTransaction(CPrintOperationCollection& collection, bool refresh,
                                                   const OperationRunner& run) {
    Context().TraceLine(u"[Transaction print]");
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);
    bool first = true;
    while (CPrintOperation* operation = collection.GetHeadOperation()) {
        if (refresh && operation->IsKind(kOperationPrintNormal) && !Context().Link().IsGathering()) {
            // The text and command parts of one PrintNormal go out together, in as few writes as the pacing
            // allows.
            PrintResultsPtr results = RunGathered(collection, first, run);
            if (Failed(results)) return results;
            continue;
        }
        if (refresh && !first && !IsCommandBytes(*operation)) {
            operation->SetState(std::make_unique<CPrinterState>(Properties().Snapshot()));
        }
        first = false;
        PrintResultsPtr results = run(*operation);
        if (Failed(results)) return results;
        // Printed: gone from the collection, so a retry of the rest never prints it again.
        collection.DeleteHead();
    }
    Context().TraceLine(u"End Transaction print]");
    return nullptr;
}

PrintResultsPtr CPaperHandling::RunGathered(CPrintOperationCollection& collection, bool& first,
                                            const OperationRunner& run) {
    CVX6100DLL& link = Context().Link();
    // One hold of the command lock for the whole gathered output: its parts take it again without going
    // through the lock files, and the status poll is made between its pieces.
    CCommandLockGuard lock(Context().CommandHook());
    if (!link.BeginGather()) return MakeDeviceFailure(OPOS_E_FAILURE);
    // Each request's place in the gathered output: where its bytes end, and where its printable bytes are.
    struct Part {
        long long end;
        long long at;  // -1: it sent no printable bytes
        long from;
        long length;
    };
    std::vector<Part> parts;
    PrintResultsPtr failure;
    for (int i = 0; i < collection.GetCount(); ++i) {
        CPrintOperation* operation = collection.GetOperation(i);
        if (!operation->IsKind(kOperationPrintNormal)) break;
        if (!first && !IsCommandBytes(*operation)) {
            operation->SetState(std::make_unique<CPrinterState>(Properties().Snapshot()));
        }
        first = false;
        PrintResultsPtr results = run(*operation);
        const CPrinterState& state = operation->GetState();
        parts.push_back({link.GatherPosition(), state.m_gatheredAt, state.m_gatheredFrom, state.m_gatheredLength});
        state.m_gatheredAt = -1;
        if (Failed(results)) {
            failure = std::move(results);
            break;
        }
    }
    long long written = 0;
    const bool allOut = link.EndGather(written);

    // Printed: every request whose bytes all went out (not one that failed by itself); gone from the
    // collection, so a retry never prints them again.
    std::size_t printed = 0;
    while (printed < parts.size() && parts[printed].end <= written && !(failure && printed + 1 == parts.size())) {
        ++printed;
    }
    for (std::size_t i = 0; i < printed; ++i) collection.DeleteHead();
    // The first one left keeps how far its printable bytes got; those after it start afresh.
    if (printed < parts.size() && parts[printed].at >= 0) {
        const Part& part = parts[printed];
        collection.GetOperation(0)->GetState().m_bytesPrinted =
            part.from + static_cast<long>(std::clamp<long long>(written - part.at, 0, part.length));
    }
    if (failure) return failure;
    if (!allOut) return MakeDeviceFailure(OPOS_E_FAILURE);
    return nullptr;
}

}  // namespace svc
