// What data each barcode symbology can carry, checked before a barcode request is queued.
#pragma once

#include <string>
#include <string_view>

namespace svc {

/// The data rules of the supported symbologies: the characters each can encode and the lengths it allows.
/// Data that breaks them would print nothing, or a different code, on the printer. Plain code, thread-safe.
class CBarcodeDataRules {
public:
    /// The largest height the printer's one-byte barcode height holds, in dots.
    static constexpr long kMaxHeightDots = 255;

    /// OPOS_SUCCESS when the symbology can encode data, else OPOS_E_ILLEGAL. A symbology outside the
    /// supported ones answers OPOS_SUCCESS (the front end refuses it by its own check).
    static long Check(long symbology, std::u16string_view data);

    /// Accepted data in the form the printer's command takes for the same code: a UPC-E given with its
    /// number system 0 (and check digit) becomes its six digits, a Code 39 loses the start and stop pair
    /// `*` the printer adds itself; all other data stays as it is.
    static std::u16string PrinterForm(long symbology, std::u16string_view data);

    /// A height in MapMode units whose dots exceed kMaxHeightDots becomes the largest one that does not;
    /// other heights are returned as they are.
    static long HoldHeight(long height, long mapMode);

    /// Check for every barcode escape sequence (ESC|#R...) in print data; OPOS_SUCCESS when there is none.
    static long CheckPrintData(std::u16string_view data);

    /// The check digit of an EAN-13, EAN-8 or UPC-A number given without it (digits only).
    static char16_t CheckDigit(std::u16string_view digits);
};

}  // namespace svc
