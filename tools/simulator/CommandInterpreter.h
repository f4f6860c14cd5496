// The text commands that steer a simulated printer (the console and socket interface of trw-printer-sim).
#pragma once

#include <string>
#include <string_view>

#include "tools/simulator/PrinterSimulator.h"

namespace sim {

/// Runs one command line against a simulator and answers one line of text: "ok", "error: ..." or the asked
/// information. "quit" sets quit. "help" lists the commands.
std::string ExecuteCommand(CPrinterSimulator& printer, std::string_view line, bool& quit);

/// The command list shown by "help".
std::string CommandHelp();

}  // namespace sim
