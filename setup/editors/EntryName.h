// Names that the installer types for device entries and aliases, and the model names of the printers.
#pragma once

#include <optional>
#include <string>

namespace setup {
class CLanguageTable;
}

namespace editors {

/// Why a device or alias name cannot be stored, as a message for the installer; nullopt for a good name.
/// A name is one key or value name of the configuration store: not empty, no backslash (it would reach
/// another key), no control characters and no blanks at either end (they make names that look alike).
/// The text is the language table's when one is given, else the built-in English.
std::optional<std::u16string> EntryNameProblem(const std::u16string& name,
                                               const setup::CLanguageTable* texts = nullptr);

/// The model number of a model name (common/models), without regard to letter case; -1 for no model.
int ModelFromText(const std::u16string& text);

}  // namespace editors
