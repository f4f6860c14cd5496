// Names that the installer types for device entries and aliases, and model names.
#include "editors/EntryName.h"

#include <algorithm>

#include "common/models/ModelCatalog.h"
#include "shell/LanguageTable.h"
#include "shell/TextIds.h"

namespace editors {

namespace {

// Tests a typed name against one rule after another and answers with the message for the first
// rule it breaks, from the given language table or else the built-in English; model names are
// looked up in the shared catalog.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u3000'; }

}  // namespace

std::optional<std::u16string> EntryNameProblem(const std::u16string& name, const setup::CLanguageTable* texts) {
    using namespace setup::text_ids;
    const bool control = std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
    int problem = 0;
    // The empty test comes first because front() and back() further down need at least one
    // character.
    if (name.empty())
        problem = kEnterName;
    else if (name.find(u'\\') != std::u16string::npos)
        problem = kNameBackslash;
    else if (control)
        problem = kNameControl;
    else if (IsBlank(name.front()) || IsBlank(name.back()))
        problem = kNameBlank;
    if (problem == 0) return std::nullopt;
    return texts != nullptr ? texts->TextOr(problem) : setup::CLanguageTable::BuiltInEnglish(problem);
}

int ModelFromText(const std::u16string& text) { return common::ModelFromName(text); }

}  // namespace editors
