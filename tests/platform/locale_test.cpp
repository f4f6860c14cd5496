// Locale names to Windows language ids.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/Locale.h"

namespace {

TEST(LanguageIdFromLocaleName, MapsLanguageTerritoryScriptAndFallsBack) {
    struct Case {
        const char* locale;
        std::uint16_t id;
    };
    // An id holds the language in its low ten bits and the variant above them: de_AT is 3 * 1024 +
    // 7 = 0x0C07. An unknown territory falls back to the language's default (de_XX as de), an
    // unknown language to 0x0409. The @latin modifier changes the id, @euro does not.
    const Case cases[] = {
        {"en_US.UTF-8", 0x0409}, {"en_US", 0x0409},       {"en_GB.UTF-8", 0x0809},
        {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0C07},       {"de_CH.UTF-8", 0x0807},
        {"fr_FR", 0x040C},       {"fr_CA", 0x0C0C},       {"ja_JP.eucJP", 0x0411},
        {"zh_CN.UTF-8", 0x0804}, {"zh_TW", 0x0404},       {"pt_BR", 0x0416},
        {"de_DE@euro", 0x0407},  {"sr_RS@latin", 0x241A}, {"sr_RS", 0x281A},
        {"de", 0x0407},          {"de_XX", 0x0407},       {"C", 0x0409},
        {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},     {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::LanguageIdFromLocaleName(c.locale), c.id) << c.locale;
    }
}

TEST(UserDefaultLanguageId, TakesLcAllThenLcMessagesThenLang) {
    const char* saved[3] = {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
    // Copied before the first setenv, which may invalidate the pointers from getenv. Later, saved
    // is only compared with null.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                 saved[2] ? saved[2] : ""};
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(platform::UserDefaultLanguageId(), 0x0407);
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(platform::UserDefaultLanguageId(), 0x040C);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(platform::UserDefaultLanguageId(), 0x0411);
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        // A variable that was absent is removed again, not left empty. The checks above are
        // EXPECT, so this restoring runs even when one fails.
        if (saved[i] != nullptr) {
            setenv(names[i], keep[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

}  // namespace
