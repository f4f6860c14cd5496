// The command line of trw-pos: its commands, their options, the help texts and the exit statuses.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools::pos {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;        ///< the device answered an error
inline constexpr int kExitUsage = 2;         ///< bad command line, input file or store path
inline constexpr int kExitNotInstalled = 3;  ///< the Control Object cannot be created
inline constexpr int kExitNoEntry = 4;       ///< no device entry of that name

struct Options {
    std::string command;
    bool json = false;
    bool help = false;
    bool verbose = false;
    std::string store;                         ///< --store FILE; empty when not given
    std::vector<std::string> args;             ///< positional, after the command
    std::map<std::string, std::string> named;  ///< --name value / --flag (empty value)

    bool Has(const std::string& name) const { return named.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const {
        auto it = named.find(name);
        return it == named.end() ? fallback : it->second;
    }
};

/// Reads the arguments after the program name. A problem (unknown command or option, an option of another
/// command, a missing value) is answered as its message; the options are filled as far as they were read.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& raw, Options& out);

/// The help of the program, and of a command (nullptr for an unknown one).
const char* MainHelp();
const char* CommandHelp(const std::string& command);

/// Reports a command line problem with the command's usage lines on standard error (and the failure
/// object on standard output with --json); answers kExitUsage.
int Usage(const Options& options, const std::string& problem);

}  // namespace tools::pos
