// The bench receipt and the line settings every bench translates it with.
#pragma once

#include <fstream>
#include <regex>
#include <string>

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
    settings.model = model;
    settings.characterSet = 437;
    settings.recLinesToPaperCut = 4;
    settings.recLineChars = 42;
    settings.paperClass = 'P';
    settings.stationFont.SetNormal();
    return settings;
}

}  // namespace bench
