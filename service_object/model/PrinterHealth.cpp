// The printer model's status code, its three health checks and its statistics document.
#include <cstdint>
#include <string>

#include "service_object/base/Opos.h"
#include "service_object/core/StatisticsDocument.h"
#include "service_object/model/PrinterHealth.h"

namespace svc {
namespace {

// Turns the printer's five status bytes into one numeric code and a text, and answers the health
// checks and the statistics request. The internal check goes from the link's status bytes through
// StatusCode and StatusCodeText to the check health text held in the properties, while the other
// two checks store fixed texts. Statistics poll the link for a reply of their own. Results are
// reported through the properties, and no state is kept here.
bool Bit(std::uint8_t byte, int bit) {
    return (byte & (1u << bit)) != 0;
}

}  // namespace

// The first matching test wins, so a reply with several conditions gives one code. With s[1] =
// 0xA0 (bits 7 and 5) and s[2] = 0x08, the answer is 32 and the cut error 65 is not reached.
int CPrinterHealth::StatusCode(const std::uint8_t* s) {
    // Must precede the bit tests: an all-zero buffer has bit 7 of s[1] clear and would otherwise
    // come out as 9.
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0 && s[4] == 0) {
        return 0;  // no reply yet
    }
    if (Bit(s[0], 2)) {
        return 0;
    }
    if (!Bit(s[1], 7)) {
        return 9;
    }
    if (Bit(s[1], 1)) {
        return 5;
    }
    if (Bit(s[1], 5)) {
        return 32;
    }
    if (Bit(s[2], 3)) {
        return 65;
    }
    if (Bit(s[3], 2)) {
        return 66;
    }
    if (Bit(s[3], 3)) {
        return 63;
    }
    // Bit 2 of s[1] also means code 5, but it is tested last, so each error above outranks it.
    return Bit(s[1], 2) ? 5 : 24;
}

std::u16string CPrinterHealth::StatusCodeText(int code) {
    switch (code) {
        case 0:
            return u"OFF-LINE";
        case 9:
            return u"Head-up";
        case 5:
            return u"Low paper and ON-LINE";
        case 32:
            return u"No papper";
        case 65:
            return u"Cut error";
        case 66:
            return u"High head temperature";
        case 63:
            return u"Paper eject error";
        case 64:
            return u"Printer buffer full";  // no status bit gives it
        case 24:
            return u"ON-LINE";
        default:
            return {};
    }
}

int CPrinterHealth::GetStatusCode() {
    // Zeroed first, so a buffer the link does not fill yields code 0.
    std::uint8_t status[kStatusLength] = {};
    Context().Link().GetStatusBytes(status);
    return StatusCode(status);
}

long CPrinterHealth::CheckHealthInternal() {
    const long state = Properties().StateCheck();
    // On this early return the check health text keeps its previous value.
    if (state != 0) {
        return state;
    }
    Properties().SetCheckHealthText(u"Internal Health Check: " + StatusCodeText(GetStatusCode()));
    return Properties().SetResult(OPOS_SUCCESS);
}

long CPrinterHealth::CheckHealthExternal() {
    Properties().SetCheckHealthText(
        u"External Health Check: To run a self-test, turn off the printer, press and hold the Paper Feed "
        u"button and switch the printer on.");
    return Properties().SetResult(OPOS_SUCCESS);
}

long CPrinterHealth::CheckHealthInteractive() {
    Properties().SetCheckHealthText(u"Interactive Health Check: check health level not supported.");
    return Properties().SetResult(OPOS_E_ILLEGAL);
}

long CPrinterHealth::RetrieveStatistics(std::u16string& statistics) {
    const long state = Properties().StateCheck();
    if (state != 0) {
        return Properties().SetResult(state);
    }
    // A failed request leaves the zeros: firmware revision "0.0".
    std::uint8_t status[kStatusLength] = {};
    Context().Link().PollStatus(status);
    statistics = BuildStatisticsDocument(
        {u"POSPrinter", u"VX6100TH", status[0], Properties().GetEntryValues().portName});
    return Properties().SetResult(OPOS_SUCCESS);
}

}  // namespace svc
