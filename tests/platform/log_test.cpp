// Log lines that quote outside input stay one line of bounded length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Log.h"
#include "platform/Registry.h"

namespace {

// Runs body with standard error going to a file; answers what was written.
template <typename F>
std::string CaptureStderr(F body) {
    char name[] = "/tmp/trw-log-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::stringstream text;
    text << std::ifstream(name).rdbuf();
    unlink(name);
    return text.str();
}

TEST(LogTest, OutsideTextIsEscapedAndCut) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string quoted;
    } cases[] = {
        {"plain \\path", 40, "plain \\path"},
        {"a\nb\rc\td\x01\x7f", 40, "a\\nb\\rc\\td\\x01\\x7f"},
        {std::string(20, 'x'), 10, std::string(10, 'x') + "... (20 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LogQuote(c.text, c.max), c.quoted);
}

// A store file named by a 2 Mi-character path (far past any bound; 64 Mi behave alike, only slower) with a line break: the failed open is logged as one short
// line, the break escaped (no forged line).
TEST(LogTest, FailedOpenOfAHugeNameLogsOneBoundedLine) {
    const std::string huge = "/tmp/" + std::string(1u << 20, 'a') + "\ntrw: forged line" + std::string(1u << 20, 'b');
    const std::string logged = CaptureStderr([&] {
        platform::SetRegistryStorePath(huge);
        platform::RegistryKey key;
        EXPECT_NE(key.Create(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE"), platform::ERROR_SUCCESS);
        platform::LogOsError("open", 36, huge);
        platform::LogMessage("configuration store " + huge);
        platform::SetRegistryStorePath("");
    });
    ASSERT_FALSE(logged.empty());
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 2200u);
        EXPECT_EQ(line.rfind("trw: ", 0), 0u) << line.substr(0, 80);
    }
    EXPECT_EQ(logged.find("\ntrw: forged"), std::string::npos);
}

}  // namespace
