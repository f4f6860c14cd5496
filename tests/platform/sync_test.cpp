// Mutexes (unnamed, named, across processes), events, waits, critical sections and the tick count.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sync.h"
#include "platform/Thread.h"

// Checks Win32-style handles, waits, critical sections and the tick count, within one process and
// against a helper process. SyncTest gives each test its own directory for the files behind named
// mutexes, and LockHolder starts the helper on that same directory, so both processes meet on the
// same locks. Commands go to the helper through one pipe and reply lines come back through
// another, which keeps the two in step. A mutex never blocks the thread that owns it, so checks
// for blocking run through OnOtherThread or in the helper.
extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh lock directory for each test.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char pattern[] = "/tmp/trw-sync-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Has to happen before a test creates a named mutex, or its file would land outside m_dir.
        SetNamedObjectDirectory(m_dir);
    }
    void TearDown() override {
        SetNamedObjectDirectory("");
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_dir, ignored);
    }

    // Runs `body` on another thread and answers its result.
    template <class F>
    static DWORD OnOtherThread(F body) {
        DWORD result = 0;
        // join makes reading result safe without an atomic. The thread has ended when this
        // returns, so a mutex that body took and did not release is abandoned.
        std::thread([&] { result = body(); }).join();
        return result;
    }

    std::string m_dir;
};

// The helper process of the cross-process tests, driven line by line through pipes.
class LockHolder {
public:
    // Starts the helper with its standard input and output on two pipes. O_CLOEXEC keeps the
    // parent's pipe ends out of the helper; the copies made by dup2 do not carry that flag, so
    // descriptors 0 and 1 survive the exec.
    explicit LockHolder(const std::string& lockDir) {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::string path = TRW_LOCK_HOLDER;
        char* argv[] = {path.data(), const_cast<char*>(lockDir.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop the helper's ends. With fromChild[1] still open here, a read after
        // the helper's death would never see the end of the stream.
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fdopen(fromChild[0], "r");
    }
    // The input pipe has to be closed before waitpid: the helper leaves at end of input, so
    // waiting first would hang.
    ~LockHolder() {
        if (m_in >= 0) close(m_in);  // end of input: the helper exits
        if (m_out != nullptr) fclose(m_out);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    // Sends one command and answers the reply line (without the newline); empty when the helper is gone.
    std::string Ask(const std::string& command) {
        Send(command);
        char line[128];
        // Blocks until the helper has answered, so the command's effect is in place when the
        // caller goes on.
        if (fgets(line, sizeof line, m_out) == nullptr) return {};
        std::string reply(line);
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }
    // Reads no reply. If a command sent this way is answered, the next Ask would take that stale
    // line as its own.
    void Send(const std::string& command) {
        std::string text = command + "\n";
        ASSERT_EQ(write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Lets the helper die without releasing anything and reaps it.
    void Die() {
        Send("die");
        int status = 0;
        // Returns only when the helper has really ended, so callers can rely on its being gone.
        ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
};

TEST_F(SyncTest, UnnamedMutexIsRecursiveAndOwnedByOneThread) {
    HANDLE mutex = CreateMutex(false, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The second wait by the owner succeeds and raises the count to two. It then takes two
    // releases to free the mutex: after the first the other thread still times out, and a third
    // release fails.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 10); }), WAIT_TIMEOUT);
    // GetLastError is read in the thread whose release failed, not in the test's own thread.
    EXPECT_EQ(OnOtherThread([&] { return static_cast<DWORD>(ReleaseMutex(mutex) ? 0 : GetLastError()); }),
              static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 10); }), WAIT_TIMEOUT)
        << "still held once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD r = WaitForSingleObject(mutex, 10);
                  // Without this release the thread would end as owner and leave the mutex
                  // abandoned.
                  ReleaseMutex(mutex);
                  return r;
              }),
              WAIT_OBJECT_0);
    HANDLE owned = CreateMutex(true, nullptr);
    // With initial ownership the creator holds the mutex without a wait, and one release gives it
    // up.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(owned, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(owned));
    EXPECT_TRUE(CloseHandle(owned));
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, ClosedAndBogusHandlesFailCleanly) {
    HANDLE event = CreateEvent(false, false);
    ASSERT_TRUE(CloseHandle(event));
    // No handle is created after the close, so the old value of event cannot have been handed out
    // again.
    for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_FALSE(ReleaseMutex(bad));
        // WAIT_FAILED, not WAIT_TIMEOUT: a bad handle must not look like a busy object.
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    }
}

