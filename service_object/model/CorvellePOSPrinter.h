// The printer model: the concrete POSPrinter that talks to the printer through the printer link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "service_object/core/LinkStatusReceiver.h"
#include "service_object/core/POSPrinterBase.h"
#include "service_object/core/PrinterLinkCommandHook.h"
#include "service_object/link/VX6100DLL.h"
#include "service_object/model/BarcodeOutput.h"
#include "service_object/model/BitmapOutput.h"
#include "service_object/model/ModelContext.h"
#include "service_object/model/PaperHandling.h"
#include "service_object/model/PrinterHealth.h"
#include "service_object/model/TextOutput.h"
#include "service_object/translation/PrinterCommandSet.h"

namespace svc {

/// The printer model class for both printers (the entry's Model selects the row of the Model table that
/// every difference reads). It opens the printer link at Claim, receives the printer's status through it and
/// sends every request's bytes over it. It coordinates one collaborator per concern, each in its own file:
/// text output (CTextOutput), paper handling (CPaperHandling), status and health (CPrinterHealth), barcodes
/// (CBarcodeOutput) and bitmaps (CBitmapOutput); a collaborator takes the printer as its IModelContext.
///
/// Threads: the life cycle runs on the Control Object's thread; output runs there or on the output worker;
/// status reports arrive on the link's status thread (into the properties).
class CCorvellePOSPrinter : public CPOSPrinterBase, public IModelContext {
public:
    /// How long Claim waits for the first status report (milliseconds).
    static constexpr platform::DWORD kFirstStatusWaitMs = 5000;
    /// Pause between two attempts to open the port while Claim's Timeout allows more (milliseconds).
    static constexpr platform::DWORD kOpenRetryMs = 10;

    /// A printer on the process's printer link.
    CCorvellePOSPrinter();
    /// A printer on the given link (tests use a link of their own).
    explicit CCorvellePOSPrinter(CVX6100DLL& link);
    /// Stops status reports to the properties and gives up a link use still held, then the base destruction.
    ~CCorvellePOSPrinter() override;
    CCorvellePOSPrinter(const CCorvellePOSPrinter&) = delete;
    CCorvellePOSPrinter& operator=(const CCorvellePOSPrinter&) = delete;

    /// DirectIO commands: send a text, read bytes from the printer, send up to four bytes.
    static constexpr long kDirectIOSendText = 0;
    static constexpr long kDirectIORead = 1;
    static constexpr long kDirectIOSendBytes = 2;

