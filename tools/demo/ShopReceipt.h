// The demo's shop receipt, laid out for the line width of a paper setting.
#pragma once

#include <string>
#include <vector>

namespace demo {

/// The normal font's line character count of a printer entry's paper (the middle entry of its
/// RecLineCharsList): KT5500 paper setting 0: 32, settings 1 to 9: 50; VX6300TH: 42.
int ReceiptColumns(int model, int paper);

/// One output call of the receipt: PrintNormal of a text (barcodes are escape sequences in it), or
/// PrintBitmap of a picture file.
struct ReceiptStep {
    enum class Kind { Text, Picture };
    Kind kind = Kind::Text;
    std::u16string data;  ///< the text or the picture file
};

/// A line of `columns` characters: left text, then the right text flush right; the left text is shortened
/// when both do not fit (the right one, a price, is never cut or wrapped).
std::u16string Columns(const std::u16string& left, const std::u16string& right, int columns);

/// The receipt: logo, shop name and address, the items in two columns, aligned totals in euro (the
/// printer's code page 858 holds the sign), an EAN-13 of the receipt number and a PDF417 of its summary.
std::vector<ReceiptStep> ShopReceipt(int columns, const std::string& logoPath);

}  // namespace demo
