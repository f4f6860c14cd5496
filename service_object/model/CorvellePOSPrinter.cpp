// The printer model: life cycle, Claim and Release on the printer link, the printer preparation, DirectIO,
// validation, and the forwarding of output to the text and paper handling collaborators.
#include "service_object/model/CorvellePOSPrinter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "service_object/base/Opos.h"
#include "service_object/translation/BarcodeBuilder.h"
#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/UnicodeConverter.h"
#include "service_object/translation/ValidationSettings.h"

namespace svc {
namespace {

/// Set after a successful preparation, for the whole process: every printer instance shares the one link.
/// Cleared just before the command lock is taken, otherwise written under it.
std::atomic<bool> g_prepared{false};

constexpr char16_t kConversionFailure[] = u"Can't convert to given code page string!";
/// The longest DirectIO read (command 1) accepted.
constexpr long kMaxDirectIORead = 65536;
/// Bounds of a DirectIO read, which holds the command lock (so no status poll runs meanwhile): the first byte
/// must come within kDirectIOFirstByteMs, each later one within kDirectIOGapMs of the one before, and the
/// whole read ends kDirectIOFirstByteMs after twice the line time of the count at the port's baud rate. A
/// printer that sends nothing ends the read after a second, whatever the count.
constexpr long long kDirectIOFirstByteMs = 1000;
constexpr long long kDirectIOGapMs = 300;

/// Milliseconds the line needs for count bytes at the baud rate (10 bits a byte; 9600 without a rate).
long long LineMs(long long count, long baudRate) {
    return count * 10'000 / (baudRate > 0 ? baudRate : 9600);
}

}  // namespace

CCorvellePOSPrinter::CCorvellePOSPrinter() : CCorvellePOSPrinter(CVX6100DLL::Instance()) {}

CCorvellePOSPrinter::CCorvellePOSPrinter(CVX6100DLL& link) : m_link(link), m_commandHook(link) {}

CCorvellePOSPrinter::~CCorvellePOSPrinter() {
    // No request may run on a half-destroyed printer; one in progress stops instead of keeping this waiting.
    CTransferStopGuard stop(m_commandHook, true);
    StopOutputWorker(kThreadStopMs);
    // The status thread must not call the properties once they are gone.
    m_link.UnregisterReceiver(&m_statusReceiver);
    if (m_linkOpened) {
        m_linkOpened = false;
        m_link.CloseLink();
    }
}

CPropertyCommandHook& CCorvellePOSPrinter::GetCommandHook() {
    return m_commandHook;
}

// ---- Claim and Release ------------------------------------------------------------------------------------

bool CCorvellePOSPrinter::OpenEntryLink() {
    const PrinterEntryValues& entry = GetProperties().GetEntryValues();
    return m_link.OpenLink(entry.portName, static_cast<int>(entry.baudRate),
                           static_cast<int>(entry.flowControl), static_cast<int>(entry.portType));
}

long CCorvellePOSPrinter::ClaimDevice(long timeout) {
    CPrinterProperties& properties = GetProperties();

    bool opened = OpenEntryLink();
    if (!opened && timeout < 0) {
        // Until the port opens; a Close from another thread ends the wait.
        while (!opened && properties.IsOpened()) {
            platform::Sleep(kOpenRetryMs);
            opened = OpenEntryLink();
        }
    } else if (!opened && timeout > 0) {
        const std::uint64_t start = platform::GetTickCount64();
        while (!opened && platform::GetTickCount64() - start < static_cast<std::uint64_t>(timeout)) {
            platform::Sleep(kOpenRetryMs);
            opened = OpenEntryLink();
        }
    }
    if (!opened) {
        // Without its port the printer is not claimed, whatever the lock step did: a claim lock kept here
        // would shut every other service object out until this one is destroyed.
        properties.SetClaimed(false);
        ReleaseClaimLock();
        return OPOS_E_FAILURE;
    }
    m_linkOpened = true;
    properties.SetClaimed(true);

    m_link.RegisterReceiver(&m_statusReceiver);
    m_link.ResetStatusDelivered();
    m_link.StartStatusPolling();
    PreparePrinter(false);
    m_link.WaitStatusDelivered(kFirstStatusWaitMs);
    return OPOS_SUCCESS;
}

void CCorvellePOSPrinter::ReleaseDevice() {
    if (!m_linkOpened) return;
    m_link.UnregisterReceiver(&m_statusReceiver);
    m_linkOpened = false;
    m_link.CloseLink();
}

// ---- Preparation ------------------------------------------------------------------------------------------

CPrinterCommandSet CCorvellePOSPrinter::CommandSet() {
    return CPrinterCommandSet(GetProperties().GetModel(),
                              static_cast<int>(GetProperties().GetCharacterSet()));
}

bool CCorvellePOSPrinter::Send(const std::vector<std::uint8_t>& bytes) {
    return m_link.SendData(bytes.data(), static_cast<int>(bytes.size()));
}

long CCorvellePOSPrinter::BuildInitSequence(std::vector<std::uint8_t>& buffer) {
    return GetProperties().BuildInitSequence(buffer);
}

bool CCorvellePOSPrinter::IsPrepared() {
    return g_prepared.load();
}

void CCorvellePOSPrinter::PreparePrinter(bool onlyIfNeeded) {
    if (onlyIfNeeded && g_prepared.load()) {
        return;
    }
    // Without a claim the port is not this object's to open: nothing to prepare.
    if (!HoldsLink()) {
        return;
    }
    g_prepared.store(false);
    CCommandLockGuard lock(GetCommandHook());
    CPrinterProperties& properties = GetProperties();
    const CPrinterCommandSet commands = CommandSet();
    std::vector<std::uint8_t> bytes;

    bool prepared = false;
    std::uint8_t status[kStatusLength] = {};
    if (m_link.PollStatus(status) == 1) {
        properties.OnStatus(status, kStatusLength, &GetEventInterface());
        if (properties.GetCoverOpen() == 0 && properties.GetRecEmpty() == 0) {
            commands.ModeTrailer(bytes);
            commands.ModeTrailer(bytes);
            commands.Initialize(bytes);
            prepared = Send(bytes);
        }
    }
    if (prepared) {
        bytes.clear();
        commands.SelectQuality(bytes, properties.GetRecLetterQuality() == 0 ? 1 : 0);
        prepared = Send(bytes);
    }
    if (prepared) {
        bytes.clear();
        commands.SelectPaperWidth(bytes, static_cast<int>(properties.GetPaperSetting()));
        prepared = Send(bytes);
    }
    if (prepared) {
        prepared = m_link.SendModeCommand();
    }
    bytes.clear();
    commands.SelectLineChars(bytes, static_cast<int>(properties.GetRecLineChars()),
                             properties.GetPaperClass(), properties.GetStationFontState().IsDoubleHigh());
    if (prepared) {
        Send(bytes);
    }
    g_prepared.store(prepared);
}

// ---- Text output (CTextOutput) ----------------------------------------------------------------------------

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintNormal(long station, const CPrinterState& state,
                                                        const std::u16string& text, CPrintProgress& progress) {
    (void)station;  // the receipt is the only station
    return m_text.PrintText(state, text, false, progress);
}

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintImmediate(long station, const std::u16string& text,
                                                           const CPrinterState& state) {
    (void)station;
    CPrintProgress progress;  // printed at once: nothing to resume
    return m_text.PrintText(state, text, true, progress);
}

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintNormalParsed(long station, const CPrinterState& state,
                                                              const std::uint8_t* bytes, long length,
                                                              CPrintProgress& progress) {
    (void)station;
    return m_text.PrintCommandBytes(state, bytes, length, progress);
}

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintImmediateRaw(long station, const std::uint8_t* bytes,
                                                              long length, const CPrinterState& state) {
    (void)station;
    CPrintProgress progress;  // printed at once: nothing to resume
    return m_text.PrintCommandBytes(state, bytes, length, progress);
}

// ---- Paper handling (CPaperHandling) ----------------------------------------------------------------------

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintBarCode(long station, const std::u16string& data,
                                                         long symbology, long height, long width,
                                                         long alignment, long textPosition,
                                                         const CPrinterState& state) {
    if (CBarcodeBuilder::IsDrawn(Properties().GetModel(), symbology)) {
        return m_bitmap.ExecutePrintSymbol(station, data, symbology, height, width, alignment, state);
    }
    return m_barcode.ExecutePrintBarCode(station, data, symbology, height, width, alignment, textPosition,
                                         state);
}

PrintResultsPtr CCorvellePOSPrinter::ExecutePrintBitmap(long station, const std::u16string& fileName,
                                                        long width, long alignment, const CPrinterState& state,
                                                        CPrintProgress& progress) {
    return m_bitmap.ExecutePrintBitmap(station, fileName, width, alignment, state, progress);
}

PrintResultsPtr CCorvellePOSPrinter::ExecuteCutPaper(long percentage) {
    return m_paper.ExecuteCutPaper(percentage);
}

PrintResultsPtr CCorvellePOSPrinter::ExecuteMarkFeed(long type) {
    return m_paper.ExecuteMarkFeed(type);
}

long CCorvellePOSPrinter::ClearDeviceOutput() {
    return m_paper.ClearDeviceOutput();
}

long CCorvellePOSPrinter::SetRotation(long rotation) {
    return m_paper.SetRotation(rotation);
}

// ---- Validation and DirectIO ------------------------------------------------------------------------------

long CCorvellePOSPrinter::ValidateDataImpl(long station, const std::u16string& data) {
    TraceLine(u"[Validate data]");
    CValidationSettings settings;
    FillValidationSettings(settings);
    const CCheckValidate validator(&settings);
    return validator.ValidateDataImpl(station, data);
}

PrintResultsPtr CCorvellePOSPrinter::ExecuteDirectIO(long command, long* pData, std::u16string* pString) {
    TraceValue(u"[DirectIO]->command=", command);
    CPrinterProperties& properties = GetProperties();
    switch (command) {
        case kDirectIOSendText: {
            const std::u16string text = pString != nullptr ? *pString : std::u16string();
            if (text.empty()) {
                return nullptr;  // nothing to send
            }
            std::vector<std::uint8_t> bytes;
            if (!CUnicodeConverter::AppendConvertedText(text, static_cast<int>(properties.GetCharacterSet()),
                                                        properties.GetModel(), bytes)) {
                return MakeResults(OPOS_E_FAILURE, 0, kConversionFailure);
            }
            CCommandLockGuard lock(GetCommandHook());
            return Send(bytes) ? nullptr : MakeResults(OPOS_E_FAILURE);
        }
        case kDirectIORead: {
            if (pData == nullptr || *pData < 0 || *pData > kMaxDirectIORead) {
                return MakeResults(OPOS_E_ILLEGAL);
            }
            const long wanted = *pData;
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
            long got = 0;
            {
                CCommandLockGuard lock(GetCommandHook());
                using Clock = std::chrono::steady_clock;
                const auto start = Clock::now();
                const auto end = start + std::chrono::milliseconds(kDirectIOFirstByteMs +
                                                                   2 * LineMs(wanted, m_link.Port().BaudRate()));
                const long long gapMs = kDirectIOGapMs + 2 * LineMs(1, m_link.Port().BaudRate());
                while (got < wanted && !m_link.IsStopping()) {
                    const auto now = Clock::now();
                    if (now >= end) {
                        break;
                    }
                    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
                    const long long wait = std::min(got == 0 ? kDirectIOFirstByteMs : gapMs, left);
                    const int n = m_link.ReadPrinterWithin(bytes.data() + got, static_cast<int>(wanted - got),
                                                           static_cast<platform::DWORD>(std::max(1LL, wait)));
                    if (n <= 0) {
                        break;
                    }
                    got += n;
                }
            }
            if (got < wanted) {
                return MakeResults(OPOS_E_FAILURE);
            }
            if (pString != nullptr) {
                // One character per byte: every byte value stays readable and recoverable.
                pString->assign(bytes.begin(), bytes.end());
            }
            return nullptr;
        }
        case kDirectIOSendBytes: {
            if (pData == nullptr) {
                return MakeResults(OPOS_E_ILLEGAL);
            }
            std::vector<std::uint8_t> bytes;
            const auto value = static_cast<std::uint32_t>(*pData);
            for (int i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
                if (byte == 0) {
                    break;
                }
                bytes.push_back(byte);
            }
            CCommandLockGuard lock(GetCommandHook());
            return Send(bytes) ? nullptr : MakeResults(OPOS_E_FAILURE);
        }
        default:
            return MakeResults(OPOS_E_ILLEGAL);
    }
}

// ---- Trace hook -------------------------------------------------------------------------------------------

void CCorvellePOSPrinter::TraceLine(const std::u16string& text) {
    (void)text;
}

void CCorvellePOSPrinter::TraceValue(const std::u16string& text, long number) {
    (void)text, (void)number;
}

bool CCorvellePOSPrinter::IsBmpFileName(const std::u16string& name) {
    std::u16string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; });
    return upper.find(u".BMP") != std::u16string::npos;
}

}  // namespace svc
