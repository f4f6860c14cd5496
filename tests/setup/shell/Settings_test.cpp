// The stored language choice and the program's command line.
#include <gtest/gtest.h>

#include "ShellFakes.h"
#include "common/config/ConfigKeys.h"
#include "platform/Registry.h"
#include "shell/SetupOptions.h"
#include "shell/SysSetting.h"

namespace setup::testing {
namespace {

// CSysSetting stores its value under HKEY_LOCAL_MACHINE, so the test runs on the private store of
// its base class.
class SysSettingTest : public svc::testing::CStoreTest {
protected:
    SysSettingTest() : CStoreTest("setup-setting") {}
};

TEST_F(SysSettingTest, SavesAndLoadsTheNameAndEmptiesItOnAValueItCannotRead) {
    CSysSetting setting;
    setting.Load();  // no key: stays empty
    EXPECT_EQ(setting.GetLanguage(), u"");
    setting.SetLanguage(u"Français.xml");
    ASSERT_TRUE(setting.Save());
    // A second object does the loading, so the name can only have come through the store and not
    // from the member that was set.
    CSysSetting loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage(), u"Français.xml");

    // Stored with its terminating zero, as REG_SZ.
    platform::RegistryKey key;
    ASSERT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, common::kSetupKey), platform::ERROR_SUCCESS);
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    // With no data buffer the query gives only the type and the size in bytes.
    ASSERT_EQ(platform::RegQueryValueEx(key.Get(), u"Language", nullptr, &type, nullptr, &size),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(type, platform::REG_SZ);
    // "Français.xml" is 12 UTF-16 units, the ç being one of them, plus the zero, at two bytes
    // each: 26 bytes.
    EXPECT_EQ(size, (12u + 1u) * 2u);

    // 127 characters fit the 256-byte buffer; 128 do not, and the name becomes empty.
    setting.SetLanguage(std::u16string(127, u'a'));
    ASSERT_TRUE(setting.Save());
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage().size(), 127u);
    // 127 characters and the zero make 256 bytes, 128 make 258. Saving the longer name still
    // succeeds; it is lost on loading, and the earlier name in the object is emptied rather than
    // kept.
    setting.SetLanguage(std::u16string(128, u'a'));
    ASSERT_TRUE(setting.Save());
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage(), u"");

    platform::InjectRegistryFault("readonly", -1);
    setting.SetLanguage(u"x.xml");
    // A store that refuses the write is reported only through the return value.
    EXPECT_FALSE(setting.Save());
    platform::ClearRegistryFaults();
}

TEST(SetupOptions, TheOptionBeatsTheEnvironmentWhichBeatsTheInstalledFolder) {
    // The second argument is the value of the environment variable, null when it is unset. Here
    // both are given and the option wins.
    EXPECT_EQ(ParseSetupOptions({"--language-dir", "/a"}, "/b").languageFolder, "/a");
    EXPECT_EQ(ParseSetupOptions({"--language-dir=/c"}, nullptr).languageFolder, "/c");
    EXPECT_EQ(ParseSetupOptions({}, "/b").languageFolder, "/b");
    EXPECT_TRUE(ParseSetupOptions({"--language-dir", "/a"}, nullptr).languageFolderChosen);
    EXPECT_TRUE(ParseSetupOptions({}, "/b").languageFolderChosen);
    // Installed as <prefix>/bin/KT5500Setup, the program reads <prefix>/share/trwprn/Language.
    const SetupOptions byDefault = ParseSetupOptions({}, "");
    EXPECT_FALSE(byDefault.languageFolderChosen);
    // The expected path is worked out from the test's own executable, going up from the file to
    // its folder and then to the prefix, so it holds wherever the test was built.
    EXPECT_EQ(byDefault.languageFolder,
              std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share" / "trwprn" /
                  "Language");
    EXPECT_TRUE(ParseSetupOptions({"--help"}, nullptr).help);
    EXPECT_EQ(ParseSetupOptions({"--write-template", "/t"}, nullptr).writeTemplateFolder, "/t");
    EXPECT_EQ(ParseSetupOptions({"--write-template=/t"}, nullptr).writeTemplateFolder, "/t");
    // In order: a missing value, an empty value, a missing value for the other option, an unknown
    // option and a plain argument. Each is reported in the error text of the result.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--language-dir"}, {"--language-dir="}, {"--write-template"}, {"--bogus"}, {"/a"}}) {
        EXPECT_FALSE(ParseSetupOptions(wrong, nullptr).error.empty()) << wrong.front();
    }
}

TEST(SetupOptions, TheUsersTemplateFolderFollowsTheXdgDataHomeElseHome) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* folder;
    };
    // Only absolute values count, for the home folder too. If neither is usable the result is an
    // empty path, which as a template folder means that no template is written.
    const Case cases[] = {
        {"/data", "/home/u", "/data/trwprn/Language"},
        {"relative", "/home/u", "/home/u/.local/share/trwprn/Language"},  // relative values are ignored
        {"", "/home/u", "/home/u/.local/share/trwprn/Language"},
        {nullptr, "/home/u", "/home/u/.local/share/trwprn/Language"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserTemplateFolder(c.xdgDataHome, c.home), std::filesystem::path(c.folder))
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace setup::testing
