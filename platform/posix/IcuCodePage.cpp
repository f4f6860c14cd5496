// The code page service on ICU: Windows code pages as lookup tables built from ICU's converters.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "platform/CodePage.h"
#include "platform/Log.h"

namespace platform {

namespace {

constexpr std::uint8_t kDefaultChar = 0x3F;  // '?', the default character of every supported code page

// How one code page is converted.
enum class Kind { SingleByte, DoubleByte, Utf8, Iso2022, Jis7 };

struct CodePageInfo {
    UINT codePage;
    Kind kind;
    const char* icuName;
    bool microSign;  // 0xE6 is U+00B5 on Windows where ICU's IBM table has U+03BC
};

// Where Windows' table differs from ICU's: code point, bytes (0 bytes = no mapping).
struct Override {
    UINT codePage;
    char16_t codePoint;
    std::uint8_t length;
    std::uint16_t bytes;
};

constexpr Override kOverrides[] = {
    // 864: Windows pairs 0x25 with U+066A, 0xF1 with U+0651, 0xD7 with U+FEC1 and 0xD8 with U+FEC5; 0x9F is
    // unused.
    {864, 0x066A, 1, 0x25},
    {864, 0x0651, 1, 0xF1},
    {864, 0xFEC1, 1, 0xD7},
    {864, 0xFEC5, 1, 0xD8},
    {864, 0x200B, 0, 0},
    // 932: the single bytes 80, A0, FD..FF, the JIS forms of a few symbols, and no Apple private-use extra.
    {932, 0x0080, 1, 0x80},
    {932, 0xF8F0, 1, 0xA0},
    {932, 0xF8F1, 1, 0xFD},
    {932, 0xF8F2, 1, 0xFE},
    {932, 0xF8F3, 1, 0xFF},
    {932, 0x00A2, 2, 0x8191},
    {932, 0x00A3, 2, 0x8192},
    {932, 0x00AC, 2, 0x81CA},
    {932, 0x2016, 2, 0x8161},
    {932, 0x2212, 2, 0x817C},
    {932, 0x301C, 2, 0x8160},
    {932, 0xF86F, 0, 0},
    // 950: the Big5 forms of cent, pound and yen.
    {950, 0x00A2, 2, 0xA246},
    {950, 0x00A3, 2, 0xA247},
    {950, 0x00A5, 2, 0xA244},
};

constexpr CodePageInfo kCodePages[] = {
    {437, Kind::SingleByte, "ibm-437_P100-1995", true},
    {850, Kind::SingleByte, "ibm-850_P100-1995", false},
    {858, Kind::SingleByte, "ibm-858_P100-1997", false},
    {860, Kind::SingleByte, "ibm-860_P100-1995", true},
    {862, Kind::SingleByte, "ibm-862_P100-1995", true},
    {864, Kind::SingleByte, "ibm-864_X110-1999", false},
    {866, Kind::SingleByte, "ibm-866_P100-1995", false},
    {932, Kind::DoubleByte, "windows-31j", false},
    {936, Kind::DoubleByte, "windows-936-2000", false},
    {950, Kind::DoubleByte, "windows-950-2000", false},
    {50220, Kind::Iso2022, "ISO_2022,locale=ja,version=0", false},
    // 50222 is 50220 with half-width katakana shifted by SO/SI. ICU's "JIS7" does that shift but also writes
    // JIS X 0212 and ISO 8859-1 forms that Windows never writes, so the shift is made here around 50220.
    {50222, Kind::Jis7, "ISO_2022,locale=ja,version=0", false},
    {65001, Kind::Utf8, nullptr, false},
};

const CodePageInfo* FindCodePage(UINT codePage) {
    for (const CodePageInfo& info : kCodePages) {
        if (info.codePage == codePage) return &info;
    }
    return nullptr;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        LogMessage(std::string("ucnv_open failed for ") + name + ": " + u_errorName(status));
        return nullptr;
    }
    return converter;
}

// One BMP code point to code page bytes: entry = length << 16 | bytes (big-endian), 0 = no mapping.
class CodePageTable {
public:
    bool Build(const CodePageInfo& info) {
        ConverterPtr converter = OpenConverter(info.icuName);
        if (!converter) return false;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFallback(converter.get(), false);
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            m_entries[c] = 0;
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const UChar unit = static_cast<UChar>(c);
            char bytes[8];
            status = U_ZERO_ERROR;
            ucnv_resetFromUnicode(converter.get());
            const int32_t n = ucnv_fromUChars(converter.get(), bytes, sizeof bytes, &unit, 1, &status);
            if (U_FAILURE(status) || n < 1 || n > 2) continue;
            std::uint32_t value = static_cast<std::uint8_t>(bytes[0]);
            if (n == 2) value = value << 8 | static_cast<std::uint8_t>(bytes[1]);
            m_entries[c] = static_cast<std::uint32_t>(n) << 16 | value;
        }
        if (info.kind == Kind::SingleByte || info.codePage == 932) {
            // Windows maps every control character to itself; ICU's IBM-based tables swap 1A, 1C and 7F.
            for (std::uint32_t c = 0; c < 0x20; ++c) m_entries[c] = 1u << 16 | c;
            m_entries[0x7F] = 1u << 16 | 0x7F;
        }
        for (const Override& o : kOverrides) {
            if (o.codePage == info.codePage) {
                m_entries[o.codePoint] =
                    o.length == 0 ? 0 : static_cast<std::uint32_t>(o.length) << 16 | o.bytes;
            }
        }
        if (info.microSign) {
            m_entries[0x00B5] = 1u << 16 | 0xE6;
            m_entries[0x03BC] = 0;
        }
        m_asciiIdentity = true;
        for (std::uint32_t c = 0; c < 0x80; ++c) {
            if (m_entries[c] != (1u << 16 | c)) m_asciiIdentity = false;
        }
        return true;
    }

