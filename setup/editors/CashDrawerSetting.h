// One cash drawer entry of the configuration store in memory, as the setup program edits it.
#pragma once

#include <string>
#include <vector>

namespace editors {

class CCashDrawerSetting {
public:
    /// The setup program's defaults, name empty.
    void Reset() { *this = CCashDrawerSetting{}; }
    /// Reads the entry `name`: values that exist replace the fields and the aliases are rebuilt. False when
    /// the entry cannot be opened.
    bool Load(const std::u16string& name);
    /// Writes the entry and replaces its aliases by the alias list, as one change. False (nothing written)
    /// when the store refuses, or when the name or an alias is not a storable name (EntryNameProblem).
    bool Save() const;

    static bool RemoveEntry(const std::u16string& name);
    /// The cash drawer entries of this service object, in the store's order.
    static std::vector<std::u16string> ListEntries();
    static std::vector<std::u16string> ReadAliases(const std::u16string& name);
    static bool RemoveAliases(const std::u16string& name);

    /// List texts: the pulse time as decimal text; "Open" (0), "Close" (1), else empty text.
    static std::u16string PulseText(int pulseOnTime);
    static std::u16string PinText(int pinLowMeaning);

    int pulseOnTime = 52;  ///< ms
    int pinLowMeaning = 0;  ///< 0: a low sense pin means open; 1: closed
    std::u16string name;
    std::u16string printer;  ///< the printer entry whose port drives the drawer
    std::vector<std::u16string> aliases;
};

}  // namespace editors
