// The per-station transaction and rotation buffers of the printer and the routing rules of Submit.
#include "service_object/pipeline/StationsBufferPrintingSetting.h"

#include "service_object/base/Opos.h"

namespace svc {

// Keeps one buffer pair per station and answers the questions that decide whether a request is
// collected or printed. A buffer's existence is its open state, so opening creates the object and
// detaching moves it out, which closes it. This lookup is where station codes are resolved; the
// station methods below build on it and treat its nullptr as "no such station".
CStationBufferPrinting* CStationsBufferPrintingSetting::StationBuffers(long station) {
    switch (station) {
        case PTR_S_JOURNAL:
            return &m_journal;
        case PTR_S_RECEIPT:
            return &m_receipt;
        case PTR_S_SLIP:
            return &m_slip;
        default:
            return nullptr;
    }
}

const CStationBufferPrinting* CStationsBufferPrintingSetting::StationBuffers(long station) const {
    // Shares the single switch with the non-const overload; the cast is sound because the lookup
    // itself changes nothing.
    return const_cast<CStationsBufferPrintingSetting*>(this)->StationBuffers(station);
}

bool CStationsBufferPrintingSetting::HasTransaction(long station) const {
    const CStationBufferPrinting* buffers = StationBuffers(station);
    return buffers != nullptr && buffers->m_transaction != nullptr;
}

bool CStationsBufferPrintingSetting::HasRotation(long station) const {
    const CStationBufferPrinting* buffers = StationBuffers(station);
    return buffers != nullptr && buffers->m_rotation != nullptr;
}

bool CStationsBufferPrintingSetting::OpenTransaction(long station) {
    CStationBufferPrinting* buffers = StationBuffers(station);
    if (buffers == nullptr) return false;
    // A repeated open must not replace the buffer, or the requests already collected in it would
    // be lost.
    if (!buffers->m_transaction) buffers->m_transaction = std::make_unique<CPrintOperationCollection>();
    return true;
}

bool CStationsBufferPrintingSetting::OpenRotation(long station, long rotation) {
    CStationBufferPrinting* buffers = StationBuffers(station);
    if (buffers == nullptr) return false;
    // Unlike OpenTransaction this discards an existing buffer with its contents, so a caller that
    // still wants them printed has to detach first.
    buffers->m_rotation = std::make_unique<CRotatePrintCollection>(rotation);
    return true;
}

std::unique_ptr<CPrintOperationCollection> CStationsBufferPrintingSetting::DetachTransaction(long station) {
    CStationBufferPrinting* buffers = StationBuffers(station);
    // Moving leaves the member null, so HasTransaction turns false at once and a second detach
    // yields nullptr.
    return buffers != nullptr ? std::move(buffers->m_transaction) : nullptr;
}

std::unique_ptr<CRotatePrintCollection> CStationsBufferPrintingSetting::DetachRotation(long station) {
    CStationBufferPrinting* buffers = StationBuffers(station);
    return buffers != nullptr ? std::move(buffers->m_rotation) : nullptr;
}

long CStationsBufferPrintingSetting::RotationValue(long station) const {
    const CStationBufferPrinting* buffers = StationBuffers(station);
    if (buffers == nullptr || !buffers->m_rotation) return PTR_RP_NORMAL;
    return buffers->m_rotation->GetRotation();
}

bool CStationsBufferPrintingSetting::IsUpsideDown(long station) const {
    // The open check comes first because RotationValue answers PTR_RP_NORMAL both for no buffer
    // and for an open one holding that value.
    if (!HasRotation(station)) return false;
    const long rotation = RotationValue(station);
    return rotation == 0x0103 || rotation == 0x1103 || rotation == 0x2103;
}

bool CStationsBufferPrintingSetting::IsRotationCollecting(long station) const {
    // Any shared bit is enough: 0x1102 & 0x0103 gives 0x0102 and counts, while 0x2000 alone gives
    // 0 and does not.
    return HasRotation(station) && (RotationValue(station) & 0x0103) != 0;
}

bool CStationsBufferPrintingSetting::RotationAccepts(long station, int kind) const {
    if (!HasRotation(station)) return false;
    const long rotation = RotationValue(station);
    if (rotation == PTR_RP_NORMAL) return false;
    if (kind == kOperationPrintNormal || kind == kOperationBatchPrint) return true;
    // The top hex digit holds the barcode or bitmap flag apart from the direction: 0x1103 leaves
    // 0x1000.
    const long flags = rotation & 0xF000;
    return (flags == PTR_RP_BARCODE && kind == kOperationPrintBarCode) ||
           (flags == PTR_RP_BITMAP && kind == kOperationPrintBitmap);
}

void CStationsBufferPrintingSetting::ClearAllBuffers() {
    for (CStationBufferPrinting* buffers : {&m_journal, &m_receipt, &m_slip}) {
        // Emptied rather than reset, so the station still counts as open and the rotation value
        // survives for output collected next.
        if (buffers->m_rotation) buffers->m_rotation->DeleteAll();
        if (buffers->m_transaction) buffers->m_transaction->DeleteAll();
    }
}

}  // namespace svc