TEST_F(SyncTest, NamedMutexAlreadyExistsWhileAnyHandleIsOpen) {
    HANDLE first = CreateMutex(false, u"OPOSCMDSET");
    ASSERT_NE(first, nullptr);
    // A successful CreateMutex also sets the last error, the only sign of whether the name was
    // new. It has to be read before another call changes it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutex(true, u"OPOSCMDSET");  // existed: initial ownership is not taken
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Shows that the second opener does not own the mutex despite asking for it.
    EXPECT_FALSE(ReleaseMutex(second));

    // Both handles are one mutex: ownership through one blocks the other.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 10); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(second));  // same thread, same mutex

    // The name lives as long as one handle to it is open. Closing first leaves second, so third
    // still finds the name; after both are closed, fresh starts anew.
    EXPECT_TRUE(CloseHandle(first));
    HANDLE third = CreateMutex(false, u"OPOSCMDSET");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "second handle still open";
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));
    HANDLE fresh = CreateMutex(false, u"OPOSCMDSET");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(fresh));
}

TEST_F(SyncTest, GlobalAndSessionNamespacesAreDistinct) {
    HANDLE global = CreateMutex(false, u"Global\\POSPinterVX6");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE session = CreateMutex(false, u"POSPinterVX6");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE local = CreateMutex(false, u"Local\\POSPinterVX6");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "Local\\ is the session namespace";
    EXPECT_NE(NamedObjectPath(u"Global\\POSPinterVX6"), NamedObjectPath(u"POSPinterVX6"));
    EXPECT_EQ(WaitForSingleObject(global, 0), WAIT_OBJECT_0);
    // This needs another thread. The owner of global could take session even if the two names were
    // one mutex, as a repeated wait by the owner succeeds.
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD r = WaitForSingleObject(session, 0);
                  if (r == WAIT_OBJECT_0) ReleaseMutex(session);
                  return r;
              }),
              WAIT_OBJECT_0);
    ReleaseMutex(global);
    for (HANDLE h : {global, session, local}) CloseHandle(h);
}

TEST_F(SyncTest, NamesBecomeFilesInsideTheLockDirectory) {
    struct Case {
        std::u16string name;
        DWORD error;  // ERROR_SUCCESS: usable
    };
    // Separators, leading dots and non-ASCII letters are accepted and must still give a file
    // directly inside the lock directory. A prefix with nothing after it is no name, and 300
    // characters are too long.
    const Case cases[] = {
        {u"../../etc/passwd", ERROR_SUCCESS},
        {u"a/b\\c d", ERROR_SUCCESS},
        {u".hidden", ERROR_SUCCESS},
        {u"Gr\u00fc\u00dfe", ERROR_SUCCESS},
        {u"Global\\", static_cast<DWORD>(ERROR_INVALID_NAME)},
        {std::u16string(300, u'x'), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE)},
    };
    for (const Case& c : cases) {
        // Clears the last error so that a code left by an earlier case cannot satisfy the check
        // below.
        SetLastError(0);
        HANDLE h = CreateMutex(false, c.name.c_str());
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(h, nullptr);
        fs::path path = NamedObjectPath(c.name.c_str());
        // The parent is compared exactly, so "../../etc/passwd" passes only if its dots and
        // slashes do not act as a path.
        EXPECT_EQ(path.parent_path(), fs::path(m_dir) / "session");
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        CloseHandle(h);
    }
}

