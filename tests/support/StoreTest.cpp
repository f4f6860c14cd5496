// Fixture base of tests that use the configuration store or named objects.
#include "StoreTest.h"

#include <stdlib.h>

#include <system_error>

#include "platform/Registry.h"
#include "platform/Sync.h"

namespace svc::testing {

void CStoreTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / ("trw-" + m_name + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_lockDir = m_dir / "locks";
    std::filesystem::create_directories(m_lockDir);
    platform::SetRegistryStorePath((m_dir / "config.db").string());
    platform::SetNamedObjectDirectory(m_lockDir.string());
}

void CStoreTest::TearDown() {
    // The store path stays on the test's own file, which goes with its folder: a write that comes after the
    // test (a window's late event, a destructor) then fails instead of reaching the machine's store.
    platform::SetNamedObjectDirectory({});
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
}

}  // namespace svc::testing
