// Fuzz target: what the printer link hands its receivers from the printer's status replies. Input: one byte
// of settings (model, PowerNotify, PinOpen, enabled), then the replies: five bytes each, the last one possibly
// short. Each reply goes to the printer's properties and to the drawer's, as the status thread delivers it.
// Checks, besides memory safety: the states stay in their ranges and events only report real changes of the
// drawer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "service_object/base/Opos.h"
#include "service_object/core/PrinterProperties.h"
#include "service_object/drawer/CashDrawerProperties.h"
#include "service_object/events/StatusEventSink.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "status_reply: %s\n", what);
        std::abort();
    }
}

class CCountingSink : public svc::IStatusEventSink {
public:
    void RaiseStatusUpdate(long status, bool) override { m_updates.push_back(status); }
    void RaiseError(long, long*, bool) override {}
    void RaiseOutputComplete(long, bool) override {}
    void SetFrozen(bool) override {}
    void ClearEvents() override {}
    std::vector<long> m_updates;
};

bool IsPowerState(long state) {
    return state == svc::PWR_S_UNKNOWN || state == svc::PWR_S_ONLINE || state == svc::PWR_S_OFF ||
           state == svc::PWR_S_OFFLINE || state == svc::PWR_S_OFF_OFFLINE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    svc::CPrinterProperties printer;
    svc::PrinterEntryValues entry;
    entry.model = flags & 0x01;
    entry.paperSetting = 5;
    printer.SetEntryValues(entry);
    printer.Reset();
    printer.SetOpened(true);
    printer.SetClaimed(true);
    printer.SetDeviceEnabled((flags & 0x02) != 0);
    printer.SetPowerNotify((flags & 0x04) ? svc::OPOS_PN_ENABLED : svc::OPOS_PN_DISABLED);

    svc::CCashDrawerProperties drawer;
    svc::CCashDrawerProperties::EntryValues drawerEntry;
    drawerEntry.pinOpen = (flags >> 3) & 0x01;
    drawer.SetEntryValues(drawerEntry);
    drawer.Reset();
    drawer.SetOpened(true);
    drawer.SetDeviceEnabled((flags & 0x10) != 0);

    CCountingSink printerSink;
    CCountingSink drawerSink;
    for (std::size_t at = 1; at < size; at += 5) {
        const int length = static_cast<int>(std::min<std::size_t>(5, size - at));
        const long openedBefore = drawer.GetDrawerOpened();
        const std::size_t eventsBefore = drawerSink.m_updates.size();
        printer.OnStatus(data + at, length, &printerSink);
        drawer.OnStatus(data + at, length, &drawerSink);
        Check(IsPowerState(printer.GetPowerState()), "the printer's PowerState left its values");
        Check(printer.GetCoverOpen() == 0 || printer.GetCoverOpen() == 1, "CoverOpen is not 0 or 1");
        Check(printer.GetRecEmpty() == 0 || printer.GetRecEmpty() == 1, "RecEmpty is not 0 or 1");
        Check(drawer.GetDrawerOpened() == 0 || drawer.GetDrawerOpened() == 1, "DrawerOpened is not 0 or 1");
        const bool changed = drawer.GetDrawerOpened() != openedBefore;
        Check(drawerSink.m_updates.size() == eventsBefore + (changed ? 1 : 0),
              "the drawer raised an event without a change, or none for a change");
    }
    return 0;
}
