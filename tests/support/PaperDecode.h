// Reads the symbol on a picture of the simulated printer's paper with zxing-cpp (tests only).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <ZXing/ReadBarcode.h>

#include "tools/simulator/ReceiptRenderer.h"

namespace testing_paper {

/// The text of the one symbol on the picture (read on a white margin, as the paper around it would be);
/// empty when none could be read. Codabar keeps its start and stop characters.
inline std::string DecodeSymbol(const sim::PaperPicture& p) {
    const int margin = 40;
    const int w = p.width + 2 * margin, h = p.height + 2 * margin;
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(w) * h, 255);
    for (int y = 0; y < p.height; ++y) {
        std::copy_n(&p.pixels[static_cast<std::size_t>(y) * p.width], p.width,
                    &lum[static_cast<std::size_t>(y + margin) * w + margin]);
    }
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setReturnCodabarStartEnd(true);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) {
        return {};
    }
    std::string text;
    for (const wchar_t c : result.text()) {
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

}  // namespace testing_paper
