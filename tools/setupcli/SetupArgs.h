// The command line of trw-setup: its help texts, the arguments read and the text helpers of its messages.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tools::setupcli {

extern const char* const kMainHelp;
extern const char* const kPrinterHelp;
extern const char* const kDrawerHelp;

struct Args {
    std::vector<std::string> words;
    std::multimap<std::string, std::string> options;
    bool json = false;
    bool help = false;
    bool sharePort = false;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    /// The last value given for an option.
    std::optional<std::string> Get(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;
};

extern const std::set<std::string> kPrinterOptions;
extern const std::set<std::string> kDrawerOptions;

/// A failure with its exit status; the message is shown as "trw-setup: message".
struct Failure {
    int status;
    std::string message;
};

std::optional<Failure> ParseArgs(const std::vector<std::string>& raw, Args& args, std::string& store);

std::string Lower(std::string text);
/// A whole decimal number from min to max.
std::optional<int> ParseNumber(const std::string& text, int min, int max);
std::string Quoted(const std::u16string& text);
/// Columns a text takes in a terminal: two for the wide characters of East Asian scripts, one for others.
std::size_t Columns(const std::u16string& text);
std::string Joined(const std::vector<std::u16string>& texts);

}  // namespace tools::setupcli
