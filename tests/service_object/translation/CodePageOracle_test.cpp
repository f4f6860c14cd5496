// The code page service against the committed oracle vectors (Python codecs with the Windows corrections).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Table {
    int codePage = 0;
    std::map<std::uint32_t, Bytes> mapped;  // code points not listed have no mapping
};

Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return b;
}

// Adds one to a big-endian byte string.
void Increment(Bytes& b) {
    for (std::size_t i = b.size(); i-- > 0;) {
        if (++b[i] != 0) break;
    }
}

std::vector<Table> ReadVectors() {
    std::ifstream in(TRW_SOURCE_DIR "/tests/service_object/translation/codepage_vectors.txt");
    std::vector<Table> tables;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        if (line.rfind("cp ", 0) == 0) {
            std::string tag;
            Table t;
            fields >> tag >> t.codePage;
            tables.push_back(t);
            continue;
        }
        std::string start, hex;
        int count = 0;
        fields >> start >> count >> hex;
        std::uint32_t c = std::stoul(start, nullptr, 16);
        Bytes b = FromHex(hex);
        for (int i = 0; i < count; ++i, ++c, Increment(b)) tables.back().mapped[c] = b;
    }
    return tables;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X", x);
        s += buf;
    }
    return s;
}

// What Windows gives for one character: the table's bytes, or the default character; ISO-2022-JP frames the
// two JIS bytes of a double-byte character.
Bytes Expected(const Table& t, std::uint32_t c) {
    auto it = t.mapped.find(c);
    if (it == t.mapped.end()) return {0x3F};
    if (t.codePage == 50220 && it->second.size() == 2) {
        Bytes b = {0x1B, 0x24, 0x42};
        b.insert(b.end(), it->second.begin(), it->second.end());
        b.insert(b.end(), {0x1B, 0x28, 0x42});
        return b;
    }
    return it->second;
}

// Where the converter knowingly keeps Windows' answer over Python's (each listed in the closing notes).
bool AcceptedDifference(int codePage, std::uint32_t c, const Bytes& want, const Bytes& got) {
    const bool pua = c >= 0xE000 && c <= 0xF8FF;
    const bool wantDefault = want == Bytes{0x3F};
    const bool gotDefault = got == Bytes{0x3F};
    switch (codePage) {
        case 864:  // one-way mappings of ICU's table that Windows' best fit shares
            return wantDefault && (c == 0x0025 || c == 0xFE7C || c == 0xFEC3 || c == 0xFEC7);
        case 936:  // Windows' user-defined areas
            return wantDefault && pua;
        case 950:
            if (wantDefault) return pua || c == 0x0080;  // user-defined areas; 0x80 is a single byte
            if (gotDefault) return want[0] == 0xC6 || want[0] == 0xC7 || want[0] == 0xA1;  // ETEN and one-way
            return c == 0x2550 || c == 0x255E || c == 0x2561 || c == 0x256A;  // Windows writes the F9 row
        case 50220:
            if (gotDefault) return c == 0x0E || c == 0x0F || c == 0x1B;  // would break the shift state
            return wantDefault;  // NEC and IBM extensions that Windows' JIS form carries
        default:
            return false;
    }
}

TEST(CodePageOracle, EveryBmpCodePointMatchesTheOracle) {
    const std::vector<Table> tables = ReadVectors();
    ASSERT_EQ(tables.size(), 11u);
    for (const Table& t : tables) {
        int differences = 0;
        std::ostringstream list;
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char16_t unit = static_cast<char16_t>(c);
            Bytes got;
            ASSERT_TRUE(platform::ConvertFromUtf16(t.codePage, std::u16string_view(&unit, 1), got));
            const Bytes want = Expected(t, c);
            if (got != want && !AcceptedDifference(t.codePage, c, want, got)) {
                if (++differences <= 100000) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "U+%04X want %s got %s\n", c, Hex(want).c_str(),
                                  Hex(got).c_str());
                    list << buf;
                }
            }
        }
        EXPECT_EQ(differences, 0) << "code page " << t.codePage << "\n" << list.str();
    }
}

}  // namespace
