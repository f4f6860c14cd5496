// Runs a piece of a test in a child process whose address space may grow only by a given amount, so that a
// test can hold code to a memory bound without measuring time.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>

namespace svc::testing {

/// The address space of this process in bytes (from /proc/self/statm); 0 when unknown.
inline std::size_t AddressSpaceBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(file, "%lu", &pages) == 1;
    std::fclose(file);
    return read ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

/// Runs body in a forked child whose address space may grow by at most `bytes` beyond its size at the fork
/// (more under the address sanitizer, whose quarantine keeps freed blocks mapped; no limit under the thread
/// sanitizer, whose shadow grows with the memory touched). True when body answered true within the bound;
/// false when it answered false, an allocation failed or the child died.
inline bool RunWithinMemory(std::size_t bytes, const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        bool limit = true;
#if defined(__SANITIZE_ADDRESS__)
        bytes += std::size_t{768} << 20;
#elif defined(__SANITIZE_THREAD__)
        limit = false;
#endif
        const std::size_t now = AddressSpaceBytes();
        if (limit && now != 0) {
            const rlimit bound{now + bytes, now + bytes};
            if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
        }
        try {
            _exit(body() ? 0 : 1);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "RunWithinMemory: allocation failed beyond the bound\n");
            _exit(2);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace svc::testing