    std::uint32_t Lookup(std::uint32_t c) const { return c < 0x10000 ? m_entries[c] : 0; }
    bool AsciiIsIdentity() const { return m_asciiIdentity; }

private:
    std::array<std::uint32_t, 0x10000> m_entries;
    bool m_asciiIdentity = false;
};

// Tables are built once per process on first use; the slot's once_flag guards its table.
struct TableSlot {
    std::once_flag once;
    std::unique_ptr<CodePageTable> table;
};

const CodePageTable* GetTable(const CodePageInfo& info) {
    static TableSlot slots[std::size(kCodePages)];
    const std::size_t index = static_cast<std::size_t>(&info - kCodePages);
    TableSlot& slot = slots[index];
    std::call_once(slot.once, [&] {
        auto table = std::make_unique<CodePageTable>();
        if (table->Build(info)) slot.table = std::move(table);
    });
    return slot.table.get();
}

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void ConvertWithTable(const CodePageTable& table, std::u16string_view text, std::vector<std::uint8_t>& out,
                      bool& usedDefault) {
    // Every character takes one byte or two: size for two, write through a pointer, trim at the end.
    const std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    std::uint8_t* p = out.data() + start;
    const bool asciiIdentity = table.AsciiIsIdentity();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80 && asciiIdentity) {
            *p++ = static_cast<std::uint8_t>(u);
            continue;
        }
        std::uint32_t entry = 0;
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) ++i;  // one character beyond the BMP
        } else {
            entry = table.Lookup(u);
        }
        if (entry == 0) {
            *p++ = kDefaultChar;
            usedDefault = true;
        } else if ((entry >> 16) == 1) {
            *p++ = static_cast<std::uint8_t>(entry);
        } else {
            *p++ = static_cast<std::uint8_t>(entry >> 8);
            *p++ = static_cast<std::uint8_t>(entry);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void ConvertToUtf8(std::u16string_view text, std::vector<std::uint8_t>& out, bool& usedDefault) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
            usedDefault = true;
        }
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        }
    }
}

// Counts substitutions made by the stateful converters.
void CountingSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                        int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                        UErrorCode* status) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *static_cast<bool*>(const_cast<void*>(context)) = true;
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
}

