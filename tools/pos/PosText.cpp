// Texts and parsing of trw-pos.
#include "tools/pos/PosText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "service_object/base/Opos.h"

namespace tools {

namespace {

// Puts OPOS result codes and status event numbers into words for messages, and turns command-line
// text into numbers, barcode types and print text. A result code is looked up by Find in two
// constant tables, so the short name and the full explanation come from the same entry. Code that
// the tables do not know is still reported, by its number. The parsing functions answer false on
// bad input and leave the caller's variable as it was. Nothing here keeps state between calls.
struct Known {
    long code;
    const char* name;
    const char* text;
};

// Holds OPOS_E_EXTENDED too, as the general answer when the extended code has no entry in
// kExtended.
constexpr Known kCodes[] = {
    {svc::OPOS_SUCCESS, "OPOS_SUCCESS", "success"},
    {svc::OPOS_E_CLOSED, "OPOS_E_CLOSED", "the device is not open"},
    {svc::OPOS_E_CLAIMED, "OPOS_E_CLAIMED", "another application has claimed the device"},
    {svc::OPOS_E_NOTCLAIMED, "OPOS_E_NOTCLAIMED", "the device must be claimed first"},
    {svc::OPOS_E_NOSERVICE, "OPOS_E_NOSERVICE",
     "the service object of the device entry cannot be created (is it installed and registered?)"},
    {svc::OPOS_E_DISABLED, "OPOS_E_DISABLED", "the device is not enabled"},
    {svc::OPOS_E_ILLEGAL, "OPOS_E_ILLEGAL", "the device does not support this call or these arguments"},
    {svc::OPOS_E_NOHARDWARE, "OPOS_E_NOHARDWARE", "the printer is not connected or switched off"},
    {svc::OPOS_E_OFFLINE, "OPOS_E_OFFLINE", "the printer cannot print now (off line, cover open or paper out)"},
    {svc::OPOS_E_NOEXIST, "OPOS_E_NOEXIST", "what was named does not exist (a device entry or a file)"},
    {svc::OPOS_E_EXISTS, "OPOS_E_EXISTS", "the object already exists"},
    {svc::OPOS_E_FAILURE, "OPOS_E_FAILURE",
     "the device failed: its port cannot be opened or the printer does not answer"},
    {svc::OPOS_E_TIMEOUT, "OPOS_E_TIMEOUT", "the device did not answer in time"},
    {svc::OPOS_E_BUSY, "OPOS_E_BUSY", "the device is busy with earlier output"},
    {svc::OPOS_E_EXTENDED, "OPOS_E_EXTENDED", "the printer reported a condition"},
};

// Matched against the extended code, and only when the main code is OPOS_E_EXTENDED; with another
// main code Find ignores the extended one.
constexpr Known kExtended[] = {
    {svc::OPOS_EPTR_COVER_OPEN, "OPOS_EPTR_COVER_OPEN", "the printer's cover is open"},
    {svc::OPOS_EPTR_JRN_EMPTY, "OPOS_EPTR_JRN_EMPTY", "the journal paper is out"},
    {svc::OPOS_EPTR_REC_EMPTY, "OPOS_EPTR_REC_EMPTY", "the receipt paper is out"},
    {svc::OPOS_EPTR_SLP_EMPTY, "OPOS_EPTR_SLP_EMPTY", "no slip is inserted"},
    {svc::OPOS_EPTR_SLP_FORM, "OPOS_EPTR_SLP_FORM", "the slip form is not in place"},
    {svc::OPOS_EPTR_TOOBIG, "OPOS_EPTR_TOOBIG", "the bitmap is too big for the paper"},
    {svc::OPOS_EPTR_BADFORMAT, "OPOS_EPTR_BADFORMAT", "the file is not a bitmap the printer can print"},
};

// The result points into the constant tables, so it stays valid; it is null when the main code has
// no entry, and both callers then build a text from the number.
const Known* Find(long code, long extended) {
    if (code == svc::OPOS_E_EXTENDED) {
        for (const Known& k : kExtended) {
            if (k.code == extended) return &k;
        }
    }
    // Also reached when the extended code was not found above, so an unlisted one gives "the
    // printer reported a condition" instead of null.
    for (const Known& k : kCodes) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

}  // namespace

std::string OposErrorName(long code, long extended) {
    const Known* k = Find(code, extended);
    return k ? k->name : "OPOS result " + std::to_string(code);
}

std::string OposErrorText(long code, long extended) {
    const Known* k = Find(code, extended);
    if (!k) return "OPOS result " + std::to_string(code) + " (extended " + std::to_string(extended) + ")";
    return std::string(k->name) + ": " + k->text;
}

// An event number without a case gives an empty text, so a caller that shows the result has to
// handle that.
std::string StatusUpdateText(long data) {
    switch (data) {
        case svc::OPOS_PS_ONLINE: return "power: on line";
        case svc::OPOS_PS_OFF: return "power: off";
        case svc::OPOS_PS_OFFLINE: return "power: off line";
        case svc::OPOS_PS_OFF_OFFLINE: return "power: off or off line";
        case svc::PTR_SUE_COVER_OPEN: return "cover open";
        case svc::PTR_SUE_COVER_OK: return "cover closed";
        case svc::PTR_SUE_REC_EMPTY: return "receipt paper out";
        case svc::PTR_SUE_REC_NEAREMPTY: return "receipt paper near end";
        case svc::PTR_SUE_REC_PAPEROK: return "receipt paper ok";
        case svc::PTR_SUE_IDLE: return "output finished";
        default: return {};
    }
}

std::u16string ExpandEscapes(std::u16string text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test comes before text[i + 1] is read, so a backslash at the very end is
        // copied as it is. The text \e|cA, five characters, becomes ESC|cA, four.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'e') {
            out.push_back(u'\x1b');
            ++i;
        } else if (text.compare(i, 4, u"\\x1b") == 0 || text.compare(i, 4, u"\\x1B") == 0) {
            out.push_back(u'\x1b');
            // Skips three characters and the loop's own step skips the fourth. compare stops at
            // the end of the text, so a cut-off \x1 does not match.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool ParseLong(const std::string& text, long& out) {
    if (text.empty()) return false;
    // strtol reports an out-of-range number through errno but does not clear it on success, so an
    // old error would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // end must have moved and must stand at the terminator: "12x" stops at x and fails, "-12"
    // passes.
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    out = value;
    return true;
}

bool Symbology(const std::string& text, long& out) {
    static const struct {
        const char* name;
        long value;
    } kNames[] = {{"upca", svc::PTR_BCS_UPCA},       {"upce", svc::PTR_BCS_UPCE},       {"ean8", svc::PTR_BCS_EAN8},
                  {"ean13", svc::PTR_BCS_EAN13},     {"itf", svc::PTR_BCS_ITF},         {"codabar", svc::PTR_BCS_Codabar},
                  {"code39", svc::PTR_BCS_Code39},   {"code93", svc::PTR_BCS_Code93},   {"code128", svc::PTR_BCS_Code128},
                  {"pdf417", svc::PTR_BCS_PDF417},   {"datamatrix", svc::PTR_BCS_DATAMATRIX}, {"qr", svc::PTR_BCS_QRCODE},
                  {"microqr", svc::PTR_BCS_UQRCODE}, {"aztec", svc::PTR_BCS_AZTEC},   {"micropdf417", svc::PTR_BCS_UPDF417}};
    // Names match in lower case only: "qr" is found, while "QR" falls through to ParseLong and
    // fails. A number is passed on without being checked against this table.
    for (const auto& n : kNames) {
        if (text == n.name) {
            out = n.value;
            return true;
        }
    }
    return ParseLong(text, out);
}

}  // namespace tools
