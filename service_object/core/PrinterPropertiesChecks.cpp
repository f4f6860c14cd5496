// The printer properties' condition checks (stations, barcode and rotation values) and status reports.
#include "service_object/core/PrinterProperties.h"

#include "service_object/base/Opos.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/translation/BarcodeBuilder.h"

namespace svc {
namespace {

// Judges from the stored properties whether the printer can take a request, and keeps some of
// those properties current from two-byte status reports. OnStatus decodes a report, stores power,
// cover and paper changes and raises events; StationCheck later reads those stored values to pick
// an error code. StatusStopsPrinting decodes the same bits but touches no stored state. Station
// arguments are bit masks (journal 1, receipt 2, slip 4), and the checks here accept combinations
// up to 6.
bool IsBit(std::uint8_t value, int bit) {
    return (value & (1u << bit)) != 0;
}

}  // namespace

bool CPrinterProperties::IsBusy() const {
    return GetState() == OPOS_S_BUSY && GetAsyncMode() == 0;
}

// Power is tested first, then the cover, then paper in the order journal, receipt, slip; the first
// hit decides the code. With station 6 and both papers out, the receipt's code is returned.
long CPrinterProperties::StationCheck(long station) const {
    const long power = GetPowerState();
    if (power == PWR_S_OFF || power == PWR_S_OFFLINE || power == PWR_S_OFF_OFFLINE) {
        return OPOS_E_OFFLINE;
    }
    if (GetCoverOpen() != 0) {
        return OPOS_EPTR_COVER_OPEN;
    }
    // A mask outside 1 to 6 gives 0 here, not an error; IsValidStation is the check that rejects
    // it.
    if (station < 1 || station > 6) {
        return 0;
    }
    if ((station & PTR_S_JOURNAL) != 0 && GetNumber(PIDXPtr_JrnEmpty) != 0) {
        return OPOS_EPTR_JRN_EMPTY;
    }
    if ((station & PTR_S_RECEIPT) != 0 && GetRecEmpty() != 0) {
        return OPOS_EPTR_REC_EMPTY;
    }
    if ((station & PTR_S_SLIP) != 0 && GetNumber(PIDXPtr_SlpEmpty) != 0) {
        return OPOS_EPTR_SLP_EMPTY;
    }
    return 0;
}

// Asking for the receipt alone rules out the journal and slip codes.
bool CPrinterProperties::IsPrinterNotReady() const {
    const long code = StationCheck(PTR_S_RECEIPT);
    return code == OPOS_E_OFFLINE || code == OPOS_EPTR_COVER_OPEN || code == OPOS_EPTR_REC_EMPTY;
}

bool CPrinterProperties::IsValidStation(long station) const {
    if (station < 1 || station > 6) {
        return false;
    }
    // A station missing from the mask passes its term, so 6 needs both the receipt and the slip to
    // be present.
    return ((station & PTR_S_JOURNAL) == 0 || GetNumber(PIDXPtr_CapJrnPresent) != 0) &&
           ((station & PTR_S_RECEIPT) == 0 || GetNumber(PIDXPtr_CapRecPresent) != 0) &&
           ((station & PTR_S_SLIP) == 0 || GetNumber(PIDXPtr_CapSlpPresent) != 0);
}

// recCap and slpCap are property indexes, not capability values; each is read only when its
// station is in the mask. Station 6 therefore needs the capability on both stations.
bool CPrinterProperties::StationHas(long station, long recCap, long slpCap) const {
    if (!IsValidStation(station) || (station & PTR_S_JOURNAL) != 0) {
        return false;
    }
    return ((station & PTR_S_RECEIPT) == 0 || GetNumber(recCap) != 0) &&
           ((station & PTR_S_SLIP) == 0 || GetNumber(slpCap) != 0);
}

bool CPrinterProperties::IsBarcodeStation(long station) const {
    return StationHas(station, PIDXPtr_CapRecBarCode, PIDXPtr_CapSlpBarCode);
}

bool CPrinterProperties::IsBitmapStation(long station) const {
    return StationHas(station, PIDXPtr_CapRecBitmap, PIDXPtr_CapSlpBitmap);
}

bool CPrinterProperties::IsValidSymbology(long symbology) {
    return CBarcodeBuilder::IsSupportedSymbology(symbology);
}

bool CPrinterProperties::IsValidAlignment(long station, long alignment) const {
    // Must come before the test for 0 and below: OPOS defines these three constants as negative
    // numbers.
    if (alignment == PTR_BC_LEFT || alignment == PTR_BC_CENTER || alignment == PTR_BC_RIGHT) {
        return true;
    }
    if (alignment <= 0) {
        return false;
    }
    // Any other value is a distance and must stay below the line width: with a width of 576, 575
    // passes and 576 fails.
    if ((station & PTR_S_RECEIPT) != 0 && alignment >= GetRecLineWidth()) {
        return false;
    }
    if ((station & PTR_S_SLIP) != 0 && alignment >= GetNumber(PIDXPtr_SlpLineWidth)) {
        return false;
    }
    // A mask with neither receipt nor slip has skipped both width tests, so it is refused here.
    return (station & (PTR_S_RECEIPT | PTR_S_SLIP)) != 0;
}

bool CPrinterProperties::IsValidTextPosition(long position) {
    return position == PTR_BC_TEXT_NONE || position == PTR_BC_TEXT_ABOVE || position == PTR_BC_TEXT_BELOW;
}

bool CPrinterProperties::IsValidRotation(long rotation) const {
    const bool right90 = GetNumber(PIDXPtr_CapRecRight90) != 0;
    const bool left90 = GetNumber(PIDXPtr_CapRecLeft90) != 0;
    const bool rotate180 = GetNumber(PIDXPtr_CapRecRotate180) != 0;
    switch (rotation) {
        case PTR_RP_NORMAL:
        case PTR_RP_BITMAP | PTR_RP_NORMAL:
            return true;
        case PTR_RP_BITMAP | PTR_RP_RIGHT90:
            return right90;
        case PTR_RP_BITMAP | PTR_RP_LEFT90:
            return left90;
        case PTR_RP_BITMAP | PTR_RP_ROTATE180:
            return rotate180;
        // Without the bitmap flag the value also turns text, so the model must support that as
        // well as the receipt capability.
        case PTR_RP_RIGHT90:
            return GetModel().rotatesText && right90;
        case PTR_RP_ROTATE180:
            return GetModel().rotatesText && rotate180;
        default:
            return false;
    }
}

// Works on the report alone. For example, bytes 0x08 0x80 mean offline and give true, while 0x08
// 0x82 give false: bit 1 of the second byte cancels offline, bit 7 says the cover is closed, and
// no paper-out bit is set.
bool CPrinterProperties::StatusStopsPrinting(const std::uint8_t* status, int length) {
    if (status == nullptr || length < 2) {
        return false;
    }
    const std::uint8_t s0 = status[0];
    const std::uint8_t s1 = status[1];
    const bool offline = IsBit(s0, 3) && IsBit(s1, 7) && !IsBit(s1, 5) && !IsBit(s1, 1);
    const bool coverOpen = !IsBit(s1, 7);
    const bool paperOut = IsBit(s1, 2) || IsBit(s1, 5);
    return offline || coverOpen || paperOut;
}

// Returns false only for a null or too short report, which changes nothing. Events are raised on
// changes against the stored values, so repeating a report that changes nothing raises none. With
// a null sink the properties are still updated.
bool CPrinterProperties::OnStatus(const std::uint8_t* status, int length, IStatusEventSink* sink) {
    if (status == nullptr || length < 2) {
        return false;
    }
    const std::uint8_t s0 = status[0];
    const std::uint8_t s1 = status[1];
    auto raise = [sink](long value) {
        if (sink != nullptr) {
            sink->RaiseStatusUpdate(value, false);
        }
    };

    const bool offline = IsBit(s0, 3) && IsBit(s1, 7) && !IsBit(s1, 5) && !IsBit(s1, 1);
    const long power = offline ? PWR_S_OFFLINE : PWR_S_ONLINE;
    if (GetPowerState() != power) {
        // The new state is stored even when power notification is off; only the event depends on
        // it.
        SetPowerState(power);
        if (GetPowerNotify() == OPOS_PN_ENABLED) {
            raise(power);
        }
    }
    // While offline the cover and paper bits are not evaluated, so those properties keep their
    // last values.
    if (offline) {
        return true;
    }

    const bool coverOpen = !IsBit(s1, 7);
    if (coverOpen && GetCoverOpen() == 0) {
        StoreNumber(PIDXPtr_CoverOpen, 1);
        raise(PTR_SUE_COVER_OPEN);
        // Returning here leaves the paper properties untouched, so a paper change in the same
        // report is found when a later report still shows it.
        return true;
    }
    if (!coverOpen && GetCoverOpen() != 0) {
        StoreNumber(PIDXPtr_CoverOpen, 0);
        raise(PTR_SUE_COVER_OK);
    }

    // Collects the end of both paper conditions, so that empty and near end clearing in one report
    // raise a single paper-OK event. If the paper is no longer empty but newly near its end, the
    // near-empty event is raised instead.
    bool paperOkDue = false;
    const bool paperOut = IsBit(s1, 2) || IsBit(s1, 5);
    if (paperOut && GetRecEmpty() == 0) {
        StoreNumber(PIDXPtr_RecEmpty, 1);
        raise(PTR_SUE_REC_EMPTY);
        return true;
    }
    if (!paperOut && GetRecEmpty() != 0) {
        StoreNumber(PIDXPtr_RecEmpty, 0);
        paperOkDue = true;
    }

    const bool nearEnd = IsBit(s1, 1);
    if (nearEnd && GetRecNearEnd() == 0) {
        StoreNumber(PIDXPtr_RecNearEnd, 1);
        raise(PTR_SUE_REC_NEAREMPTY);
        return true;
    }
    if (!nearEnd && GetRecNearEnd() != 0) {
        StoreNumber(PIDXPtr_RecNearEnd, 0);
        paperOkDue = true;
    }
    if (paperOkDue) {
        raise(PTR_SUE_REC_PAPEROK);
    }
    return true;
}

}  // namespace svc
