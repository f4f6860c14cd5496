// What several benches set up the same way: a private store and lock directory, and the simulated printer as
// a process of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/UsbRestart.h"

extern char** environ;

namespace bench {

/// A private configuration store, lock directory and (empty) USB device tree for the run, removed at the end.
/// Path() is empty when the directory could not be made.
class CBenchDirectory {
public:
    explicit CBenchDirectory(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_dir = pattern;
        std::filesystem::create_directories(m_dir / "locks");
        platform::SetRegistryStorePath((m_dir / "config.db").string());
        platform::SetNamedObjectDirectory((m_dir / "locks").string());
        platform::SetUsbSysfsRoot((m_dir / "no-sysfs").string());
    }
    ~CBenchDirectory() {
        platform::SetUsbSysfsRoot({});
        platform::SetRegistryStorePath({});
        platform::SetNamedObjectDirectory({});
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    CBenchDirectory(const CBenchDirectory&) = delete;
    CBenchDirectory& operator=(const CBenchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

/// The simulated printer as a process of its own (its CPU is not the bench's), reading as fast as the bytes
/// come, its output to /dev/null. Its commands come on a pipe that carries none: it ends at end of input, or
/// when this object ends it.
class CSimulatorProcess {
public:
    CSimulatorProcess(const char* program, const std::string& linkPath) {
        if (pipe2(m_commands, O_CLOEXEC) != 0) return;
        char* argv[] = {const_cast<char*>(program), const_cast<char*>("--link"),
                        const_cast<char*>(linkPath.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_commands[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return;
        }
        for (int i = 0; i < 300 && !std::filesystem::exists(linkPath); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CSimulatorProcess() {
        for (const int fd : m_commands) {
            if (fd >= 0) close(fd);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CSimulatorProcess(const CSimulatorProcess&) = delete;
    CSimulatorProcess& operator=(const CSimulatorProcess&) = delete;

    bool Started() const { return m_pid > 0; }

private:
    int m_commands[2] = {-1, -1};
    pid_t m_pid = -1;
};

}  // namespace bench
