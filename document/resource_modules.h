#pragma once
// Resource modules named by documents ("common_res.dll" and the like): the
// process-wide table that opens each module once and keeps it, and lookups
// of a resource by (module, type, id).
//
// A module name from a document is a bare file name, matched without case
// in the module directory (res::ModuleDirectory: the program's folder, or
// DRIFTPANE_MODULE_DIR). A name with a separator or "..", or one that does
// not load, is not found; it never falls back to the program's own
// resources. Only an empty module name means the program's own resources.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/res/pe_module.h"
#include "platform/res/res_name.h"

// The custom type of pictures, meshes, texture sets, frames and sounds.
inline constexpr std::u16string_view kDocResourceType = u"DZQ";

// Resource ids are 16-bit integer names; anything else is not found.
bool IsResourceIdInRange(int64_t id);
// No separators ('/', '\\', ':'), no "..", not "." or empty, no NUL.
bool IsBareModuleName(std::u16string_view name);

class ResourceModuleTable {
 public:
  // The folder is asked on every miss, so a failed load is tried again
  // where the modules are at that moment.
  using DirectoryFn = std::function<std::filesystem::path()>;
  explicit ResourceModuleTable(DirectoryFn directory);

  // The module, or null. Loaded modules stay for the table's life; a failed
  // load is not remembered.
  const res::PeModule* Load(std::u16string_view name);
  size_t LoadedCount() const;

 private:
  std::optional<std::filesystem::path> FindFile(const std::filesystem::path& folder, std::u16string_view name) const;

  DirectoryFn directory_;
  mutable std::mutex mutex_;
  std::map<std::u16string, std::unique_ptr<res::PeModule>> modules_;  // by folded name
  static constexpr size_t kMaxReported = 4;
  std::set<std::u16string> reported_;  // missing or refused modules already told about
};

// The process-wide table over res::ModuleDirectory(). It lives until the
// program exits, so spans into its modules stay valid while it runs.
ResourceModuleTable& ProcessModuleTable();
const res::PeModule* LoadModule(std::u16string_view name);

// Where a lookup searches: a loaded module or the program's own resources.
// Comparable, so caches can key by it.
class ModuleHandle {
 public:
  static ModuleHandle Program() { return ModuleHandle(nullptr); }
  static ModuleHandle Module(const res::PeModule& module) { return ModuleHandle(&module); }

  bool IsProgram() const { return module_ == nullptr; }
  const res::PeModule* ModulePtr() const { return module_; }

  // The first language's bytes; ids outside 1..65535 are not found.
  std::optional<std::span<const uint8_t>> Find(const res::ResName& type, int64_t id) const;

  auto operator<=>(const ModuleHandle&) const = default;

 private:
  explicit ModuleHandle(const res::PeModule* module) : module_(module) {}
  const res::PeModule* module_;
};

// An empty name is the program; a bare name that loads is its module;
// anything else is not found.
std::optional<ModuleHandle> ResolveModule(std::u16string_view name);
