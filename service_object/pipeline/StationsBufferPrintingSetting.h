// The per-station transaction and rotation buffers of the printer and the routing rules of Submit.
#pragma once

#include <memory>

#include "service_object/base/Object.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/StationBufferPrinting.h"

namespace svc {

/// One buffer pair for each of the journal (1), receipt (2) and slip (4). Every operation that takes a
/// station does nothing and answers false, none or the default for any other code (0, two-station codes).
///
/// Not locked by itself: the printer service object holds its buffer lock around every use (the Control
/// Object's thread and, for ClearOutput after an error, the output worker).
class CStationsBufferPrintingSetting : public CObject {
public:
    /// The buffers of station 1, 2 or 4; nullptr for another code.
    CStationBufferPrinting* StationBuffers(long station);
    const CStationBufferPrinting* StationBuffers(long station) const;

    bool HasTransaction(long station) const;
    bool HasRotation(long station) const;
    /// Opens an empty transaction buffer (an open one is kept); false for a station without buffers.
    bool OpenTransaction(long station);
    /// Opens an empty rotation buffer with the rotation, replacing the stored one; false for a station
    /// without buffers.
    bool OpenRotation(long station, long rotation);
    /// Hands the buffer over to the caller; the station then has none.
    std::unique_ptr<CPrintOperationCollection> DetachTransaction(long station);
    std::unique_ptr<CRotatePrintCollection> DetachRotation(long station);
    /// The open rotation, or PTR_RP_NORMAL when none is open.
    long RotationValue(long station) const;
    /// An open rotation of exactly 0x0103, 0x1103 or 0x2103.
    bool IsUpsideDown(long station) const;
    /// An open rotation with any of the bits 0x0103.
    bool IsRotationCollecting(long station) const;
    /// Whether the open rotation (not exactly PTR_RP_NORMAL) collects requests of kind: PrintNormal and
    /// batches always, barcodes with PTR_RP_BARCODE, bitmaps with PTR_RP_BITMAP.
    bool RotationAccepts(long station, int kind) const;
    /// Deletes the collected requests of every station; open buffers stay open.
    void ClearAllBuffers();

private:
    CStationBufferPrinting m_journal;
    CStationBufferPrinting m_receipt;
    CStationBufferPrinting m_slip;
};

}  // namespace svc
