// Fuzz target: the escape sequence parser in output and validation mode, and ValidateData, in both models.
// Input: one byte of settings, then the print data as UTF-16LE. Checks, besides memory safety: both modes
// agree on what is not recognised, ValidateData fails whenever validation mode does, consecutive commands
// form one entry, no sequence makes more than one entry buffer of bytes, and text comes only from the data
// and the stored logos.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service_object/translation/CheckValidate.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "escape_parser: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::u16string text((size - 1) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));
    const std::u16string logo = flags & 0x02 ? std::u16string(u"\x1B|1B") : std::u16string(u"Shop");
    const std::size_t bars = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'|'));

    for (int model : {0, 1}) {
        svc::CValidationSettings settings;
        settings.model = &svc::PrinterModelInfo(model);
        settings.characterSet = flags & 0x01 ? 932 : 437;
        settings.recLinesToPaperCut = flags >> 4;
        settings.recLineChars = 42;
        settings.paperClass = 'P';
        settings.stationFont.SetNormal();
        if (flags & 0x04) settings.topLogo = logo;
        if (flags & 0x08) settings.bottomLogo = logo;
        const svc::CCheckValidate parser(&settings);

        svc::CCommandCodeArray list;
        svc::CPrinterFontState font;
        const long output = parser.ParseData(2, text, &list, &font);
        const long validation = parser.ParseData(2, text, nullptr, nullptr);
        const long validate = parser.ValidateDataImpl(2, text);
        Check(output == 0 || output == 106, "output mode answered something else than 0 or 106");
        Check(validation == 0 || validation == 106, "validation mode answered something else than 0 or 106");
        Check(validate == 0 || validate == 111, "ValidateData answered something else than 0 or 111");
        Check(output == 0 || validation != 0, "output mode refused what validation mode took");
        Check(validation == 0 || validate != 0, "ValidateData took what validation mode refused");

        std::size_t commandBytes = 0;
        std::size_t textChars = 0;
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < list.GetCount(); ++i) {
            Check(list.IsText(i) != list.IsCommand(i), "an entry is neither text nor command");
            if (i > 0) Check(!(list.IsCommand(i) && list.IsCommand(i - 1)), "consecutive commands not merged");
            bytes.clear();
            commandBytes += static_cast<std::size_t>(list.GetCommandBytes(i, bytes));
            textChars += list.GetText(i).size();
            if (list.GetFlag(i) == 1) {
                // A bitmap or barcode sequence as written, ESC|!R and ESC|!B (negation prefix) included.
                const std::u16string_view piece = list.GetText(i);
                Check(piece.size() >= 3 && piece[0] == 0x1B && piece[1] == u'|',
                      "a pass-through entry is not a sequence");
            }
        }
        Check(commandBytes <= bars * svc::CCommandCode::kBufferSize, "more command bytes than sequences allow");
        Check(textChars <= text.size() + bars * logo.size(), "more text than the data and logos hold");
    }
    return 0;
}
