// Fuzz target: conversion of print text to the printer's code pages. Input: one byte choosing the code page
// and the model, then the text as UTF-16LE. Checks, besides memory safety: every supported code page converts
// every text (lone surrogates and unmapped characters included), the text output's selection agrees with
// the code page service, and single-byte code pages give one byte per UTF-16 unit that is not part of a
// surrogate pair.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "service_object/translation/UnicodeConverter.h"

namespace {

constexpr int kCodePages[] = {437, 850, 858, 860, 862, 864, 866, 932, 936, 950, 50220, 50222, 65001, 1252, 0};

void Check(bool condition, const char* what, int codePage) {
    if (!condition) {
        std::fprintf(stderr, "code_page %d: %s\n", codePage, what);
        std::abort();
    }
}

bool IsSingleByte(int codePage) {
    return codePage == 437 || codePage == 850 || codePage == 858 || codePage == 860 || codePage == 862 ||
           codePage == 864 || codePage == 866;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int codePage = kCodePages[data[0] % std::size(kCodePages)];
    const svc::CPrinterModelInfo& model = svc::PrinterModelInfo((data[0] >> 7) & 1);
    std::u16string text((size - 1) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));

    std::vector<std::uint8_t> direct;
    const bool supported = platform::IsCodePageSupported(static_cast<platform::UINT>(codePage));
    const bool converted = platform::ConvertFromUtf16(static_cast<platform::UINT>(codePage), text, direct);
    Check(converted == supported, "ConvertFromUtf16 and IsCodePageSupported disagree", codePage);
    if (!converted) Check(direct.empty(), "a refused conversion appended bytes", codePage);
    if (converted && IsSingleByte(codePage)) {
        std::size_t units = 0;
        for (std::size_t i = 0; i < text.size(); ++i, ++units) {
            if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                ++i;
        }
        Check(direct.size() == units, "a single-byte code page wrote other than one byte a character", codePage);
    }

    std::vector<std::uint8_t> appended = {0xAA};
    const auto result = svc::CUnicodeConverter::ConvertText(text, codePage, model);
    const bool ok = svc::CUnicodeConverter::AppendConvertedText(text, codePage, model, appended);
    Check(ok == result.has_value(), "AppendConvertedText and ConvertText disagree", codePage);
    if (ok) {
        Check(appended.size() == 1 + result->size() &&
                  std::memcmp(appended.data() + 1, result->data(), result->size()) == 0,
              "AppendConvertedText appended other bytes than ConvertText gives", codePage);
    } else {
        Check(appended.size() == 1, "a failed AppendConvertedText appended bytes", codePage);
    }
    return 0;
}
