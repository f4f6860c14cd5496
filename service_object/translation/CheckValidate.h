// The OPOS escape sequence parser: splits print data into text, command bytes and ignored sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_object/translation/CommandCode.h"
#include "service_object/translation/CommandCodeArray.h"
#include "service_object/translation/PrinterFontState.h"
#include "service_object/translation/ValidationSettings.h"

namespace svc {

/// Parses print data for output and validates it. Holds a pointer to the caller's settings (none: the
/// KT5500, code page 437, nothing stored), which must outlive the parser. Not thread-safe; cheap to make per
/// request. Every input is safe: numbers of any length saturate, counts are bounded by the data, and a
/// command never exceeds the 256-byte entry.
class CCheckValidate {
public:
    static constexpr char16_t kEsc = 0x1B;
    static constexpr int kMaxLineFeeds = 256;

    explicit CCheckValidate(const CValidationSettings* settings);

    const CPrinterModelInfo& GetModel() const {
        return m_settings ? *m_settings->model : PrinterModelInfo(0);
    }
    int GetCodePage() const { return m_settings ? m_settings->characterSet : 437; }

    /// Output mode when list is given (fills it), validation mode otherwise. Records attribute changes in
    /// font when given. Returns 0 (OPOS_SUCCESS) or 106 (OPOS_E_ILLEGAL). station is not used. In output
    /// mode the bytes of consecutive commands go into one command entry.
    long ParseData(long station, std::u16string_view text, CCommandCodeArray* list,
                   CPrinterFontState* font) const;

    /// Interprets one sequence whose code letters start at position end; fills entry. Returns the index of
    /// the sequence's last character (it may lie past the data when letters are missing there) or -1 when
    /// the sequence is not recognised.
    long InterpretSequence(char16_t c0, char16_t c1, char16_t c2, long number, std::size_t end, bool negation,
                           std::u16string_view text, CCommandCode& entry, CPrinterFontState* font) const;

    /// The model's part of ValidateData: 0, 108 (receipt station not ready) or 111 (bad data). The caller
    /// records the result as ResultCode. One pass over the data, which checks each barcode's parameters as
    /// it meets them and keeps no list.
    long ValidateDataImpl(long station, std::u16string_view data) const;

    // Text utilities.
    /// Index of the first non-digit at or after start (text size when none).
    static std::size_t SkipDigits(std::u16string_view text, std::size_t start);
    /// Decimal value of text[from, to) with an optional leading '-', saturating at +-999999999; def when the
    /// slice holds no digit.
    static long ParseNumber(std::u16string_view text, std::size_t from, std::size_t to, long def);
    /// Whether the text begins with ESC '|', digits and 'B' (a stored bitmap sequence).
    static bool IsBitmapSequence(std::u16string_view text);
    /// Whether the text begins with ESC '|', digits and 'R' (a barcode sequence).
    static bool IsBarcodeSequence(std::u16string_view text);
    /// The number right after ESC '|'; -1 when there are no digits.
    static long GetBitmapNumber(std::u16string_view text);
    /// Reads the parameters of a barcode sequence (ESC|#Rs<sym>h<height>w<width>a<align>t<textpos>d<data>e).
    static bool ParseBarcodeSequence(std::u16string_view text, long& symbology, long& height, long& width,
                                     long& alignment, long& textPosition, std::u16string& data);

private:
    void Trace(std::string_view text) const;
    /// ParseData; with checkBarcodes (validation mode only) a text that would become a barcode entry must
    /// also hold a complete barcode parameter list.
    long Scan(std::u16string_view text, CCommandCodeArray* list, CPrinterFontState* font,
              bool checkBarcodes) const;

    const CValidationSettings* m_settings;
    mutable std::vector<std::uint8_t> m_bytes;  ///< the command being built, reused between sequences
};

}  // namespace svc
