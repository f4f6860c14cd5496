// Fixtures of the core tests: a private store and lock directory, a recording command hook and event sink,
// and a second process that holds the claim lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StoreTest.h"
#include "service_object/core/PropertyCommandHook.h"
#include "service_object/events/StatusEventSink.h"

namespace svc::testing {

/// A fresh configuration store file and named-object directory per test (CStoreTest).
class CoreTest : public CStoreTest {
protected:
    CoreTest() : CStoreTest("core") {}

    /// Writes a printer entry with the setup program's defaults, changed by model and paper setting.
    void WritePrinterEntry(const std::u16string& name, int model = 0, int paperPrinterWidth = 5,
                           int priority = 0);
};

/// Records what SetPropertyNumber sends and checks that it sends only under the command lock.
class CRecordingHook : public CPropertyCommandHook {
public:
    void LockCommand() override;
    void UnlockCommand() override;
    bool SendData(std::span<const std::uint8_t> bytes) override;

    std::vector<std::uint8_t> m_sent;
    int m_lockCount = 0;
    int m_depth = 0;
    bool m_sentOutsideLock = false;
};

/// Records the events raised through it.
class CRecordingSink : public IStatusEventSink {
public:
    void RaiseStatusUpdate(long status, bool wait) override;
    void RaiseError(long resultCodeExtended, long* response, bool wait) override;
    void RaiseOutputComplete(long outputId, bool wait) override;
    void SetFrozen(bool frozen) override;
    void ClearEvents() override;

    std::vector<long> m_statusUpdates;
    std::vector<bool> m_frozenCalls;
};

/// A second process that holds the claim lock from Start until Stop.
class CLockHolderProcess {
public:
    explicit CLockHolderProcess(std::filesystem::path lockDir) : m_lockDir(std::move(lockDir)) {}
    ~CLockHolderProcess() { Stop(); }
    CLockHolderProcess(const CLockHolderProcess&) = delete;
    CLockHolderProcess& operator=(const CLockHolderProcess&) = delete;

    /// True once the process reports that it holds the lock.
    bool Start();
    /// Lets the process end and waits for it.
    void Stop();

private:
    std::filesystem::path m_lockDir;
    pid_t m_pid = -1;
    int m_toChild = -1;
};

}  // namespace svc::testing
