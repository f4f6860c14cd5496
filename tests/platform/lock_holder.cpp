// Second process for the named-mutex tests: runs commands read from standard input, one answer line each.
//   open NAME   -> "open <GetLastError>" or "open failed <error>"
//   wait MS     -> "wait <result>"
//   release     -> "release <BOOL>"
//   die         -> ends the process at once, without releasing anything
//   quit        -> "bye", normal exit
// argv[1] is the lock directory.
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/Sync.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::SetNamedObjectDirectory(argv[1]);
    platform::HANDLE mutex = nullptr;
    std::string command;
    while (std::cin >> command) {
        if (command == "open") {
            std::string name;
            std::cin >> name;
            mutex = platform::CreateMutex(false, std::u16string(name.begin(), name.end()).c_str());
            if (mutex == nullptr) {
                std::cout << "open failed " << platform::GetLastError() << std::endl;
            } else {
                std::cout << "open " << platform::GetLastError() << std::endl;
            }
        } else if (command == "wait") {
            platform::DWORD ms = 0;
            std::cin >> ms;
            std::cout << "wait " << platform::WaitForSingleObject(mutex, ms) << std::endl;
        } else if (command == "release") {
            std::cout << "release " << platform::ReleaseMutex(mutex) << std::endl;
        } else if (command == "die") {
            _exit(9);
        } else if (command == "quit") {
            std::cout << "bye" << std::endl;
            return 0;
        }
    }
    return 0;
}
