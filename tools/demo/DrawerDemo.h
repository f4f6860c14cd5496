// The cash drawer part of the demo: open the drawer after the receipt and wait until it is closed.
#pragma once

#include <string>

namespace sim {
class CPrinterSimulator;
}

namespace demo {

/// Writes a drawer entry "DemoDrawer" for the printer entry printerLdn, opens the CashDrawer service object
/// on it, enables it (sharing the printer link with a printer service object of this process, if any),
/// opens the drawer, waits with beeps until the simulated printer closes it by itself, and prints each step
/// with its result and the drawer events the application received. True when every step succeeded.
/// Call it on the application's thread after the receipt; the simulator must be running.
bool RunDrawerDemo(const std::u16string& printerLdn, sim::CPrinterSimulator& simulator);

}  // namespace demo
