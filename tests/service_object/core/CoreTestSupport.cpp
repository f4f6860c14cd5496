// Fixtures of the core tests.
#include "CoreTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "common/config/DeviceEntry.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

// Backs the core tests with a printer entry writer, a hook and a sink that log calls in plain
// members, and a child process steered through two pipes. Start spawns the child and blocks until
// it reports on its stdout; Stop closes the pipe to its stdin and then reaps it.
extern char** environ;

namespace svc::testing {

void CoreTest::WritePrinterEntry(const std::u16string& name, int model, int paperPrinterWidth, int priority) {
    common::PrinterEntry entry;
    entry.name = name;
    entry.model = model;
    entry.paperPrinterWidth = paperPrinterWidth;
    entry.priority = priority;
    ASSERT_TRUE(common::SavePrinterEntry(entry));
}

void CRecordingHook::LockCommand() {
    ++m_lockCount;
    ++m_depth;
}

void CRecordingHook::UnlockCommand() {
    --m_depth;
}

bool CRecordingHook::SendData(std::span<const std::uint8_t> bytes) {
    // Depth rises with LockCommand and falls with UnlockCommand, so zero here means no lock is
    // open. The flag stays set after one such send.
    if (m_depth <= 0) {
        m_sentOutsideLock = true;
    }
    m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
    return true;
}

void CRecordingSink::RaiseStatusUpdate(long status, bool wait) {
    (void)wait;
    m_statusUpdates.push_back(status);
}

void CRecordingSink::RaiseError(long resultCodeExtended, long* response, bool wait) {
    (void)resultCodeExtended, (void)response, (void)wait;
}

void CRecordingSink::RaiseOutputComplete(long outputId, bool wait) {
    (void)outputId, (void)wait;
}

void CRecordingSink::SetFrozen(bool frozen) {
    m_frozenCalls.push_back(frozen);
}

void CRecordingSink::ClearEvents() {}

bool CLockHolderProcess::Start() {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) {
        return false;
    }
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // If the child kept this write end, its stdin would not reach end of file when Stop closes
    // m_toChild.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string program = TRW_CLAIM_LOCK_HOLDER;
    std::string dir = m_lockDir.string();
    char* argv[] = {program.data(), dir.data(), nullptr};
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    // Without the parent's copy, the read below returns 0 instead of blocking if the child exits
    // without reporting.
    close(fromChild[1]);
    // Stored before rc is checked, so that Stop also closes the pipe after a failed spawn.
    m_toChild = toChild[1];
    if (rc != 0) {
        m_pid = -1;
        close(fromChild[0]);
        return false;
    }
    char buffer[8] = {};
    const ssize_t n = read(fromChild[0], buffer, 5);
    close(fromChild[0]);
    return n == 5 && std::string(buffer, 5) == "held\n";
}

void CLockHolderProcess::Stop() {
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Resetting the id makes a second Stop, such as the destructor's, do nothing.
        m_pid = -1;
    }
}

}  // namespace svc::testing
