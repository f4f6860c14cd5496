// The demo's shop receipt.
#include "tools/demo/ShopReceipt.h"

#include <cstdio>

#include "platform/Text.h"
#include "service_object/base/Opos.h"

namespace demo {
namespace {

struct Item {
    int quantity;
    const char16_t* name;
    long cents;  // price of one
};

const Item kItems[] = {
    {2, u"Coffee beans 500 g", 890}, {1, u"Oat milk 1 l", 215}, {3, u"Croissant", 150},
    {1, u"Newspaper", 240},          {1, u"Dark chocolate 100 g", 199},
};

const std::u16string kEsc = u"\x1b|";

std::u16string Amount(long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
    return platform::Utf8ToUtf16(text);
}

/// ESC|#R with its parameters; the data must not hold the letter e, which ends it.
std::u16string BarcodeSequence(long symbology, long height, long textPosition, const std::u16string& data) {
    const std::u16string parameters = u"s" + platform::Utf8ToUtf16(std::to_string(symbology)) + u"h" +
                                      platform::Utf8ToUtf16(std::to_string(height)) + u"w2a-2t" +
                                      platform::Utf8ToUtf16(std::to_string(textPosition)) + u"d" + data + u"e";
    return kEsc + platform::Utf8ToUtf16(std::to_string(parameters.size())) + u"R" + parameters;
}

std::u16string Line(int columns, char16_t c) { return std::u16string(static_cast<std::size_t>(columns), c) + u"\n"; }

}  // namespace

int ReceiptColumns(int model, int paper) {
    if (model == 1) return 42;
    return paper == 0 ? 32 : 50;
}

std::u16string Columns(const std::u16string& left, const std::u16string& right, int columns) {
    const std::size_t width = static_cast<std::size_t>(columns);
    std::u16string l = left;
    if (l.size() + 1 + right.size() > width) l.resize(width > right.size() + 1 ? width - right.size() - 1 : 0);
    return l + std::u16string(width - l.size() - right.size(), u' ') + right + u"\n";
}

std::vector<ReceiptStep> ShopReceipt(int columns, const std::string& logoPath) {
    using Kind = ReceiptStep::Kind;
    std::vector<ReceiptStep> steps;
    const auto text = [&](const std::u16string& t) { steps.push_back({Kind::Text, t}); };
    steps.push_back({Kind::Picture, platform::Utf8ToUtf16(logoPath)});

    // The shop's name as large as the line allows: double wide halves the characters of a line.
    const std::u16string shop = u"CORVELLE CORNER SHOP";
    const bool wide = static_cast<int>(shop.size()) * 2 <= columns;
    text(kEsc + u"cA" + kEsc + (wide ? u"4C" : u"3C") + shop + u"\n" + kEsc + u"N");
    text(kEsc + u"cA12 Harbour Street, Port Wen\n" + kEsc + u"cATel. 0123 456 789\n" + kEsc + u"1lF");
    text(Columns(u"Till 1 No. 4711", u"18.12.2026 14:32", columns));
    text(Line(columns, u'-'));

    long total = 0;
    for (const Item& item : kItems) {
        const long sum = item.quantity * item.cents;
        total += sum;
        const std::u16string quantity = platform::Utf8ToUtf16(std::to_string(item.quantity));
        text(Columns(quantity + u" x " + item.name, Amount(sum), columns));
        if (item.quantity > 1) text(Columns(u"    at " + Amount(item.cents), u"", columns));
    }
    text(Line(columns, u'-'));
    const long vat = total - total * 100 / 107;  // 7 % included
    text(kEsc + u"bC" + Columns(u"TOTAL", u"\u20ac " + Amount(total), columns) + kEsc + u"N");
    text(Columns(u"Card payment", u"\u20ac " + Amount(total), columns));
    text(Columns(u"incl. 7 % VAT", u"\u20ac " + Amount(vat), columns));
    text(kEsc + u"1lF" + kEsc + u"cAThank you for shopping with us!\n");

    // The receipt number for the returns desk, and its summary for the bookkeeping scanner, as barcode
    // sequences in the print data: centred like the text around them, on both printer models.
    text(kEsc + u"1lF" + kEsc + u"cA" + BarcodeSequence(svc::PTR_BCS_EAN13, 60, svc::PTR_BC_TEXT_BELOW, u"200000004711") +
         kEsc + u"1lF" + kEsc + u"cA" +
         BarcodeSequence(svc::PTR_BCS_PDF417, 80, svc::PTR_BC_TEXT_NONE, u"CORVELLE 4711 2026-12-18 EUR " + Amount(total)) +
         kEsc + u"3lF");
    return steps;
}

}  // namespace demo
