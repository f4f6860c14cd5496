// Tests of the transcript decoder of received printer bytes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/simulator/TranscriptDecoder.h"

namespace sim {
namespace {

using Lines = std::vector<std::string>;

TEST(TranscriptTest, TextLinesAndCommands) {
    // Dialect 1: centre, double size, a header, size back, bold total, cut.
    const std::vector<std::uint8_t> bytes = {0x1B, 0x61, 0x31, 0x1D, 0x21, 0x11, 'S',  'h',  'o', 'p', 0x0A,
                                             0x1D, 0x21, 0x00, 0x1B, 0x61, 0x30, 'T',  'e',  'a', ' ', 0xE9,
                                             0x0A, 0x0A, 0x1B, 0x45, 0x01, 'T',  'o',  't',  'a', 'l', 0x0A,
                                             0x1B, 0x45, 0x00, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x00};
    EXPECT_EQ(DecodeTranscript(bytes, 1),
              (Lines{"[align centre] [double wide on, double high on]", "| Shop",
                     "[double wide off, double high off] [align left]", "| Tea \\xE9", "|", "[bold on]",
                     "| Total", "[bold off]", "|", "|", "|", "[full cut]"}));
}

TEST(TranscriptTest, DialectZeroFramingAndRepeatedCodePageLeftOut) {
    // Framed bold on (prefix, ESC E, trailer with the code page), twice (shown once), then a drawer kick
    // replacement.
    const std::vector<std::uint8_t> framedBold = {0x1D, 0xF9, 0x20, 0x30, 0x1B, 0x45, 0x1D,
                                                  0xF9, 0x1F, 0x31, 0x1B, 0x74, 0x32};
    std::vector<std::uint8_t> bytes = framedBold;
    bytes.insert(bytes.end(), framedBold.begin(), framedBold.end());
    bytes.insert(bytes.end(), {0x1B, 0x76, 0xC0, 'x'});
    EXPECT_EQ(DecodeTranscript(bytes, 0), (Lines{"[bold on] [code page 850] [drawer open C0]", "| x"}));
}

TEST(TranscriptTest, RepeatedSettingsInOneRunShownOnce) {
    // bold on, bold off, bold on stays as it is; the repeated centre and the repeated size are dropped.
    const std::vector<std::uint8_t> bytes = {0x1B, 0x45, 0x01, 0x1B, 0x45, 0x00, 0x1B, 0x45, 0x01,
                                             0x1B, 0x61, 0x31, 0x1B, 0x61, 0x31, 0x1D, 0x21, 0x00,
                                             0x1D, 0x21, 0x00, 'a',  0x1B, 0x61, 0x31};
    EXPECT_EQ(DecodeTranscript(bytes, 1),
              (Lines{"[bold on] [bold off] [bold on] [align centre] [double wide off, double high off]",
                     "| a ...", "[align centre]"}));
}

TEST(TranscriptTest, CutShortAndUnknownBytes) {
    const std::vector<std::uint8_t> bytes = {'a', 0x07, 'b', 0x1D, 0x6B, 0x04, '1', '2'};
    EXPECT_EQ(DecodeTranscript(bytes, 1),
              (Lines{"| a ...", "[x07]", "| b ...", "[incomplete barcode 04 \"12\"]"}));
    EXPECT_TRUE(DecodeTranscript({}, 0).empty());
}

}  // namespace
}  // namespace sim
