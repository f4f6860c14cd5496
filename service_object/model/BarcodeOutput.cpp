// The printer model's barcode collaborator.
#include "service_object/model/BarcodeOutput.h"

#include "service_object/base/Opos.h"
#include "service_object/translation/BarcodeBuilder.h"

namespace svc {

// Builds all command bytes of a barcode first and takes the command lock only to send them, so a
// printer that is not ready or a build error ends the request with nothing sent.
PrintResultsPtr CBarcodeOutput::ExecutePrintBarCode(long station, const std::u16string& data, long symbology,
                                                    long height, long width, long alignment,
                                                    long textPosition, const CPrinterState& state) {
    (void)station;
    Context().TraceLine(u"[Print Barcode]");
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);
    BarcodeWrites writes;
    const long heightDots = CPrinterProperties::ToDots(height, state.m_mapMode);
    const long code = CBarcodeBuilder::Build(CommandSet(), symbology, data, heightDots, alignment, textPosition,
                                             writes, CPrinterProperties::ToDots(width, state.m_mapMode));
    if (code != OPOS_SUCCESS) return MakeResults(code);

    CCommandLockGuard lock(Context().CommandHook());
    // The settings must precede the symbol. A failed one ends the request before the alignment is
    // changed, so nothing needs resetting; an empty one is skipped.
    for (const BarcodeWrites::Bytes* setting : {&writes.height, &writes.moduleWidth, &writes.textPosition}) {
        if (!setting->empty() && !Send(*setting)) return MakeDeviceFailure(OPOS_E_FAILURE);
    }
    if (!writes.alignment.empty()) Send(writes.alignment);  // its outcome is not checked
    const bool printed = writes.symbol.empty() || Send(writes.symbol);
    // Sent even when the symbol failed, so that later output does not inherit the alignment. The
    // result was fixed before, so this write cannot change it.
    if (!writes.alignmentReset.empty()) Send(writes.alignmentReset);
    return printed ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

}  // namespace svc
