// The command line of KT5500Setup and where its language files are.
#include "shell/SetupOptions.h"

#include <optional>
#include <system_error>

namespace setup {
namespace {

/// The value of "--name VALUE" or "--name=VALUE" at arguments[i] (advancing i past VALUE); nullopt when the
/// argument is another one, an empty value when VALUE is missing or empty.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        // Takes the next argument whatever it looks like, so "--language-dir --help" names a
        // folder "--help". At the end of the list the empty value lets ParseSetupOptions report
        // that the folder is missing.
        return i + 1 < arguments.size() ? arguments[++i] : std::string();
    }
    // The "=" is part of the prefix, so a longer option that merely begins with the same letters
    // does not match.
    if (argument.rfind(name + "=", 0) == 0) {
        return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultLanguageFolder() {
    std::error_code error;
    // On Linux this link names the running executable, so the result does not depend on the
    // working directory or on how the program was started.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::path("/usr/share/trwprn/Language");
    }
    // Two steps up from the executable: /opt/trw/bin/KT5500Setup gives
    // /opt/trw/share/trwprn/Language.
    return (program.parent_path().parent_path() / "share" / "trwprn" / "Language").lexically_normal();
}

std::filesystem::path UserTemplateFolder(const char* xdgDataHome, const char* home) {
    // Testing the first character also passes over an empty value, whose first character is the
    // terminator.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return std::filesystem::path(xdgDataHome) / "trwprn" / "Language";
    }
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share" / "trwprn" / "Language";
    }
    return {};
}

// Stops at the first error and returns before the language folder is set, so callers must check
// error before they use the folders. Of a repeated option the last value counts.
SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments, const char* environmentFolder) {
    SetupOptions options;
    std::string folder;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            // Later arguments are still checked, so help and error can both be set.
            options.help = true;
            continue;
        }
        const std::optional<std::string> language = OptionValue(arguments, i, "--language-dir");
        // Tried only when the first option did not match, because a match may already have moved i
        // on to the value. With "--language-dir --write-template X", a second try would take the
        // folder's name for an option and swallow X.
        const std::optional<std::string> write =
            language ? std::nullopt : OptionValue(arguments, i, "--write-template");
        if (!language && !write) {
            options.error = "unknown argument: " + argument;
            return options;
        }
        if ((language ? *language : *write).empty()) {
            options.error = std::string(language ? "--language-dir" : "--write-template") + " needs a folder";
            return options;
        }
        if (language) {
            folder = *language;
        } else {
            options.writeTemplateFolder = *write;
        }
    }
    // Empty values were refused above, so an empty folder here means the option was not given.
    if (!folder.empty()) {
        options.languageFolder = folder;
        options.languageFolderChosen = true;
    } else if (environmentFolder != nullptr && *environmentFolder != '\0') {
        options.languageFolder = environmentFolder;
        options.languageFolderChosen = true;
    } else {
        options.languageFolder = DefaultLanguageFolder();
    }
    return options;
}

std::string SetupUsage() {
    return "usage: KT5500Setup [--language-dir DIR]\n"
           "       KT5500Setup --write-template DIR\n"
           "The setup program of the TRW receipt printers and cash drawers (needs a graphical display; "
           "without\n"
           "one, trw-setup does the same on the command line).\n"
           "  --language-dir DIR    the folder of the GUI language files (default: $TRW_LANGUAGE_DIR, else\n"
           "                        share/trwprn/Language beside the program's folder, "
           "/usr/share/trwprn/Language\n"
           "                        when installed)\n"
           "  --write-template DIR  write the built-in English texts as DIR/def.xml, the template "
           "translators\n"
           "                        copy, and end\n"
           "On every start the program writes that template into the language folder named by "
           "--language-dir\n"
           "or $TRW_LANGUAGE_DIR, else into $XDG_DATA_HOME/trwprn/Language "
           "(~/.local/share/trwprn/Language).\n"
           "The configuration store is $TRW_CONFIG_STORE, else the machine's store.\n";
}

}  // namespace setup
