// Names that the installer types for device entries and aliases, and the model names of the printers.
#pragma once

#include <optional>
#include <string>

namespace editors {

/// Why a device or alias name cannot be stored, as a message for the installer; nullopt for a good name.
/// A name is one key or value name of the configuration store: not empty, no backslash (it would reach
/// another key), no control characters and no blanks at either end (they make names that look alike).
std::optional<std::u16string> EntryNameProblem(const std::u16string& name);

/// The model number of a model name, without regard to letter case: "KT5500" 0, "VX6300TH" 1, else -1.
int ModelFromText(const std::u16string& text);

}  // namespace editors
