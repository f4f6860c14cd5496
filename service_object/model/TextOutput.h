// The printer model's text collaborator: text and command bytes output and the attribute tracking between
// requests.
#pragma once

#include <cstdint>
#include <string>

#include "service_object/pipeline/PrintResults.h"
#include "service_object/model/ModelContext.h"

namespace svc {

/// Prints texts and parsed command bytes, keeps the station font state and the line metrics in step with
/// what the printer was sent. Runs on the Control Object's thread or the output worker, one request at a
/// time (the pipeline serialises execution).
class CTextOutput : public CModelCollaborator {
public:
    using CModelCollaborator::CModelCollaborator;

    /// A text with the request's line settings (immediate false), or as it is (immediate true). 108 without
    /// a byte sent when the receipt cannot print; 111 when the text cannot be converted (nothing sent) or
    /// the write failed (marked as a device failure, so that the output worker keeps the request).
    /// progress: where the text's bytes resume, and how far they got.
    PrintResultsPtr PrintText(const CPrinterState& state, const std::u16string& text, bool immediate,
                              CPrintProgress& progress);
    /// Command bytes of a parsed print data entry; on a dialect that has its own drawer kick, the other
    /// language's kick (1B 70) is sent as 1B 76 C0.
    PrintResultsPtr PrintCommandBytes(const CPrinterState& state, const std::uint8_t* bytes, long length,
                                      CPrintProgress& progress);

    /// Sends the station font state's double size and then the line characters; true when the first write
    /// succeeded. Callers hold the command lock.
    bool ApplyStationSize();
    /// When the station font state is double high: sends double high off and then the line characters;
    /// false only when the first write fails. Callers hold the command lock.
    bool CancelDoubleHigh();
    /// Merges the request's attribute changes into the station font state and updates RecLineChars,
    /// RecLineHeight and RecLineSpacing for a changed character size. Callers hold the command lock.
    void UpdateStationState(const CPrinterState& state);
    /// Sends NormalAttributes for the current properties. Callers hold the command lock.
    void RestoreNormalAttributes();
    /// Brings the printer to the request's line settings before its text; true when the attributes must be
    /// restored afterwards. Callers hold the command lock.
    bool ApplyRequestState(const CPrinterState& state);

private:
    /// DoubleSize(doubleWide, doubleHigh), then, when that was written, SelectLineChars for RecLineChars;
    /// false when the first write failed.
    bool SendCharacterSize(bool doubleWide, bool doubleHigh);
    /// The font state as it sizes the printer's characters: where script does not print, neither it nor the
    /// further flag selects the small font.
    CPrinterFontState SizingFont(const CPrinterFontState& font);
};

}  // namespace svc
