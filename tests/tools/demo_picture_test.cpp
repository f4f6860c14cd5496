// The demo's receipt picture: written, as wide as the entry's paper, its columns within the line and its
// barcodes readable.
#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

namespace {

class DemoPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trw-demo-png-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::filesystem::path m_dir;
};

/// The texts of every symbol on a grey picture (on a white margin, as the paper around it would be).
std::set<std::string> Symbols(const unsigned char* pixels, int w, int h) {
    const int margin = 40, W = w + 2 * margin, H = h + 2 * margin;
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(W) * H, 255);
    for (int y = 0; y < h; ++y) {
        std::copy_n(pixels + static_cast<std::size_t>(y) * w, w, &lum[static_cast<std::size_t>(y + margin) * W + margin]);
    }
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    std::set<std::string> texts;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), W, H, ZXing::ImageFormat::Lum), hints)) {
        std::string text;
        for (const wchar_t c : r.text()) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        texts.insert(text);
    }
    return texts;
}

TEST_F(DemoPictureTest, ShopReceiptFitsEachPaperAndItsBarcodesRead) {
    struct Case {
        int model;
        int paper;
        int width;    // printing width of the paper setting in dots
        int columns;  // the normal font's characters a line
    };
    for (const Case& c : {Case{0, 0, 384, 32}, Case{0, 5, 608, 50}, Case{0, 9, 512, 50}, Case{1, 5, 584, 42}}) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " paper " + std::to_string(c.paper));
        const std::string out = (m_dir / "out.txt").string();
        const std::string command = std::string(TRW_DEMO_PATH) + " --model " + std::to_string(c.model) +
                                    " --paper " + std::to_string(c.paper) + " --png " + m_dir.string() + " > " + out +
                                    " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Every printed line of the transcript fits the line: no price wraps onto a line of its own.
        std::ifstream transcript(out);
        std::string line;
        int priced = 0;
        while (std::getline(transcript, line)) {
            if (line.rfind("    | ", 0) != 0) continue;
            // A byte the transcript shows as \xD5 is one character on paper.
            const std::string printed = std::regex_replace(line.substr(6), std::regex(R"(\\x[0-9A-F]{2})"), "?");
            std::size_t characters = 0;
            for (unsigned char ch : printed) characters += (ch & 0xC0) != 0x80;
            EXPECT_LE(characters, static_cast<std::size_t>(c.columns)) << printed;
            if (printed.find("28.84") != std::string::npos) ++priced;
        }
        EXPECT_EQ(priced, 2);  // the total and the card payment, each on its line

        const std::string path = (m_dir / "trw-demo-receipt-001.png").string();
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 1);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_EQ(w, c.width);
        const std::set<std::string> symbols = Symbols(pixels, w, h);
        stbi_image_free(pixels);
        EXPECT_EQ(symbols, (std::set<std::string>{"2000000047119", "CORVELLE 4711 2026-12-18 EUR 28.84"}));
        std::filesystem::remove(path);
    }
}

}  // namespace
