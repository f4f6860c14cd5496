// The POSPrinter automation class.
#include "service_object/host/POSPrinterObject.h"

#include <new>

#include "service_object/base/Opos.h"

namespace host {

namespace {
// Index 0 has to match the printer's place in kClasses of Module.cpp.
const ClassInfo& Info() {
    return Classes()[0];
}
}  // namespace

// One table for all printer objects, built on the first call. The ids follow this order and differ
// from the drawer's: GetPropertyNumber is 1 here but 13 there, so an id is meaningful only
// together with its class.
const std::vector<DispatchRow<CPOSPrinter>>& CPOSPrinter::Rows() {
    using P = svc::CPOSPrinterBase;
    using H = CPOSPrinter;
    // Row picks the receiver from the class of the member pointer: &P rows run on the contained
    // printer through GetTarget(), &H rows on this automation object. The five &H rows are the
    // members answered below with OPOS_E_ILLEGAL, without calling an operation of that name on the
    // printer.
    static const std::vector<DispatchRow<H>> rows = {
        Row<H, &P::GetPropertyNumber>(u"GetPropertyNumber"),
        Row<H, &P::SetPropertyNumber>(u"SetPropertyNumber"),
        Row<H, &P::GetPropertyString>(u"GetPropertyString"),
        Row<H, &P::SetPropertyString>(u"SetPropertyString"),
        Row<H, &P::OpenService>(u"OpenService"),
        Row<H, &P::Close>(u"Close"),
        Row<H, &P::Claim>(u"Claim"),
        Row<H, &P::Release>(u"Release"),
        Row<H, &P::CheckHealth>(u"CheckHealth"),
        Row<H, &P::DirectIO>(u"DirectIO"),
        Row<H, &P::COFreezeEvents>(u"COFreezeEvents"),
        Row<H, &P::ClearOutput>(u"ClearOutput"),
        Row<H, &P::BeginInsertion>(u"BeginInsertion"),
        Row<H, &P::BeginRemoval>(u"BeginRemoval"),
        Row<H, &P::EndInsertion>(u"EndInsertion"),
        Row<H, &P::EndRemoval>(u"EndRemoval"),
        Row<H, &P::CutPaper>(u"CutPaper"),
        Row<H, &P::PrintBarCode>(u"PrintBarCode"),
        Row<H, &P::PrintBitmap>(u"PrintBitmap"),
        Row<H, &P::PrintImmediate>(u"PrintImmediate"),
        Row<H, &P::PrintNormal>(u"PrintNormal"),
        Row<H, &P::PrintTwoNormal>(u"PrintTwoNormal"),
        Row<H, &P::RotatePrint>(u"RotatePrint"),
        Row<H, &P::SetBitmap>(u"SetBitmap"),
        Row<H, &P::SetLogo>(u"SetLogo"),
        Row<H, &P::TransactionPrint>(u"TransactionPrint"),
        Row<H, &P::ValidateData>(u"ValidateData"),
        Row<H, &H::ChangePrintSide>(u"ChangePrintSide"),
        Row<H, &P::MarkFeed>(u"MarkFeed"),
        Row<H, &H::ResetStatistics>(u"ResetStatistics"),
        Row<H, &P::RetrieveStatistics>(u"RetrieveStatistics"),
        Row<H, &H::UpdateStatistics>(u"UpdateStatistics"),
        Row<H, &H::UpdateFirmware>(u"UpdateFirmware"),
        Row<H, &H::CompareFirmwareVersion>(u"CompareFirmwareVersion"),
        Row<H, &P::ClearPrintArea>(u"ClearPrintArea"),
        Row<H, &P::PageModePrint>(u"PageModePrint"),
        Row<H, &P::PrintMemoryBitmap>(u"PrintMemoryBitmap"),
    };
    return rows;
}

// Only memory exhaustion is turned into nullptr; any other exception from the constructor passes
// on to the caller.
platform::IDispatch* CPOSPrinter::Create() {
    try {
        return new CPOSPrinter();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The table is bound in the constructor body, after the members are built, because each entry
// refers to this object and calls into them.
CPOSPrinter::CPOSPrinter() : platform::DispatchObject({Info().dispatchIid}) {
    SetDispatchTable(BindRows(Rows(), *this));
}

platform::HRESULT CPOSPrinter::GetTypeInfoCount(platform::UINT* count) {
    if (!count) return platform::E_POINTER;
    *count = 1;
    return platform::S_OK;
}

platform::HRESULT CPOSPrinter::GetTypeInfo(platform::UINT index, platform::LCID, platform::ITypeInfo** info) {
    return LoadTypeInfo(Info().typeLibId, index, info);
}

// The refusal is recorded on the printer itself, and what SetResult returns becomes the result of
// the dispatch call.
long CPOSPrinter::Illegal() {
    return m_printer.SetResult(svc::OPOS_E_ILLEGAL, 0);
}

// The value is ignored, but the parameter must stay: Row derives the declared argument types from
// the signature, here one VT_I4.
long CPOSPrinter::ChangePrintSide(long) {
    return Illegal();
}
long CPOSPrinter::ResetStatistics(const std::u16string&) {
    return Illegal();
}
long CPOSPrinter::UpdateStatistics(const std::u16string&) {
    return Illegal();
}
long CPOSPrinter::UpdateFirmware(const std::u16string&) {
    return Illegal();
}
// The long is never assigned, so the caller's variable keeps its value: a 7 is copied into the
// slot, found equal in WriteBack and not written.
long CPOSPrinter::CompareFirmwareVersion(const std::u16string&, long*) {
    return Illegal();
}

}  // namespace host