// Symbols that Windows' Japanese code pages write in their JIS form but ICU's ISO-2022-JP tables lack; their
// full-width twins have the same JIS bytes.
char16_t JisTwin(char16_t u) {
    switch (u) {
        case 0x00A2:
            return 0xFFE0;
        case 0x00A3:
            return 0xFFE1;
        case 0x00AC:
            return 0xFFE2;
        case 0x2016:
            return 0x2225;
        case 0x2212:
            return 0xFF0D;
        case 0x301C:
            return 0xFF5E;
        default:
            return u;
    }
}

bool ConvertStateful(const CodePageInfo& info, std::u16string_view original, std::vector<std::uint8_t>& out,
                     bool& usedDefault) {
    std::u16string twins;
    std::u16string_view text = original;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (JisTwin(original[i]) == original[i]) continue;
        twins.assign(original);
        for (char16_t& u : twins) u = JisTwin(u);
        text = twins;
        break;
    }
    // ISO-2022 converters keep shift state: each conversion opens its own, so threads never share one.
    ConverterPtr converter = OpenConverter(info.icuName);
    if (!converter) return false;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    ucnv_setFromUCallBack(converter.get(), CountingSubstitute, &usedDefault, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        LogMessage(std::string("ucnv set-up failed for ") + info.icuName + ": " + u_errorName(status));
        return false;
    }
    const std::size_t start = out.size();
    std::size_t capacity = text.size() * 8 + 16;
    for (;;) {
        out.resize(start + capacity);
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(
            converter.get(), reinterpret_cast<char*>(out.data() + start), static_cast<int32_t>(capacity),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
            capacity = static_cast<std::size_t>(n);
            ucnv_reset(converter.get());
            continue;
        }
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
            out.resize(start);
            LogMessage(std::string("ucnv_fromUChars failed for ") + info.icuName + ": " +
                       u_errorName(status));
            return false;
        }
        out.resize(start + static_cast<std::size_t>(n));
        return true;
    }
}

bool IsHalfWidthKatakana(char16_t u) {
    return u >= 0xFF61 && u <= 0xFF9F;
}

bool ConvertJis7(const CodePageInfo& info, std::u16string_view text, std::vector<std::uint8_t>& out,
                 bool& usedDefault) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && !IsHalfWidthKatakana(text[j])) ++j;
        // Each run of other characters ends back in ASCII, so the shifted katakana may follow directly.
        if (j > i && !ConvertStateful(info, text.substr(i, j - i), out, usedDefault)) return false;
        if (j < text.size()) {
            out.push_back(0x0E);
            for (; j < text.size() && IsHalfWidthKatakana(text[j]); ++j) {
                out.push_back(static_cast<std::uint8_t>(text[j] - 0xFF61 + 0x21));
            }
            out.push_back(0x0F);
        }
        i = j;
    }
    return true;
}

}  // namespace

bool IsCodePageSupported(UINT codePage) {
    return FindCodePage(codePage) != nullptr;
}

bool ConvertFromUtf16(UINT codePage, std::u16string_view text, std::vector<std::uint8_t>& out,
                      bool* usedDefault) {
    const CodePageInfo* info = FindCodePage(codePage);
    if (info == nullptr) return false;
    bool defaulted = false;
    bool ok = true;
    switch (info->kind) {
        case Kind::Utf8:
            ConvertToUtf8(text, out, defaulted);
            break;
        case Kind::Iso2022:
            ok = ConvertStateful(*info, text, out, defaulted);
            break;
        case Kind::Jis7:
            ok = ConvertJis7(*info, text, out, defaulted);
            break;
        case Kind::SingleByte:
        case Kind::DoubleByte: {
            const CodePageTable* table = GetTable(*info);
            if (table == nullptr) return false;
            ConvertWithTable(*table, text, out, defaulted);
            break;
        }
    }
    if (usedDefault != nullptr) *usedDefault = defaulted;
    return ok;
}

}  // namespace platform
