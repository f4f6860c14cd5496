// Runs a piece of a test in a child process and holds its memory to a bound, so that a test can check how
// much memory code takes without measuring time.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>

namespace svc::testing {

/// Field `field` of /proc/self/statm (0: address space, 1: resident) in bytes; 0 when unknown.
inline std::size_t StatmBytes(int field) {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long values[2] = {0, 0};
    const bool read = std::fscanf(file, "%lu %lu", &values[0], &values[1]) == 2;
    std::fclose(file);
    return read ? values[field] * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

/// Runs body in a forked child. True when body answered true and the child's resident memory never grew by
/// more than `bytes` over what it had at the fork (the peak, as the kernel counts it). Under the address
/// sanitizer the bound grows by the quarantine and shadow memory; under the thread sanitizer, whose shadow
/// grows with every byte touched, only body's answer counts. The child's address space is also capped
/// (bound plus room for thread stacks and allocator arenas), so that a fault fails the test rather than
/// the machine.
inline bool RunWithinMemory(std::size_t bytes, const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        bool check = true;
#if defined(__SANITIZE_ADDRESS__)
        bytes += std::size_t{512} << 20;
        const bool cap = false;  // the sanitizer reserves its address space lazily
#elif defined(__SANITIZE_THREAD__)
        check = false;
        const bool cap = false;
#else
        const bool cap = true;
#endif
        const std::size_t start = StatmBytes(1);
        if (cap) {
            const rlim_t limit = StatmBytes(0) + bytes + (std::size_t{1} << 30);
            const rlimit bound{limit, limit};
            if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
        }
        bool answered = false;
        try {
            answered = body();
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "RunWithinMemory: an allocation failed\n");
            _exit(2);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
        if (check && peak > start + bytes) {
            std::fprintf(stderr, "RunWithinMemory: resident memory grew by %zu MB, the bound is %zu MB\n",
                         (peak - start) >> 20, bytes >> 20);
            _exit(4);
        }
        _exit(answered ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace svc::testing
