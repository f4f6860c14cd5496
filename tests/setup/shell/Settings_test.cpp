// The stored language choice and the program's command line.
#include <gtest/gtest.h>

#include "ShellFakes.h"
#include "common/config/ConfigKeys.h"
#include "platform/Registry.h"
#include "shell/SetupOptions.h"
#include "shell/SysSetting.h"

namespace setup::testing {
namespace {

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
    CSysSetting loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage(), u"Français.xml");

    // Stored with its terminating zero, as REG_SZ.
    platform::RegistryKey key;
    ASSERT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, common::kSetupKey), platform::ERROR_SUCCESS);
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    ASSERT_EQ(platform::RegQueryValueEx(key.Get(), u"Language", nullptr, &type, nullptr, &size),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(type, platform::REG_SZ);
    EXPECT_EQ(size, (12u + 1u) * 2u);

    // 127 characters fit the 256-byte buffer; 128 do not, and the name becomes empty.
    setting.SetLanguage(std::u16string(127, u'a'));
    ASSERT_TRUE(setting.Save());
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage().size(), 127u);
    setting.SetLanguage(std::u16string(128, u'a'));
    ASSERT_TRUE(setting.Save());
    loaded.Load();
    EXPECT_EQ(loaded.GetLanguage(), u"");

    platform::InjectRegistryFault("readonly", -1);
    setting.SetLanguage(u"x.xml");
    EXPECT_FALSE(setting.Save());
    platform::ClearRegistryFaults();
}

TEST(SetupOptions, TheOptionBeatsTheEnvironmentWhichBeatsTheProgramFolder) {
    EXPECT_EQ(ParseSetupOptions({"--language-dir", "/a"}, "/b").languageFolder, "/a");
    EXPECT_EQ(ParseSetupOptions({"--language-dir=/c"}, nullptr).languageFolder, "/c");
    EXPECT_EQ(ParseSetupOptions({}, "/b").languageFolder, "/b");
    const SetupOptions byDefault = ParseSetupOptions({}, "");
    EXPECT_EQ(byDefault.languageFolder.filename(), "Language");
    EXPECT_EQ(byDefault.languageFolder.parent_path(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_TRUE(ParseSetupOptions({"--help"}, nullptr).help);
    EXPECT_FALSE(ParseSetupOptions({"--language-dir"}, nullptr).error.empty());
    EXPECT_FALSE(ParseSetupOptions({"--bogus"}, nullptr).error.empty());
}

}  // namespace
}  // namespace setup::testing
