// The printer model's bitmap collaborator.
#include "service_object/model/BitmapOutput.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "service_object/model/PaperHandling.h"
#include "service_object/model/RasterImage.h"
#include "service_object/translation/SymbolRaster.h"

namespace svc {

// Turns a picture file or a drawn symbol into raster writes and sends them. Both paths first check
// that the printer is ready, then build the whole image in memory, encode it with RasterSettings
// and only then take the command lock. Double high is cancelled before the writes and the station
// size applied after them, also when they failed. A bitmap request brings its own progress record,
// so a retry resumes inside the writes; a symbol starts from a fresh one.
CBitmapOutput::CBitmapOutput(IModelContext& context, CTextOutput& text)
    : CModelCollaborator(context), m_text(text), m_loader(platform::CreatePosixPictureLoader()) {}

long CBitmapOutput::ScalePercent(long width, long mapMode, int pictureWidth) {
    // Also keeps a picture without width from causing a division by zero below.
    if (width == PTR_BM_ASIS || pictureWidth <= 0) return 100;
    const std::int64_t dots = CPrinterProperties::ToDots(width, mapMode);
    // Multiplying first keeps the precision: 100 dots over 300 pixels is 10000 / 300 = 33, while
    // dividing first would give 0.
    const std::int64_t percent = dots * 100 / pictureWidth;
    return static_cast<long>(std::min<std::int64_t>(percent, 1000000));  // far beyond any allowed size
}

CCorvPrinterBitmap::Settings CBitmapOutput::RasterSettings(long alignment, int degrees) {
    CPrinterProperties& properties = Properties();
    CCorvPrinterBitmap::Settings settings;
    settings.model = &properties.GetModel();
    settings.codePage = static_cast<int>(properties.GetCharacterSet());
    // The line width is converted with the property's map mode, not the one stored in a print
    // request.
    const long mapMode = properties.GetMapMode();
    const long lineWidth = properties.GetRecLineWidth();
    const long lineChars = properties.GetRecLineChars();
    settings.lineWidthDots = CPrinterProperties::ToDots(lineWidth, mapMode);
    // The width of one character is rounded before it is converted: 576 units over 44 characters
    // is 13.09, so 13. Without a character count it is 0, which makes the encoder leave out the
    // leading spaces.
    settings.charWidthDots =
        lineChars > 0
            ? CPrinterProperties::ToDots(std::lround(static_cast<double>(lineWidth) / lineChars), mapMode)
            : 0;
    settings.alignment = alignment;
    settings.degrees = degrees;
    return settings;
}

bool CBitmapOutput::SendWrites(CPrintProgress& progress, const CCorvPrinterBitmap::Writes& writes) {
    // The record counts bytes over all writes together, so it fits only a retry that builds the
    // same writes again. With writes of 100 and 50 bytes and 120 done, the first is skipped and
    // the second starts at byte 20.
    const long done = std::max(0L, progress.m_printed);
    long offset = 0;  // bytes of the writes before this one
    for (const CCorvPrinterBitmap::Bytes& write : writes) {
        const long size = static_cast<long>(write.size());
        if (done >= offset + size) {
            offset += size;
            continue;
        }
        // For writes after the resumed one the difference is negative, and the limit makes them
        // start at 0.
        const long from = std::max(0L, done - offset);
        int sent = 0;
        if (!Context().Link().SendData(write.data() + from, static_cast<int>(size - from), sent)) {
            // In the same example, a failure after 10 more bytes stores 100 + 20 + 10 = 130.
            progress.m_printed = offset + from + sent;
            return false;
        }
        offset += size;
    }
    // Cleared so that a further print with this record does not skip bytes.
    progress.m_printed = 0;
    return true;
}

PrintResultsPtr CBitmapOutput::ExecutePrintBitmap(long station, const std::u16string& fileName, long width,
                                                  long alignment, const CPrinterState& state,
                                                  CPrintProgress& progress) {
    (void)station;
    Context().TraceLine(u"[Print bitmap]");
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);

    // Read and converted in memory: no converted copy is written beside the file.
    platform::Picture picture;
    const platform::PictureLoadResult loaded = m_loader->Load(platform::Utf16ToUtf8(fileName), picture);
    if (loaded.status != platform::PictureStatus::Ok) {
        // Both the status and the system error must say that the file is missing; every other load
        // failure is answered as a bad format.
        if (loaded.status == platform::PictureStatus::NotFound &&
            loaded.systemError == platform::ERROR_FILE_NOT_FOUND) {
            return MakeResults(OPOS_E_NOEXIST);
        }
        return MakeResults(OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT);
    }
    const int degrees = static_cast<int>(CPaperHandling::GetRotationDegrees(state.m_rotation));
    const long percent = ScalePercent(width, state.m_mapMode, picture.width);
    CRasterImage image;
    // One percentage for both directions keeps the picture's proportions.
    if (image.Prepare(picture, percent, percent, degrees) != CRasterImage::kPrepared) {
        return MakeResults(OPOS_E_EXTENDED, OPOS_EPTR_BADFORMAT);
    }
    // Drops the decoded picture before the stripes are built, as only the prepared dots are used
    // from here.
    picture = platform::Picture{};
    const CCorvPrinterBitmap::Writes writes =
        CCorvPrinterBitmap(RasterSettings(alignment, degrees)).PrintImage(image);

    // Taken after loading and encoding, so that this slow work does not hold up status polls.
    CCommandLockGuard lock(Context().CommandHook());
    m_text.CancelDoubleHigh();
    const bool sent = SendWrites(progress, writes);
    m_text.ApplyStationSize();
    return sent ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

PrintResultsPtr CBitmapOutput::ExecutePrintSymbol(long station, const std::u16string& data, long symbology,
                                                  long height, long width, long alignment,
                                                  const CPrinterState& state) {
    (void)station;
    Context().TraceLine(u"[Print Barcode]");
    if (Properties().IsPrinterNotReady()) return MakeResults(OPOS_E_OFFLINE);
    SymbolMatrix matrix;
    // Data that cannot be encoded ends here, before the lock and the first byte.
    if (!CSymbolRaster::Encode(symbology, platform::Utf16ToUtf8(data), matrix)) return MakeResults(OPOS_E_ILLEGAL);
    const int module = CSymbolRaster::ModuleDots(matrix, CPrinterProperties::ToDots(width, state.m_mapMode),
                                                 CPrinterProperties::ToDots(height, state.m_mapMode));
    int w = 0, h = 0;
    std::vector<std::uint8_t> dots = CSymbolRaster::Draw(matrix, module, w, h);
    CRasterImage image;
    image.SetDots(w, h, std::move(dots));
    // The angle is fixed at 0, so a symbol ignores the rotation in the request's state.
    const CCorvPrinterBitmap::Writes writes = CCorvPrinterBitmap(RasterSettings(alignment, 0)).PrintImage(image);

    CCommandLockGuard lock(Context().CommandHook());
    m_text.CancelDoubleHigh();
    CPrintProgress progress;  // a barcode request carries no progress record: a retry sends the image again
    const bool sent = SendWrites(progress, writes);
    m_text.ApplyStationSize();
    return sent ? nullptr : MakeDeviceFailure(OPOS_E_FAILURE);
}

}  // namespace svc