TEST_F(SyncTest, NamesThatDifferOnlyInLoneSurrogatesAreDifferentLocks) {
    // A conversion that replaced each lone surrogate with U+FFFD would give the first three names
    // the same file as the fourth. Dropping them would make them equal to plain "lock".
    const std::u16string names[] = {
        std::u16string(u"lock") + char16_t(0xD800), std::u16string(u"lock") + char16_t(0xDBFF),
        std::u16string(u"lock") + char16_t(0xDC00), u"lock\uFFFD", u"lock",
        std::u16string(u"lock") + char16_t(0xD800) + char16_t(0xDC00)};  // the last is a pair: U+10000
    std::vector<HANDLE> handles;
    std::vector<fs::path> paths;
    for (const auto& name : names) {
        // The handles stay open through the loop, so a name that shares a lock with an earlier one
        // shows up as ERROR_ALREADY_EXISTS.
        handles.push_back(CreateMutex(false, name.c_str()));
        ASSERT_NE(handles.back(), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "shares a lock with an earlier name";
        paths.push_back(NamedObjectPath(name.c_str()));
    }
    // Sorting puts equal paths side by side, where adjacent_find can see them.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    for (HANDLE h : handles) CloseHandle(h);
}

TEST_F(SyncTest, SymlinkPlantedAtLockFileIsRefused) {
    std::string target = m_dir + "/victim";
    std::ofstream(target) << "keep";
    // Asking for the path must not create the lock file, or the symlink call would fail. The
    // directory around it has to exist afterwards, though.
    std::string path = NamedObjectPath(u"OPOSPRNLOCKER");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(CreateMutex(false, u"OPOSPRNLOCKER"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    std::string content;
    std::ifstream(target) >> content;
    // The refusal alone is not enough: the target must not have been truncated or written through
    // the link.
    EXPECT_EQ(content, "keep");

    // A hard link to a file of ours is refused too: the mutex would write into it.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(link(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(CreateMutex(false, u"OPOSPRNLOCKER"), nullptr);
    std::ifstream(target) >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(SyncTest, DefaultDirectoriesAreNotTmpItself) {
    SetNamedObjectDirectory("");
    const char* savedLockDir = std::getenv("TRW_LOCK_DIR");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The values are copied because setenv and unsetenv may invalidate the pointers from getenv.
    // Later the pointers serve only to tell whether a variable was set.
    std::string lockDir = savedLockDir ? savedLockDir : "";
    std::string runtime = savedRuntime ? savedRuntime : "";
    unsetenv("TRW_LOCK_DIR");

    setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    EXPECT_EQ(fs::path(NamedObjectPath(u"OPOSCMDSET")).parent_path(), fs::path(m_dir) / "trwprn");

    unsetenv("XDG_RUNTIME_DIR");
    // With neither variable set, the session and the global name must both still lead to a real
    // directory of their own below /tmp or elsewhere.
    for (const char16_t* name : {u"OPOSCMDSET", u"Global\\POSPinterVX6"}) {
        fs::path dir = fs::path(NamedObjectPath(name)).parent_path();
        EXPECT_NE(dir, fs::path("/tmp")) << dir;
        EXPECT_NE(dir, fs::path("/")) << dir;
        struct stat st {};
        // lstat does not follow links, so a symlink in place of the directory fails the S_ISDIR
        // check.
        ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Group and others must have no access if the directory is ours and not sticky. A sticky
        // directory or one owned by another user is left out of this check.
        if (st.st_uid == geteuid() && (st.st_mode & S_ISVTX) == 0) {
            EXPECT_EQ(st.st_mode & 077, 0u) << dir << " is private";
        }
    }

    // A variable that was not set before stays unset.
    if (savedRuntime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (savedLockDir) setenv("TRW_LOCK_DIR", lockDir.c_str(), 1);
    SetNamedObjectDirectory(m_dir);
}

TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandonedToTheNextWaiter) {
    // Runs once for an unnamed and once for a named mutex; both must report abandonment alike.
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"OPOSCMDLOCKER"}) {
        HANDLE mutex = CreateMutex(false, name);
        ASSERT_NE(mutex, nullptr);
        std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
        EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED_0);
        EXPECT_TRUE(ReleaseMutex(mutex)) << "an abandoned mutex is the waiter's";
        // The release in between made the mutex sound again, so this wait gives the plain result.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

TEST_F(SyncTest, SecondProcessSeesExistingMutexAndBlocksTimedWaits) {
    HANDLE mutex = CreateMutex(false, u"Global\\POSPinterVX6");
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    {
        LockHolder holder(m_dir);
        // The helper answers with decimal codes: 183 is ERROR_ALREADY_EXISTS, 258 is WAIT_TIMEOUT
        // and 0 is success.
        EXPECT_EQ(holder.Ask("open Global\\POSPinterVX6"), "open 183");
        EXPECT_EQ(holder.Ask("wait 0"), "wait 0");
        EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);

        // Released by the other process while this one waits.
        std::thread release([&] {
            // Gives the main thread time to block first, so that the release has a waiter to wake.
            Sleep(20);
            EXPECT_EQ(holder.Ask("release"), "release 1");
        });
        EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
        // Must come before the next Ask, since both threads would otherwise use the same pipes at
        // once.
        release.join();
        EXPECT_EQ(holder.Ask("wait 20"), "wait 258") << "this process holds it now";
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(holder.Ask("wait 1000"), "wait 0");
        EXPECT_EQ(holder.Ask("release"), "release 1");
    }
    // The helper has gone: this process is the only opener again.
    CloseHandle(mutex);
    HANDLE again = CreateMutex(false, u"Global\\POSPinterVX6");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    {
        LockHolder holder(m_dir);
        EXPECT_EQ(holder.Ask("open POSPinterVX6"), "open 0") << "the session namespace is another one";
    }
    CloseHandle(again);
}

// A thread that owns a named mutex uses it again (the same handle, a second handle of the name, a wait on
// several objects, a guard) without touching the lock file; only the first wait and the last release do, and
// another process stays locked out until that last release.
TEST_F(SyncTest, NestedUseOfAHeldNamedMutexMakesNoLockFileCalls) {
    HANDLE mutex = CreateMutex(false, u"OPOSCMDSET");
    HANDLE second = CreateMutex(false, u"OPOSCMDSET");
    HANDLE event = CreateEvent(true, false);
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(second, nullptr);
    LockHolder holder(m_dir);
    ASSERT_EQ(holder.Ask("open OPOSCMDSET"), "open 183");

    // Taken after the opens, so the growth up to taken comes from the first wait alone.
    const std::uint64_t before = NamedLockFileCalls();
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    const std::uint64_t taken = NamedLockFileCalls();
    EXPECT_GT(taken, before) << "the first wait locks the file";

    // The event is not set and has index 0, so a wait for either object must return index 1, the
    // mutex.
    const HANDLE both[2] = {event, second};
    struct Use {
        const char* what;
        std::function<bool()> take;
        // How many releases are due after take; a wrong number would free the outer hold or leave
        // one too many.
        int levels;
    };
    const Use uses[] = {
        {"same handle", [&] { return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0; }, 1},
        {"second handle", [&] { return WaitForSingleObject(second, 1000) == WAIT_OBJECT_0; }, 1},
        {"wait any", [&] { return WaitForMultipleObjects(2, both, false, 0) == WAIT_OBJECT_0 + 1; }, 1},
        {"wait all",
         [&] {
             SetEvent(event);
             const bool ok = WaitForMultipleObjects(2, both, true, 0) == WAIT_OBJECT_0;
             // The event is manual-reset and would stay set, which would change the result of a
             // later wait on both.
             ResetEvent(event);
             return ok;
         },
         1},
        {"three deep",
         [&] {
             return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 &&
                    WaitForSingleObject(second, 0) == WAIT_OBJECT_0 &&
                    WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
         },
         3},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.what);
        EXPECT_TRUE(use.take());
        {
            // The guard adds one level and drops it at the end of the block, so levels does not
            // count it.
            MutexGuard guard(second, 0);
            EXPECT_TRUE(guard.Owns());
        }
        // Alternates between the handles: three levels are released through second, mutex and
        // second. Either handle works, as both stand for one mutex.
        for (int i = 0; i < use.levels; ++i) EXPECT_TRUE(ReleaseMutex(i % 2 == 0 ? second : mutex));
        // The hold taken before the loop keeps the count above zero, so neither the nested waits
        // nor their releases may reach the file.
        EXPECT_EQ(NamedLockFileCalls(), taken);
        EXPECT_EQ(holder.Ask("wait 0"), "wait 258") << "still held by this process";
    }

    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_GT(NamedLockFileCalls(), taken) << "the last release unlocks the file";
    EXPECT_FALSE(ReleaseMutex(mutex));
    // The helper takes the lock now, which proves that the last release reached other processes.
    EXPECT_EQ(holder.Ask("wait 0"), "wait 0");
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    EXPECT_EQ(holder.Ask("release"), "release 1");
    CloseHandle(event);
    CloseHandle(second);
    CloseHandle(mutex);
}

TEST_F(SyncTest, HolderProcessThatDiesLeavesTheMutexAbandoned) {
    HANDLE mutex = CreateMutex(false, u"OPOSCMDSET");
    LockHolder holder(m_dir);
    ASSERT_EQ(holder.Ask("open OPOSCMDSET"), "open 183");
    ASSERT_EQ(holder.Ask("wait 0"), "wait 0");
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(mutex, 5000); });
    // Lets the waiter block before the helper dies, so the death itself has to end the wait.
    Sleep(20);
    holder.Die();
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED_0);
    // The waiter thread has ended too, so its ownership was abandoned in turn.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST_F(SyncTest, AutoResetEventReleasesExactlyOneWaiter) {
    for (bool manual : {false, true}) {
        HANDLE event = CreateEvent(manual, false);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&] {
                // With an auto-reset event one waiter gets through and the other two run out their
                // 150 ms; a manual-reset event lets all three through.
                if (WaitForSingleObject(event, 150) == WAIT_OBJECT_0) ++released;
            });
        }
        Sleep(20);
        SetEvent(event);
        for (auto& t : waiters) t.join();
        EXPECT_EQ(released, manual ? 3 : 1) << (manual ? "manual" : "auto");
        // The manual-reset event is still set after three waits, while the auto-reset one was used
        // up by its single waiter.
        EXPECT_EQ(WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        ResetEvent(event);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        CloseHandle(event);
    }
    HANDLE initiallySet = CreateEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_TIMEOUT);
    CloseHandle(initiallySet);
}

