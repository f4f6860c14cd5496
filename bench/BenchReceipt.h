// The bench receipt, the line settings every bench translates it with, and its translation.
#pragma once

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "service_object/translation/CheckValidate.h"
#include "service_object/translation/PrinterCommandSet.h"
#include "service_object/translation/UnicodeConverter.h"
#include "service_object/translation/ValidationSettings.h"

namespace bench {

/// The receipt file is ASCII with '^' standing for ESC. Without its barcode line when only the text path is
/// measured.
inline std::u16string LoadReceipt(const char* path, bool withBarcode) {
    std::ifstream in(path);
    static const std::regex kBarcode(R"(\^\|\d*R)");
    std::u16string text;
    std::string line;
    while (std::getline(in, line)) {
        if (!withBarcode && std::regex_search(line, kBarcode)) continue;
        for (const char c : line) {
            text += c == '^' ? char16_t{0x1B} : static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        text += u'\n';
    }
    return text;
}

/// A receipt station of 42 characters on plain paper, code page 437, normal font.
inline svc::CValidationSettings ReceiptSettings(int model) {
    svc::CValidationSettings settings;
    settings.model = &svc::PrinterModelInfo(model);
    settings.characterSet = 437;
    settings.recLinesToPaperCut = 4;
    settings.recLineChars = 42;
    settings.paperClass = 'P';
    settings.stationFont.SetNormal();
    return settings;
}

/// The print data translation of a receipt into out (cleared first): parse, build the command bytes (an
/// embedded barcode through PrintBarCode's command bytes), convert the text, close with the normal
/// attributes.
inline void TranslateReceipt(const svc::CValidationSettings& settings, const std::u16string& receipt,
                             std::vector<std::uint8_t>& out) {
    out.clear();
    const svc::CCheckValidate parser(&settings);
    svc::CCommandCodeArray list;
    svc::CPrinterFontState font;
    parser.ParseData(2, receipt, &list, &font);
    const svc::CPrinterCommandSet commands(*settings.model, settings.characterSet);
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.IsCommand(i)) {
            list.GetCommandBytes(i, out);
        } else if (list.GetFlag(i) == 1) {
            long symbology, height, width, alignment, position;
            std::u16string data;
            if (svc::CCheckValidate::ParseBarcodeSequence(list.GetText(i), symbology, height, width,
                                                          alignment, position, data)) {
                commands.BarcodeHeight(out, static_cast<int>(height));
                commands.BarcodeWidth(out, static_cast<int>(width));
                commands.BarcodeTextPosition(out, static_cast<int>(position));
                commands.BarcodeAlignment(out, static_cast<int>(alignment));
                commands.BarcodeCode128(out, data);
            }
        } else if (!list.GetText(i).empty()) {
            svc::CUnicodeConverter::AppendConvertedText(list.GetText(i), settings.characterSet,
                                                        *settings.model, out);
        }
    }
    commands.NormalAttributes(out, settings.stationFont, settings.recLineChars, settings.paperClass);
}

}  // namespace bench
