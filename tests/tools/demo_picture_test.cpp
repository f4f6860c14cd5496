// The demo's receipt picture: written, as wide as the entry's paper, with the receipt on it.
#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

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

TEST_F(DemoPictureTest, ReceiptPictureHasThePaperWidthOfTheEntry) {
    struct Case {
        int model;
        int paper;
        int width;  // printing width of the paper setting in dots
    };
    for (const Case& c : {Case{0, 0, 384}, Case{0, 5, 608}, Case{1, 5, 584}}) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " paper " + std::to_string(c.paper));
        const std::string command = std::string(TRW_DEMO_PATH) + " --model " + std::to_string(c.model) +
                                    " --paper " + std::to_string(c.paper) + " --png " + m_dir.string() +
                                    " > " + (m_dir / "out.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string path = (m_dir / "trw-demo-receipt-001.png").string();
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 1);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_EQ(w, c.width);
        EXPECT_GT(h, 10 * 30);  // the receipt's eleven lines
        int ink = 0;
        for (int i = 0; i < w * h; ++i) {
            ink += pixels[i] == 0;
        }
        stbi_image_free(pixels);
        EXPECT_GT(ink, 5000);
        std::filesystem::remove(path);
    }
}

}  // namespace