TEST_F(SyncTest, WaitForMultipleObjectsAnyAndAll) {
    HANDLE events[2] = {CreateEvent(true, false), CreateEvent(true, false)};
    EXPECT_EQ(WaitForMultipleObjects(2, events, false, 10), WAIT_TIMEOUT);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, false, 0), WAIT_OBJECT_0 + 1);
    // Only events[1] is set, so waiting for both times out.
    EXPECT_EQ(WaitForMultipleObjects(2, events, true, 10), WAIT_TIMEOUT);
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, false, 0), WAIT_OBJECT_0) << "lowest index wins";
    EXPECT_EQ(WaitForMultipleObjects(2, events, true, 0), WAIT_OBJECT_0);

    // Wait-all takes all or nothing: an auto-reset event is not consumed while a mutex is held elsewhere.
    HANDLE wake = CreateEvent(false, true);
    HANDLE mutex = CreateMutex(false, nullptr);
    HANDLE pair[2] = {wake, mutex};
    // Tells the main thread that owner has the mutex. Without it the wait on both could succeed
    // before the mutex was taken.
    std::atomic<bool> held{false};
    HANDLE done = CreateEvent(true, false);
    std::thread owner([&] {
        WaitForSingleObject(mutex, INFINITE);
        held = true;
        WaitForSingleObject(done, INFINITE);
        ReleaseMutex(mutex);
    });
    while (!held) Sleep(1);
    EXPECT_EQ(WaitForMultipleObjects(2, pair, true, 20), WAIT_TIMEOUT);
    // This check uses up the auto-reset event, so it is set again for the next wait on both.
    EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_OBJECT_0) << "the event stayed set";
    SetEvent(wake);
    // Lets owner release the mutex, which the wait on both needs before it can finish.
    SetEvent(done);
    EXPECT_EQ(WaitForMultipleObjects(2, pair, true, 5000), WAIT_OBJECT_0) << "woken by the release";
    owner.join();
    EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_TIMEOUT) << "consumed by the wait";
    // The successful wait on both made this thread the owner, so the release is due here.
    ReleaseMutex(mutex);

    // The same object given twice is refused, and so is a count of zero.
    HANDLE twice[2] = {mutex, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, true, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(0, events, false, 0), WAIT_FAILED);
    for (HANDLE h : {events[0], events[1], wake, mutex, done}) CloseHandle(h);
}

