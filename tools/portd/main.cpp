// trw-portd: offers network, USB printer-class and parallel printers as serial ports (pseudo-terminals found
// by the virtual serial port list), one for every configuration record in the store.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ports/PortsManager.h"
#include "platform/Registry.h"
#include "tools/portd/Log.h"
#include "tools/portd/PortService.h"

namespace {

// Starts the port service from the command line and keeps it running until SIGTERM or SIGINT
// arrives. The options are read first, because --store has to take effect before --check queries
// the store or the service is built. With --check the answer is the exit status and no service is
// started. Otherwise main installs the signal handling, passes g_stop to the service's Run, and
// calls StopAll once Run has returned.
std::atomic<bool> g_stop{false};

// Just sets the flag: few calls are permitted inside a signal handler, so closing down is left to
// main.
void OnSignal(int) {
    g_stop = true;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: trw-portd [--store FILE] [--run-dir DIR] [--port-group GROUP] [--usb-dir DIR]\n"
                 "                 [--parallel-dir DIR] [--scan-ms N] [--max-retry-ms N]\n"
                 "  --store FILE        the configuration store (default: TRW_CONFIG_STORE or the machine's)\n"
                 "  --run-dir DIR       where the ports' stable paths DIR/COMn live (default /run/trw-portd)\n"
                 "  --port-group GROUP  the group that may open the ports (mode 0660; default: the service's)\n"
                 "  --usb-dir DIR       the USB printer-class devices lpN (default /dev/usb)\n"
                 "  --parallel-dir DIR  the parallel printer devices lpN, lp0 being LPT1 (default /dev)\n"
                 "  --scan-ms N         how often the store is read for changed records (default 1000)\n"
                 "  --max-retry-ms N    the longest wait between reconnects (default 5000)\n"
                 "  --check             exit 0 when the store names a virtual port, 1 when it names none\n"
                 "                      (the systemd unit starts the service only then)\n");
}

bool ParseMs(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // Refuses an empty text, trailing characters as in "500ms", zero, negative numbers and more
    // than one hour. An overflowing number comes back from strtol as LONG_MAX and fails the upper
    // limit too.
    return end != text && *end == '\0' && value > 0 && value <= 3'600'000;
}

/// Whether the store holds at least one virtual port record (served or refused: either is worth a log).
bool StoreNamesAPort() {
    platform::RegistryKey root;
    return root.Open(platform::HKEY_LOCAL_MACHINE, common::kVirtualSerialDriverKey, platform::KEY_READ) ==
               platform::ERROR_SUCCESS &&
           !root.EnumSubKeys().empty();
}

}  // namespace

int main(int argc, char** argv) {
    portd::ServiceOptions options;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but is the last word matches no branch below and ends in
        // the usage text.
        const bool hasValue = i + 1 < argc;
        long ms = 0;
        if (arg == "--check") {
            check = true;
        } else if (arg == "--store" && hasValue) {
            platform::SetRegistryStorePath(argv[++i]);
        } else if (arg == "--run-dir" && hasValue) {
            options.runDir = argv[++i];
        } else if (arg == "--port-group" && hasValue) {
            options.portGroup = argv[++i];
        } else if (arg == "--usb-dir" && hasValue) {
            options.devices.usbDir = argv[++i];
        } else if (arg == "--parallel-dir" && hasValue) {
            options.devices.parallelDir = argv[++i];
        } else if (arg == "--scan-ms" && hasValue && ParseMs(argv[++i], ms)) {
            options.scanInterval = std::chrono::milliseconds(ms);
        } else if (arg == "--max-retry-ms" && hasValue && ParseMs(argv[++i], ms)) {
            options.timing.maxRetry = std::chrono::milliseconds(ms);
        } else {
            // Reached by unknown words, missing values and times that ParseMs refuses. arg still
            // holds the option's name even if i has moved on, so just a request for help exits
            // with 0.
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (check) {
        // Comes after the whole command line has been read, so a --store that follows --check
        // counts, and before --run-dir is checked, which this query does not use.
        return StoreNamesAPort() ? 0 : 1;
    }
    if (options.runDir.empty() || options.runDir.front() != '/') {
        std::fprintf(stderr, "trw-portd: --run-dir must be an absolute path\n");
        return 2;
    }
    // Zeroed, so SA_RESTART is not set and a blocking call can return with EINTR on a signal
    // instead of resuming. SIGPIPE is ignored below so that writing to a closed connection fails
    // with EPIPE rather than ending the process.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    portd::Log("serving the records of " + platform::RegistryStorePath() + "; ports in " + options.runDir);
    portd::CPortService service(options);
    service.Run(g_stop);
    service.StopAll();
    portd::Log("stopped");
    return 0;
}