    // ---- Base operations the model overrides
    // ---------------------------------------------------------------
    /// Sends the preparation sequence: a status request, the reset (when the cover is closed and paper is
    /// in), letter quality, paper width, the mode command and the line characters. With onlyIfNeeded it
    /// does nothing once the process's printer is prepared. Does nothing while this object holds no link.
    void PreparePrinter(bool onlyIfNeeded) override;
    /// Appends NormalAttributes for the current properties; answers the count.
    long BuildInitSequence(std::vector<std::uint8_t>& buffer) override;
    /// Command bytes, immediately; on the KT5500 a drawer kick of the other command language (1B 70) is
    /// sent as 1B 76 C0.
    PrintResultsPtr ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes, long length,
                                             const CPrinterState& state) override;
    /// A text, immediately (without the request's line settings).
    PrintResultsPtr ExecutePrintImmediate(long station, const std::u16string& text,
                                          const CPrinterState& state) override;
    /// The command bytes of a parsed print data entry (as ExecutePrintImmediateRaw).
    PrintResultsPtr ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                             const std::uint8_t* bytes, long length,
                                             CPrintProgress& progress) override;
    /// A text with the request's line settings. 108 without a byte sent when the receipt cannot print; 111
    /// when the text cannot be converted (nothing sent) or the write failed (marked as a device failure, so
    /// that the output worker keeps the request).
    PrintResultsPtr ExecutePrintNormal(long station, const CPrinterState& state, const std::u16string& text,
                                       CPrintProgress& progress) override;
    /// Escape sequence validation: 0, 108 or 111 (ResultCode is left to the caller).
    long ValidateDataImpl(long station, const std::u16string& data) override;
    /// DirectIO commands 0 (send the string converted), 1 (read pData bytes into the string, one character
    /// per byte value), 2 (send pData's bytes, low byte first, up to the first zero byte); others 106.
    PrintResultsPtr ExecuteDirectIO(long command, long* pData, std::u16string* pString) override;

    // ---- Paper handling (CPaperHandling) ------------------------------------------------------------------
    PrintResultsPtr ExecuteCutPaper(long percentage) override;
    PrintResultsPtr ExecuteMarkFeed(long type) override;
    /// Nothing is sent; answers 0 and leaves ResultCode as it is.
    long ClearDeviceOutput() override;
    long SetRotation(long rotation) override;
    PrintResultsPtr CheckCollection(int kind) override { return m_paper.CheckCollection(kind); }
    void SendRotation(long rotation, bool on) override { m_paper.SendRotation(rotation, on); }
    /// A transfer on the printer link (it holds the command lock until it ends).
    std::unique_ptr<IOutputTransfer> BeginTransfer() override { return BeginLinkTransfer(m_link); }
    static long GetRotationDegrees(long rotation) { return CPaperHandling::GetRotationDegrees(rotation); }

    // ---- Barcodes and bitmaps (CBarcodeOutput, CBitmapOutput)
    // ------------------------------------------------
    PrintResultsPtr ExecutePrintBarCode(long station, const std::u16string& data, long symbology, long height,
                                        long width, long alignment, long textPosition,
                                        const CPrinterState& state) override;
    PrintResultsPtr ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                       long alignment, const CPrinterState& state,
                                       CPrintProgress& progress) override;
    /// The bitmap collaborator (its scale and raster settings, for tests that compare what was printed).
    CBitmapOutput& BitmapOutput() { return m_bitmap; }

    // ---- The model's own operations (the text collaborator's) ---------------------------------------------
    bool ApplyStationSize() { return m_text.ApplyStationSize(); }
    bool CancelDoubleHigh() { return m_text.CancelDoubleHigh(); }
    void UpdateStationState(const CPrinterState& state) { m_text.UpdateStationState(state); }
    void RestoreNormalAttributes() { m_text.RestoreNormalAttributes(); }
    bool ApplyRequestState(const CPrinterState& state) { return m_text.ApplyRequestState(state); }

    // ---- IModelContext
    // -------------------------------------------------------------------------------------
    CPrinterProperties& Properties() override { return GetProperties(); }
    CVX6100DLL& Link() override { return m_link; }
    CPropertyCommandHook& CommandHook() override { return m_commandHook; }
    IStatusEventSink& EventSink() override { return GetEventInterface(); }
    /// Trace hook of every executed operation; discards the text.
    void TraceLine(const std::u16string& text) override;
    void TraceValue(const std::u16string& text, long number) override;
    /// The upper-cased name contains ".BMP".
    virtual bool IsBmpFileName(const std::u16string& name);

    /// True after a successful preparation (one flag for the whole process: every printer instance shares
    /// the printer link).
    static bool IsPrepared();

    // ---- Status, health checks and statistics (CPrinterHealth) ---------------------------------------------
    static int StatusCode(const std::uint8_t* status) { return CPrinterHealth::StatusCode(status); }
    static std::u16string StatusCodeText(int code) { return CPrinterHealth::StatusCodeText(code); }
    int GetStatusCode() { return m_health.GetStatusCode(); }
    long CheckHealthInternal() override { return m_health.CheckHealthInternal(); }
    long CheckHealthExternal() override { return m_health.CheckHealthExternal(); }
    long CheckHealthInteractive() override { return m_health.CheckHealthInteractive(); }
    long RetrieveStatistics(std::u16string& statistics) override { return m_health.RetrieveStatistics(statistics); }

    /// The printer link this printer talks through.
    CVX6100DLL& GetLink() { return m_link; }
    /// True from a Claim that opened the link until Release.
    bool HoldsLink() const { return m_linkOpened; }

protected:
    /// Claim's port and status steps: opens the link for the entry's port with the Timeout rules,
    /// registers the properties as a status receiver (events go to the event interface), starts polling,
    /// PreparePrinter(false), and waits up to kFirstStatusWaitMs for the first status report. When the port
    /// does not open, the claim is given up as a whole (Claimed false, claim lock released) and the answer
    /// is OPOS_E_FAILURE.
    long ClaimDevice(long timeout) override;
    /// Unregisters the properties and gives up the link when Claim had opened it.
    void ReleaseDevice() override;
    /// The link's command lock and byte sending.
    CPropertyCommandHook& GetCommandHook() override;

private:
    /// One attempt to open the link with the device entry's port settings.
    bool OpenEntryLink();
    /// A command set for the Model and the current CharacterSet.
    CPrinterCommandSet CommandSet();
    /// Writes bytes through the link; true when all were written.
    bool Send(const std::vector<std::uint8_t>& bytes);

    CVX6100DLL& m_link;
    CPrinterLinkCommandHook m_commandHook;
    bool m_linkOpened = false;  // Control Object's thread only
    /// The properties as the link's status receiver (events go to the event interface).
    CLinkStatusReceiver m_statusReceiver{GetProperties(), &GetEventInterface()};
    CTextOutput m_text{*this};
    CPaperHandling m_paper{*this};
    CPrinterHealth m_health{*this};
    CBarcodeOutput m_barcode{*this};
    CBitmapOutput m_bitmap{*this, m_text};
};

}  // namespace svc
