#pragma once
// Where resource modules are found at run time: the folder of the running
// executable (the build puts common_res.dll next to the program), unless the
// environment variable DRIFTPANE_MODULE_DIR names another folder (tests and
// installations that keep modules apart use it).
#include <filesystem>

namespace res {

inline constexpr const char* kModuleDirVariable = "DRIFTPANE_MODULE_DIR";

// Read anew on every call; empty when neither can be found.
std::filesystem::path ModuleDirectory();

}  // namespace res
