// Test helper: holds the printer claim lock until its standard input closes.
// Usage: claim_lock_holder <named object directory>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Sync.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    platform::SetNamedObjectDirectory(argv[1]);
    platform::HANDLE lock = platform::CreateMutex(false, u"Global\\POSPinterVX6");
    if (lock == nullptr) {
        return 3;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    platform::CloseHandle(lock);
    return 0;
}
