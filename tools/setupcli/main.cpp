// trw-setup: the printer and cash drawer entries from the command line (SetupCli.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/setupcli/SetupCli.h"

int main(int argc, char** argv) {
    return tools::RunSetupCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
