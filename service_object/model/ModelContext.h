// What the printer model's collaborators (text, paper handling, barcodes, bitmaps) need of the printer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service_object/core/PrinterProperties.h"
#include "service_object/core/PropertyCommandHook.h"
#include "service_object/events/StatusEventSink.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/pipeline/OutputTransfer.h"
#include "service_object/pipeline/PrintProgress.h"
#include "service_object/pipeline/PrinterState.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/PrinterModelTable.h"

namespace svc {

/// The printer as its collaborators see it: the properties, the printer link with its command lock, the
/// event sink and the trace hook. Implemented by CCorvellePOSPrinter, which owns every collaborator, so the
/// context outlives them.
class IModelContext {
public:
    virtual ~IModelContext() = default;

    virtual CPrinterProperties& Properties() = 0;
    virtual CVX6100DLL& Link() = 0;
    /// The link's command lock and byte sending (CCommandLockGuard takes it).
    virtual CPropertyCommandHook& CommandHook() = 0;
    virtual IStatusEventSink& EventSink() = 0;
    /// Trace hook of every executed operation.
    virtual void TraceLine(const std::u16string& text) = 0;
    virtual void TraceValue(const std::u16string& text, long number) = 0;
};

/// Base of the model's collaborators: the context and the byte helpers they all use.
class CModelCollaborator {
public:
    explicit CModelCollaborator(IModelContext& context) : m_context(context) {}
    virtual ~CModelCollaborator() = default;
    CModelCollaborator(const CModelCollaborator&) = delete;
    CModelCollaborator& operator=(const CModelCollaborator&) = delete;

protected:
    IModelContext& Context() { return m_context; }
    CPrinterProperties& Properties() { return m_context.Properties(); }
    /// The table row of the entry's Model.
    const CPrinterModelInfo& Info() { return Properties().GetModel(); }
    /// A command set for the Model and a code page (the current CharacterSet without one).
    CPrinterCommandSet CommandSet(long characterSet);
    CPrinterCommandSet CommandSet();
    /// Writes bytes through the link; true when all were written. Callers hold the command lock where the
    /// Parts ask for it.
    bool Send(const std::vector<std::uint8_t>& bytes);
    /// Writes the printable bytes of a request that have not reached the printer yet (from where its
    /// progress resumes) and records in its progress how far they got; true when all are out.
    bool SendPrintable(CPrintProgress& progress, const std::uint8_t* bytes, long length);

private:
    IModelContext& m_context;
};

/// A transfer on the printer link for the pipeline: holds the command lock until it ends, and every byte
/// sent meanwhile goes into it.
std::unique_ptr<IOutputTransfer> BeginLinkTransfer(CVX6100DLL& link);

}  // namespace svc
