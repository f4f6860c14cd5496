// The settings of trw-setup's entries: the two kinds of entry, the options put into a printer or drawer
// setting with the setup program's rules, and the alias rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/CashDrawerSetting.h"
#include "editors/PrinterSetting.h"
#include "tools/setupcli/SetupArgs.h"

namespace tools::setupcli {

extern const char* const kPortTypeNames[4];
extern const char16_t* const kPortTypeTexts[4];
extern const char16_t* const kFlowTexts[3];

/// What differs between the printer and drawer commands.
struct Kind {
    bool printer;
    const char* word;             ///< "printer", "drawer"
    const char16_t* entryWord;    ///< in the entry rules' messages: "printer", "cash drawer"
    std::u16string_view classKey;
    const char* help;
};

extern const Kind kPrinterKind;
extern const Kind kDrawerKind;

bool EntryExists(const Kind& kind, const std::u16string& name);
Failure NoEntry(const Kind& kind, const std::u16string& name);

/// Why an alias cannot be added to the entry `name`: a bad name, an alias that leads to another entry, or
/// the name of an entry (an application opening it would reach that entry).
std::optional<std::string> AliasProblem(const Kind& kind, const std::u16string& name, const std::u16string& alias);
/// Adds the aliases to the list (an alias already there, in any letter case, is kept once).
std::optional<std::string> AddAliases(const Kind& kind, const std::u16string& name,
                                      const std::vector<std::string>& aliases, std::vector<std::u16string>& list);

/// Puts the printer options into the setting and checks the whole entry as the properties dialog would
/// store it; portChanged tells whether the port or its type was set.
std::optional<std::string> ApplyPrinterOptions(const Args& args, editors::CPrinterSetting& s, bool& portChanged);
/// The question the dialog asks before two printer entries share a port, as a refusal.
std::optional<std::string> SharedPort(const Args& args, const editors::CPrinterSetting& s, const std::u16string& ownName);
std::optional<Failure> ApplyDrawerOptions(const Args& args, editors::CCashDrawerSetting& s);

}  // namespace tools::setupcli
