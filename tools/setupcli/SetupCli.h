// trw-setup: the setup program's printer and cash drawer pages on the command line, for machines without a
// display (over SSH, in provisioning scripts). It lists, adds, changes, copies, renames and removes entries,
// manages their aliases and runs the Test buttons' tests, through the same settings, rules and tests as the
// setup program.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// Exit statuses of trw-setup.
inline constexpr int kSetupExitOk = 0;
inline constexpr int kSetupExitFailed = 1;        ///< the test failed, or the store could not be written
inline constexpr int kSetupExitUsage = 2;         ///< bad command line, value or name: nothing was written
inline constexpr int kSetupExitNotInstalled = 3;  ///< the OPOS Control Object cannot be created
inline constexpr int kSetupExitNoEntry = 4;       ///< no entry of that name

/// Runs trw-setup with the arguments after the program name; what it shows goes to out, errors to err.
int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
