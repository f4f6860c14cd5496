// The printing commands of trw-pos: print, barcode and picture.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "platform/Com.h"
#include "platform/Picture.h"
#include "platform/Text.h"
#include "service_object/base/Opos.h"
#include "tools/pos/PosCharacterSet.h"
#include "tools/pos/PosCommands.h"
#include "tools/pos/PosDiagnosis.h"
#include "tools/pos/PosText.h"

namespace tools::pos {
namespace {

using platform::Utf8ToUtf16;

// Standard input is read to its end and counts as success even when it is empty; false comes only
// from a named file that cannot be opened. Binary mode keeps the bytes as they are for the UTF-8
// test in Print.
bool ReadAll(const std::string& file, std::string& out) {
    if (file.empty() || file == "-") {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Picture uses this as well: in OPOS the bitmap alignments have the same values as the barcode
// ones. Any other text has to be a number, which is the distance from the left edge.
bool Alignment(const std::string& text, long& out) {
    if (text == "left") out = svc::PTR_BC_LEFT;
    else if (text == "center" || text == "centre") out = svc::PTR_BC_CENTER;
    else if (text == "right") out = svc::PTR_BC_RIGHT;
    else return ParseLong(text, out);
    return true;
}

/// What the printer offers: asked from the Control Object, else taken from the printer entry.
PrinterFacts Facts(CPosDevice& device, const std::string& name) {
    PrinterFacts facts;
    platform::HRESULT hr = platform::S_OK;
    // Each value is checked by its own HRESULT and cleared on failure, so that one missing
    // property does not discard the other.
    facts.characterSetList = device.Client().GetString(u"CharacterSetList", &hr);
    if (hr != platform::S_OK) facts.characterSetList.clear();
    facts.lineWidthDots = device.Client().GetNumber(u"RecLineWidth", &hr);  // MapMode is dots after Open
    if (hr != platform::S_OK) facts.lineWidthDots = 0;
    // The store is read only when something is missing, and only the gaps are filled: an answer
    // from the Control Object is never overwritten. With no entry either, the list stays empty and
    // the width 0, which the callers have to allow for.
    if (facts.characterSetList.empty() || facts.lineWidthDots <= 0) {
        if (auto entry = PrinterEntryOf(name)) {
            const PrinterFacts fromEntry = FactsOfEntry(*entry);
            if (facts.characterSetList.empty()) facts.characterSetList = fromEntry.characterSetList;
            if (facts.lineWidthDots <= 0) facts.lineWidthDots = fromEntry.lineWidthDots;
        }
    }
    return facts;
}

std::string Names(const std::vector<char32_t>& characters) {
    std::string out;
    for (char32_t c : characters) out += (out.empty() ? "" : ", ") + CharacterName(c);
    return out;
}

/// Sets the character set for the text (--character-set, or the first of the printer's list that prints
/// it all) and warns about characters that print as '?'. 0 or the exit status of the reported failure.
int SelectCharacterSet(CPosOutput& output, CPosDevice& device, const std::u16string& text, long& chosen) {
    // Facts asks the Control Object, so the device must be open by now. The list is kept as UTF-8
    // because the messages below quote it.
    const std::string listText = platform::Utf16ToUtf8(Facts(device, output.Opts().args[0]).characterSetList);
    const std::vector<long> list = ParseCharacterSetList(Utf8ToUtf16(listText));
    CharacterSetChoice choice;
    if (output.Opts().Has("character-set")) {
        long wanted = 0;
        // The number must be in the printer's list, so a printer whose list is empty refuses any
        // --character-set.
        if (!ParseLong(output.Opts().Get("character-set"), wanted) ||
            std::find(list.begin(), list.end(), wanted) == list.end()) {
            return Usage(output.Opts(), "--character-set " + output.Opts().Get("character-set") +
                                            " is not a character set of this printer (" + listText + ")");
        }
        choice = CheckCharacterSet(list, wanted, text);
    } else {
        choice = ChooseCharacterSet(list, text);
    }
    if (choice.characterSet == 0) return 0;  // the printer offers no list: its own stays
    device.Client().SetNumber(u"CharacterSet", choice.characterSet);
    // Setting a property returns no code of its own; OPOS leaves the outcome in ResultCode, which
    // has to be read before another call replaces it.
    const long code = device.Client().GetNumber(u"ResultCode");
    if (code != svc::OPOS_SUCCESS) return device.Failed("CharacterSet " + std::to_string(choice.characterSet), code);
    chosen = choice.characterSet;
    // Characters that none of the printer's sets has get their own warning, since another
    // --character-set would not help. The warnings do not stop the command: the text is still
    // printed.
    if (!choice.nowhere.empty()) {
        output.Warn("no character set of the printer (" + listText + ") has " + Names(choice.nowhere) + "; printed as '?'");
    }
    // What the chosen set lacks but another set has. If missing holds the euro sign and a Chinese
    // character and nowhere holds only the Chinese one, just the euro sign is left for the advice
    // to try another set.
    std::vector<char32_t> elsewhere;
    for (char32_t c : choice.missing) {
        if (std::find(choice.nowhere.begin(), choice.nowhere.end(), c) == choice.nowhere.end()) elsewhere.push_back(c);
    }
    if (!elsewhere.empty()) {
        output.Warn("character set " + std::to_string(chosen) + " has no " + Names(elsewhere) +
                    "; printed as '?' (another --character-set of " + listText + " has it)");
    }
    return 0;
}

/// What a symbology's data must be, for a refused barcode.
std::string BarcodeRule(long symbology) {
    // Looked up only after PrintBarCode has answered OPOS_E_ILLEGAL. The texts explain the refusal
    // and check nothing themselves.
    switch (symbology) {
        case svc::PTR_BCS_UPCA: return "UPC-A data is 11 digits, or 12 with the right check digit";
        case svc::PTR_BCS_UPCE: return "UPC-E data is 6 digits, or 7 or 8 with number system 0 (and the right check digit)";
        case svc::PTR_BCS_EAN8: return "EAN-8 data is 7 digits, or 8 with the right check digit";
        case svc::PTR_BCS_EAN13: return "EAN-13 data is 12 digits, or 13 with the right check digit";
        case svc::PTR_BCS_ITF: return "ITF data is an even number of digits, at most 254";
        case svc::PTR_BCS_Codabar: return "Codabar data starts and ends with A, B, C or D around digits and - $ : / . +";
        case svc::PTR_BCS_Code39: return "Code 39 data is digits, capitals A-Z, space and - . $ / + %";
        case svc::PTR_BCS_Code93: return "Code 93 data is 1 to 255 ASCII characters";
        case svc::PTR_BCS_Code128: return "Code 128 data is 1 to 255 ASCII characters";
        case svc::PTR_BCS_PDF417: return "PDF417 data is 1 to about 1000 characters of 8 bits";
        // These symbologies share one answer, because here the size of the data is the likely
        // reason for a refusal and not its form.
        case svc::PTR_BCS_DATAMATRIX:
        case svc::PTR_BCS_QRCODE:
        case svc::PTR_BCS_UQRCODE:
        case svc::PTR_BCS_AZTEC:
        case svc::PTR_BCS_UPDF417:
            return "the data, as UTF-8, is more than the symbol holds (QR Code: about 2300 bytes; Micro QR: 35 "
                   "digits or 21 letters)";
        default:
            return "this symbology is not supported (upca upce ean8 ean13 itf codabar code39 code93 code128 pdf417 "
                   "datamatrix qr microqr aztec micropdf417)";
    }
}

}  // namespace

// The text is read, decoded and expanded before the printer is opened, so a bad file name ends the
// command without claiming the device. After that come the character set, the text and the cut,
// each step returning at the first failure.
int Print(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.empty() || options.args.size() > 2) return Usage(options, "a printer name (and a file) are needed");
    const std::string file = options.args.size() > 1 ? options.args[1] : "-";
    std::string bytes;
    // errno is read right after the failed open in ReadAll. Standard input never takes this way
    // out.
    if (!ReadAll(file, bytes)) return output.Fail(kExitUsage, "NO_FILE", "cannot read " + file + ": " + std::strerror(errno));
    std::u16string text;
    // Bytes that are not valid UTF-8 are still printed: in Latin-1 every byte stands for a
    // character, so this conversion has no invalid input, though the characters may not be the
    // ones meant.
    if (IsUtf8(bytes)) {
        text = Utf8ToUtf16(bytes);
    } else {
        output.Warn("the text is not UTF-8; read as Latin-1 (convert it with iconv -f latin1 -t utf8)");
        text = Latin1ToUtf16(bytes);
    }
    // Done before the character set is chosen, so the choice is made on the very text that is
    // printed and not on the escapes as typed.
    text = ExpandEscapes(text);
    // false asks for the printer control. If the name belongs to a drawer and Open fails, Failed
    // points to 'trw-pos drawer' instead.
    CPosDevice device(false, output);
    if (int rc = device.Start(options.args[0])) return rc;
    long characterSet = 0;
    if (int rc = SelectCharacterSet(output, device, text, characterSet)) return rc;
    // Has to outlive the call below, since data.Get() hands out the string this object holds.
    platform::BStr data(text);
    long code = device.Client().Call(u"PrintNormal", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(data.Get())});
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintNormal", code);
    const bool cut = !options.Has("no-cut");
    if (cut) {
        // The argument is a percentage, so 100 is a full cut. If it fails the command fails,
        // although PrintNormal has already accepted the text.
        code = device.Client().Call(u"CutPaper", {platform::MakeVariantLong(100)});
        if (code != svc::OPOS_SUCCESS) return device.Failed("CutPaper", code);
    }
    CJsonObject json;
    // The characters are counted after the escapes are expanded, so the number can differ from the
    // length of the input. A characterSet of 0 means none was set and the printer kept its own.
    json.Number("characters", static_cast<long>(data.Length())).Number("characterSet", characterSet).Bool("cut", cut);
    return output.Done({"printed " + std::to_string(data.Length()) + " characters in character set " +
                        std::to_string(characterSet) + (cut ? ", cut" : "")},
                       json);
}

// The options are all checked before the device is opened, so a mistake in them never claims the
// printer. Whether the data suits the symbology is left to PrintBarCode, whose refusal is
// explained here.
int Barcode(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.size() != 2) return Usage(options, "a printer name and the barcode data are needed");
    long symbology = 0, height = 0, width = 0, align = 0;
    if (!Symbology(options.Get("symbology", "code128"), symbology)) return Usage(options, "unknown symbology " + options.Get("symbology"));
    // A two-dimensional symbol's height and width bound its whole size (the module size is the largest that fits).
    const bool matrix = symbology >= svc::PTR_BCS_DATAMATRIX && symbology <= svc::PTR_BCS_UPDF417;
    // The defaults depend on the symbology: 240 by 240 dots bounds a whole two-dimensional symbol,
    // while 80 and 2 would leave it almost no width.
    if (!ParseLong(options.Get("height", matrix ? "240" : "80"), height) ||
        !ParseLong(options.Get("width", matrix ? "240" : "2"), width) || height < 1 || width < 1)
        return Usage(options, "--height and --width are positive numbers of dots");
    if (!Alignment(options.Get("align", "center"), align)) return Usage(options, "--align is left, center, right or a number of dots");
    const std::string tp = options.Get("text", "below");
    // 0 stands for an unknown word. That works because none of the three OPOS constants is 0.
    const long textPosition = tp == "none" ? svc::PTR_BC_TEXT_NONE : tp == "above" ? svc::PTR_BC_TEXT_ABOVE : tp == "below" ? svc::PTR_BC_TEXT_BELOW : 0;
    if (!textPosition) return Usage(options, "--text is none, above or below");
    CPosDevice device(false, output);
    if (int rc = device.Start(options.args[0])) return rc;
    platform::BStr data(Utf8ToUtf16(options.args[1]));
    // The arguments are matched by position, in the OPOS order: station, data, symbology, height,
    // width, alignment, text position. Five of them are plain longs, so a swap would go unnoticed
    // by the compiler.
    const long code = device.Client().Call(
        u"PrintBarCode", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(data.Get()),
                          platform::MakeVariantLong(symbology), platform::MakeVariantLong(height), platform::MakeVariantLong(width),
                          platform::MakeVariantLong(align), platform::MakeVariantLong(textPosition)});
    // Handled here and not in Failed, because only this function knows the symbology and can name
    // the rule for its data. The JSON members match those of Failed, so a reader sees the same
    // shape.
    if (code == svc::OPOS_E_ILLEGAL) {
        CJsonObject extra;
        extra.Text("step", "PrintBarCode").Number("resultCode", code).Number("resultCodeExtended", 0);
        return output.Fail(kExitFailed, OposErrorName(code), "barcode refused, nothing printed: " + BarcodeRule(symbology) +
                                                                 " (PrintBarCode: OPOS_E_ILLEGAL)", extra);
    }
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintBarCode", code);
    CJsonObject json;
    // The reported height of a linear code is capped at 255: --height 300 is reported as 255. For
    // a two-dimensional symbol the number is reported as given.
    json.Number("symbology", symbology).Number("height", matrix ? height : std::min<long>(height, 255));
    return output.Done({"barcode printed"}, json);
}

