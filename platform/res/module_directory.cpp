/*
 * Picks the module folder: a non-empty environment variable wins, otherwise the folder of the
 * executable behind /proc/self/exe.
 */
#include "platform/res/module_directory.h"

#include <cstdlib>
#include <system_error>

namespace res {

std::filesystem::path ModuleDirectory() {
  if (const char* dir = std::getenv(kModuleDirVariable); dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace res
