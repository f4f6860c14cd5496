// Print data made almost only of escape sequences: PrintNormal stays within memory linear in the data (a
// request per raw piece of command bytes, not per sequence). ValidateData's part is in the translation tests.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "control/ControlObject.h"
#include "service_object/base/Opos.h"
#include "service_object/core/POSPrinterBase.h"
#include "tests/support/MemoryBound.h"

namespace svc {
namespace {

/// A printer that counts the command bytes it is asked to print and prints nothing.
class CCountingPrinter : public CPOSPrinterBase {
public:
    ~CCountingPrinter() override { StopOutputWorker(kThreadStopMs); }

    PrintResultsPtr ExecutePrintNormalParsed(long, const CPrinterState&, const std::uint8_t*, long length,
                                             CPrintProgress&) override {
        m_rawBytes += static_cast<std::size_t>(length);
        ++m_rawRequests;
        m_lastWasText = false;
        return nullptr;
    }
    PrintResultsPtr ExecutePrintNormal(long, const CPrinterState&, const std::u16string& text,
                                       CPrintProgress&) override {
        // Texts of the alternating data come in turn: "x", "y", "x", ..., never two without a command between.
        if (text != (m_textRequests % 2 == 0 ? u"x" : u"y") || m_lastWasText) ++m_outOfTurn;
        m_lastWasText = true;
        ++m_textRequests;
        return nullptr;
    }

    std::atomic<std::size_t> m_rawBytes{0};
    std::atomic<std::size_t> m_rawRequests{0};
    std::atomic<std::size_t> m_textRequests{0};
    std::atomic<std::size_t> m_outOfTurn{0};
    std::atomic<bool> m_lastWasText{false};
};

class EscapeHeavyOutputTest : public testing::CoreTest {};

/// Opens, claims and enables the printer "Printer" and prints data on its receipt station; false when any
/// step fails.
bool PrintOnEnabledPrinter(CCountingPrinter& printer, control::CControlObject* control,
                           const std::u16string& data) {
    if (printer.OpenService(u"POSPrinter", u"Printer", control) != OPOS_SUCCESS) return false;
    if (printer.Claim(0) != OPOS_SUCCESS) return false;
    printer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    return printer.PrintNormal(PTR_S_RECEIPT, data) == OPOS_SUCCESS;
}

TEST_F(EscapeHeavyOutputTest, TenMegabytesOfBoldOnAndOffPrintWithinMemoryBound) {
    WritePrinterEntry(u"Printer");
    std::u16string data;
    const std::u16string pair = u"\x1B|bC\x1B|!bC";
    while (data.size() * sizeof(char16_t) < (10u << 20)) data += pair;
    const std::size_t pairs = data.size() / pair.size();

    EXPECT_TRUE(svc::testing::RunWithinMemory(std::size_t{96} << 20, [&] {
        auto control = control::CControlObject::Create();
        CCountingPrinter printer;
        if (!PrintOnEnabledPrinter(printer, control.Get(), data)) return false;
        // At least four bytes a pair (bold on and off), in requests of up to 256 bytes each.
        const std::size_t bytes = printer.m_rawBytes;
        return printer.m_textRequests == 0 && bytes >= pairs * 4 && printer.m_rawRequests <= bytes / 256 + 8;
    }));
}

// Text and commands taking turns: each text piece still prints as a request of its own, but the pieces wait
// compactly (with one snapshot for the call), not as a request with its own snapshot each.
TEST_F(EscapeHeavyOutputTest, TenMegabytesOfTextBetweenCommandsPrintWithinMemoryBound) {
    WritePrinterEntry(u"Printer");
    std::u16string data;
    const std::u16string unit = u"x\x1B|bCy\x1B|!bC";
    while (data.size() * sizeof(char16_t) < (10u << 20)) data += unit;
    const std::size_t units = data.size() / unit.size();

    EXPECT_TRUE(svc::testing::RunWithinMemory(std::size_t{128} << 20, [&] {
        auto control = control::CControlObject::Create();
        CCountingPrinter printer;
        if (!PrintOnEnabledPrinter(printer, control.Get(), data)) return false;
        // Still a request for each text and each command of every unit, in the order of the data.
        return printer.m_textRequests == 2 * units && printer.m_rawRequests == 2 * units &&
               printer.m_outOfTurn == 0;
    }));
}

}  // namespace
}  // namespace svc
