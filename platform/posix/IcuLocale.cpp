// The user's locale as a Windows language id, through ICU's table of Windows locale ids.
#include <unicode/uloc.h>

#include <cstdlib>
#include <string>

#include "platform/Locale.h"

namespace platform {
namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

std::uint16_t IdOf(const std::string& icuName) {
    // The low 16 bits of a locale id are its language id (the sort id sits above them).
    return static_cast<std::uint16_t>(uloc_getLCID(icuName.c_str()) & 0xFFFF);
}

// A language id names a territory when its sublanguage (the top six bits) is one; 0 is the bare language and
// 0x1E, 0x1F the script-neutral forms.
bool NamesTerritory(std::uint16_t id) {
    const int sublanguage = id >> 10;
    return sublanguage >= 1 && sublanguage <= 0x1D;
}

std::string Likely(const std::string& name) {
    char likely[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(name.c_str(), likely, sizeof likely, &status);
    return U_SUCCESS(status) ? std::string(likely) : name;
}

// "de_Latn_DE" -> "de_DE": the id table knows most territories without their script.
std::string WithoutScript(const std::string& name) {
    const auto first = name.find('_');
    if (first == std::string::npos) {
        return name;
    }
    const auto second = name.find('_', first + 1);
    const std::string part =
        name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (part.size() != 4) {
        return name;
    }
    return name.substr(0, first) + (second == std::string::npos ? "" : name.substr(second));
}

}  // namespace

std::uint16_t LanguageIdFromLocaleName(std::string_view localeName) {
    std::string name(localeName);
    std::string modifier;
    if (const auto at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at + 1);
        name.erase(at);
    }
    if (const auto dot = name.find('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return kEnglishUnitedStates;
    }
    std::string language = name;
    std::string territory;
    if (const auto underscore = name.find('_'); underscore != std::string::npos) {
        language = name.substr(0, underscore);
        territory = name.substr(underscore + 1);
    }
    std::string script;
    if (modifier == "latin") {
        script = "Latn";
    } else if (modifier == "cyrillic") {
        script = "Cyrl";
    }
    std::string full = language;
    if (!script.empty()) {
        full += "_" + script;
    }
    if (!territory.empty()) {
        full += "_" + territory;
    }
    // The name as it is, then with its likely script (sr_RS is written in Cyrillic), then without the script,
    // then the language in its most likely territory (de_XX and de become de_DE).
    std::uint16_t fallback = 0;
    const std::string bare = script.empty() ? language : language + "_" + script;
    for (const std::string& candidate :
         {full, Likely(full), WithoutScript(Likely(full)), WithoutScript(Likely(bare))}) {
        const std::uint16_t id = IdOf(candidate);
        if (NamesTerritory(id)) {
            return id;
        }
        if (fallback == 0) {
            fallback = id;
        }
    }
    return fallback != 0 ? fallback : kEnglishUnitedStates;
}

std::uint16_t UserDefaultLanguageId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return LanguageIdFromLocaleName(value);
        }
    }
    return kEnglishUnitedStates;
}

}  // namespace platform
