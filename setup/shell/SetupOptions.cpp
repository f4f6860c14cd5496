// The command line of KT5500Setup and where its language files are.
#include "shell/SetupOptions.h"

#include <system_error>

namespace setup {

std::filesystem::path DefaultLanguageFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::path("Language");
    }
    return program.parent_path() / "Language";
}

SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments, const char* environmentFolder) {
    SetupOptions options;
    std::string folder;
    const std::string option = "--language-dir";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == option) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                options.error = option + " needs a folder";
                return options;
            }
            folder = arguments[++i];
        } else if (argument.rfind(option + "=", 0) == 0) {
            folder = argument.substr(option.size() + 1);
            if (folder.empty()) {
                options.error = option + " needs a folder";
                return options;
            }
        } else {
            options.error = "unknown argument: " + argument;
            return options;
        }
    }
    if (!folder.empty()) {
        options.languageFolder = folder;
    } else if (environmentFolder != nullptr && *environmentFolder != '\0') {
        options.languageFolder = environmentFolder;
    } else {
        options.languageFolder = DefaultLanguageFolder();
    }
    return options;
}

std::string SetupUsage() {
    return "usage: KT5500Setup [--language-dir DIR]\n"
           "  --language-dir DIR  the folder of the GUI language files (default: $TRW_LANGUAGE_DIR, else\n"
           "                      \"Language\" beside the program)\n"
           "The configuration store is $TRW_CONFIG_STORE, else the machine's store.\n";
}

}  // namespace setup