TEST_F(SyncTest, CriticalSectionIsRecursiveAndGuardsRelease) {
    CriticalSection section;
    {
        CriticalSectionGuard outer(section);
        CriticalSectionGuard inner(section);
        // The third entry by the same thread; the Leave below pairs with it, so the two guards
        // still hold the section.
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
        EXPECT_EQ(OnOtherThread([&] {
                      bool got = section.TryEnter();
                      if (got) section.Leave();
                      return static_cast<DWORD>(got);
                  }),
                  0u);
    }
    // Succeeds only if both guards have left: one missed release would keep the section held by
    // the test's thread.
    EXPECT_EQ(OnOtherThread([&] {
                  bool got = section.TryEnter();
                  if (got) section.Leave();
                  return static_cast<DWORD>(got);
              }),
              1u);

    HANDLE mutex = CreateMutex(false, nullptr);
    {
        MutexGuard guard(mutex);
        EXPECT_TRUE(guard.Owns());
        // The temporary guard lives until its result has been returned, so a mutex it had taken
        // would be released before the thread ends.
        EXPECT_EQ(OnOtherThread([&] { return MutexGuard(mutex, 0).Result(); }), WAIT_TIMEOUT);
    }
    EXPECT_EQ(OnOtherThread([&] { return MutexGuard(mutex, 0).Result(); }), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST_F(SyncTest, TickCountIsMonotonicMilliseconds) {
    std::uint64_t before = GetTickCount64();
    DWORD before32 = GetTickCount();
    Sleep(15);
    EXPECT_GE(GetTickCount64() - before, 15u);
    // The unsigned 32-bit difference stays right when the count wraps: from 4294967290 to 10 it
    // gives 16.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before32), 15u);
    DWORD low = static_cast<DWORD>(GetTickCount64());
    // The two reads may fall on either side of a millisecond, hence the allowance of 1.
    EXPECT_LE(static_cast<DWORD>(GetTickCount() - low), 1u) << "the 32-bit count is the low half";
}

}  // namespace
}  // namespace platform
