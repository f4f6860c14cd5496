// The command line of KT5500Setup and where its language files are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace setup {

/// The environment variable that moves the language folder (translators, tests).
inline constexpr const char* kLanguageFolderVariable = "TRW_LANGUAGE_DIR";

struct SetupOptions {
    std::filesystem::path languageFolder;
    /// True when the option or the environment named the language folder; the program then writes its
    /// template there too.
    bool languageFolderChosen = false;
    /// --write-template DIR: write the template def.xml into DIR and end (no display needed).
    std::filesystem::path writeTemplateFolder;
    bool help = false;
    std::string error;  ///< what is wrong with the command line; empty when nothing
};

/// The installed language folder: share/trwprn/Language beside the program's bin folder
/// (/usr/bin/KT5500Setup reads /usr/share/trwprn/Language).
std::filesystem::path DefaultLanguageFolder();

/// Where a user's copy of the template def.xml goes when the language folder is the installed one, which
/// users may not write: $XDG_DATA_HOME/trwprn/Language, else $HOME/.local/share/trwprn/Language (relative
/// values are ignored, as the XDG base directory rules ask). Empty when neither is set.
std::filesystem::path UserTemplateFolder(const char* xdgDataHome, const char* home);

/// Reads the arguments (without the program name). The language folder is the option's
/// (--language-dir DIR, --language-dir=DIR), else the environment variable's value (environmentFolder,
/// nullptr or empty when unset), else DefaultLanguageFolder().
SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments, const char* environmentFolder);

/// The usage text.
std::string SetupUsage();

}  // namespace setup
