// Fixture base of tests that use the configuration store or named objects: both in a temporary directory.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace svc::testing {

/// A fresh configuration store file and named-object directory per test in a temporary directory of its own,
/// removed afterwards.
class CStoreTest : public ::testing::Test {
protected:
    /// name shows in the temporary directory's name ("trw-<name>-XXXXXX").
    explicit CStoreTest(std::string name) : m_name(std::move(name)) {}

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path m_dir;      ///< the test's temporary directory
    std::filesystem::path m_lockDir;  ///< the named-object directory, m_dir / "locks"

private:
    std::string m_name;
};

}  // namespace svc::testing
