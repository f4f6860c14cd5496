// The command line of KT5500Setup and where its language files are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace setup {

/// The environment variable that moves the language folder (packaged installs, tests).
inline constexpr const char* kLanguageFolderVariable = "TRW_LANGUAGE_DIR";

struct SetupOptions {
    std::filesystem::path languageFolder;
    bool help = false;
    std::string error;  ///< what is wrong with the command line; empty when nothing
};

/// The folder "Language" beside the running program.
std::filesystem::path DefaultLanguageFolder();

/// Reads the arguments (without the program name). The language folder is the option's
/// (--language-dir DIR, --language-dir=DIR), else the environment variable's value (environmentFolder,
/// nullptr or empty when unset), else DefaultLanguageFolder().
SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments, const char* environmentFolder);

/// The usage text.
std::string SetupUsage();

}  // namespace setup
