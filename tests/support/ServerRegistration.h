// Registers the libraries of this build (the service objects and the Control Objects) in the current store,
// as the install step does on a machine.
#pragma once

#include <string>

namespace trw::testing {

/// The service object library and the Control Objects' library of this build.
std::string ServiceLibraryPath();
std::string ControlLibraryPath();

/// Calls DllRegisterServer of both; false (with a gtest failure) when either fails.
bool RegisterServers();

}  // namespace trw::testing