// The picture is loaded here for its format and its width; PrintBitmap is then given the path of
// the file and not the pixels. A file that cannot be used is reported before the printer is
// opened.
int Picture(CPosOutput& output) {
    const Options& options = output.Opts();
    if (options.args.size() != 2) return Usage(options, "a printer name and a picture file are needed");
    long width = 0, align = svc::PTR_BM_CENTER;
    if (options.Has("width") && (!ParseLong(options.Get("width"), width) || width < 1)) return Usage(options, "--width is a positive number of dots");
    // One asks for a given width and the other for the picture's own, so neither could win without
    // ignoring what the user typed.
    if (options.Has("width") && options.Has("as-is")) return Usage(options, "--width and --as-is exclude each other");
    if (!Alignment(options.Get("align", "center"), align)) return Usage(options, "--align is left, center, right or a number of dots");
    const std::string& file = options.args[1];
    platform::Picture picture;
    const platform::PictureLoadResult loaded = platform::CreatePosixPictureLoader()->Load(file, picture);
    switch (loaded.status) {
        case platform::PictureStatus::Ok: break;
        case platform::PictureStatus::NotFound: return output.Fail(kExitUsage, "NO_FILE", "no such picture file: " + file);
        case platform::PictureStatus::Unreadable: return output.Fail(kExitUsage, "NO_FILE", "cannot read the picture file " + file);
        case platform::PictureStatus::BadFormat:
            return output.Fail(kExitUsage, "BAD_FORMAT", file + " is not a picture trw-pos prints (BMP, PNG, JPEG or GIF)");
        case platform::PictureStatus::TooLarge:
            return output.Fail(kExitUsage, "BAD_FORMAT", file + " is larger than a picture may be (16384 pixels a side, 16 Mi pixels)");
    }
    CPosDevice device(false, output);
    if (int rc = device.Start(options.args[0])) return rc;
    // Only possible after Start, since RecLineWidth is asked from the open device. 0 means the
    // width is unknown.
    const long lineWidth = Facts(device, options.args[0]).lineWidthDots;
    long printWidth = svc::PTR_BM_ASIS;
    // --width comes first, then --as-is; without either, only a picture wider than the line is
    // shrunk. On a line of 576 dots a picture 800 wide is printed at 576 and one 400 wide stays as
    // it is. With an unknown line width nothing is scaled.
    if (options.Has("width")) printWidth = width;
    else if (!options.Has("as-is") && lineWidth > 0 && picture.width > lineWidth) printWidth = lineWidth;
    platform::BStr path(Utf8ToUtf16(file));
    const long code = device.Client().Call(u"PrintBitmap", {platform::MakeVariantLong(svc::PTR_S_RECEIPT), platform::MakeVariantBstr(path.Get()),
                                                             platform::MakeVariantLong(printWidth), platform::MakeVariantLong(align)});
    if (code != svc::OPOS_SUCCESS) return device.Failed("PrintBitmap", code);
    // PTR_BM_ASIS is a marker and not a width, so the picture's own width is reported in its
    // place. Scaled is also true for enlarging: --width 800 on a picture of 400.
    const long shown = printWidth == svc::PTR_BM_ASIS ? picture.width : printWidth;
    CJsonObject json;
    json.Number("width", shown).Number("lineWidth", lineWidth).Bool("scaled", shown != picture.width);
    return output.Done({"picture printed, " + std::to_string(shown) + " dots wide" +
                        (shown != picture.width ? " (scaled from " + std::to_string(picture.width) + ")" : "")},
                       json);
}

}  // namespace tools::pos
