// The printer model's paper handling collaborator: cut, mark feed and rotation.
#include "service_object/model/PaperHandling.h"

#include <vector>

#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/pipeline/PrintOperation.h"

namespace svc {
namespace {

// A rotation value is split in two: the low twelve bits give the direction, the four above them
// are flags. 0x1103 is direction 0x0103 with flag 0x1000.
constexpr long kDirectionMask = 0x0FFF;
constexpr long kFlagMask = 0xF000;
constexpr long kDirectionNormal = 0x0001;
constexpr long kDirectionRight90 = 0x0101;
constexpr long kDirectionLeft90 = 0x0102;
constexpr long kDirectionRotate180 = 0x0103;
constexpr int kTakeUpFeeds = 10;
constexpr int kCutterFeeds = 6;

}  // namespace

// The percentage is judged before the printer's state, so a bad value answers OPOS_E_ILLEGAL even
// while the printer is offline.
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
    // Lives until the method returns and so spans the sleep below as well; released earlier, it
    // would let another writer send bytes during the cut.
    CCommandLockGuard lock(Context().CommandHook());
    if (!Send(bytes)) return MakeDeviceFailure(OPOS_E_FAILURE);
    // The printer takes no bytes while the blade moves.
    if (info.cutHoldMs > 0) platform::Sleep(info.cutHoldMs);
    return nullptr;
}

PrintResultsPtr CPaperHandling::ExecuteMarkFeed(long type) {
    Context().TraceValue(u"[Mark feed]->type=", type);
    // Here readiness comes first, so an unknown type on an offline printer answers OPOS_E_OFFLINE.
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
    // Only the direction decides what is normal, so 0x1001 is stored as 0. Other rotations are
    // stored with their flag bits.
    Properties().SetCurrentRotation((rotation & kDirectionMask) == kDirectionNormal ? 0 : rotation);
    return OPOS_SUCCESS;
}

long CPaperHandling::GetRotationDegrees(long rotation) {
    // Without a flag bit the value does not turn bitmaps: 0x0102 gives 0, while 0x1102 gives 90.
    // Degrees count counterclockwise, which is why right 90 becomes 270.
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
        // Left 90 ends here too, so no command is sent for it.
        default:
            return;
    }
    // With no bytes to send, the command lock is not taken at all.
    if (bytes.empty()) return;
    CCommandLockGuard lock(Context().CommandHook());
    Send(bytes);
}

// The kind only picks the trace text; the readiness test is the same for both.
PrintResultsPtr CPaperHandling::CheckCollection(int kind) {
    Context().TraceLine(kind == kOperationRotatePrint ? u"[Begin Rotate print]" : u"[Transaction print]");
    return Properties().IsPrinterNotReady() ? MakeResults(OPOS_E_OFFLINE) : nullptr;
}

}  // namespace svc
