// Helper process of the link tests: tries to open the printer link on a port and says whether it could.
// Usage: link_port_opener <port path> <lock directory>; exit code 0 opened, 1 not opened, 2 bad usage.
#include <cstdio>

#include "platform/Sync.h"
#include "platform/Text.h"
#include "platform/UsbRestart.h"
#include "service_object/link/VX6100DLL.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    platform::SetNamedObjectDirectory(argv[2]);
    platform::SetUsbSysfsRoot("/nonexistent-trw-sysfs");
    svc::CVX6100DLL& link = svc::CVX6100DLL::Instance();
    const bool opened = link.OpenLink(platform::Utf8ToUtf16(argv[1]), 9600, 0, svc::kPortTypeSerial);
    if (opened) link.CloseLink();
    std::printf("%s\n", opened ? "opened" : "refused");
    return opened ? 0 : 1;
}
