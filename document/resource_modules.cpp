/*
 * Turns a module name from a document into a loaded module, and a module, type and id into
 * resource bytes. ResolveModule sends an empty name to the program's own resources and any other
 * through the process-wide table, which checks the name, looks in its cache and only then searches
 * the folder. One mutex guards the cache and the set of reported names.
 */
#include "document/resource_modules.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/res/module_directory.h"
#include "platform/res/program_resources.h"
#include "platform/text.h"

bool IsResourceIdInRange(int64_t id) { return id >= 1 && id <= 0xFFFF; }

bool IsBareModuleName(std::u16string_view name) {
  if (name.empty() || name == u"." || name.find(u"..") != std::u16string_view::npos) return false;
  // The explicit length 4 keeps the NUL in the searched set; without it the literal would end
  // before it.
  return name.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string_view::npos;
}

ResourceModuleTable::ResourceModuleTable(DirectoryFn directory) : directory_(std::move(directory)) {}

std::optional<std::filesystem::path> ResourceModuleTable::FindFile(const std::filesystem::path& folder,
                                                                   std::u16string_view name) const {
  namespace fs = std::filesystem;
  // The error_code overloads make an unreadable folder end the search with no match instead of
  // throwing.
  std::error_code ec;
  fs::path exact = folder / plat::ToUtf8(name);
  if (fs::is_regular_file(exact, ec)) return exact;
  // Documents spell names as Windows does, in any case; of several files
  // that differ only in case the first in byte order is taken.
  std::optional<fs::path> best;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string file = it->path().filename().string();
    if (!res::EqualsIgnoringCase(plat::FromUtf8(file), name)) continue;
    // Directory order is unspecified, so the smallest path is kept to make the choice repeatable.
    if (!best || it->path() < *best) best = it->path();
  }
  return best;
}

const res::PeModule* ResourceModuleTable::Load(std::u16string_view name) {
  if (!IsBareModuleName(name)) return nullptr;
  // Spellings that differ only in ASCII case share one entry, so a module is not opened twice
  // under two of them.
  std::u16string key = res::FoldAscii(name);
  // Held through the file search and the opening, so two threads cannot load the same module at
  // once. The mutex is not recursive: directory_ must not call back into this table.
  std::lock_guard lock(mutex_);
  if (auto it = modules_.find(key); it != modules_.end()) return it->second.get();
  std::filesystem::path folder = directory_ ? directory_() : std::filesystem::path();
  // An unknown folder is not reported and leaves nothing behind, so the next call asks again.
  if (folder.empty()) return nullptr;
  std::optional<std::filesystem::path> file = FindFile(folder, name);
  if (!file) {
    // Said once per module, plainly: a missing module is a broken install.
    // A damaged document may name any number of modules: a few are enough.
    if (reported_.size() < kMaxReported && reported_.insert(key).second)
      std::fprintf(stderr,
                   "driftpane: %s is not in %s, the folder the program looks in for it (or $%s): the effects "
                   "and pictures of the scene that come from it will not draw\n",
                   plat::ToLogText(name).c_str(), folder.c_str(), res::kModuleDirVariable);
    return nullptr;
  }
  res::PeModule::OpenResult opened = res::PeModule::OpenFile(*file);
  // The set of reported names is shared with the missing case, so a module first missing and later
  // refused is reported once, and at most four names are reported in total.
  if (!opened.module) {
    // Said once per module: a damaged install shows up as missing pictures.
    if (reported_.size() < kMaxReported && reported_.insert(key).second)
      std::fprintf(stderr, "driftpane: resource module %s refused: %s\n", file->c_str(), opened.error.c_str());
    return nullptr;
  }
  // The map owns the module through a pointer, so the returned address stays valid as more entries
  // are added.
  return (modules_[key] = std::move(opened.module)).get();
}

size_t ResourceModuleTable::LoadedCount() const {
  std::lock_guard lock(mutex_);
  return modules_.size();
}

ResourceModuleTable& ProcessModuleTable() {
  // Built on first use; the language makes that initialisation thread-safe.
  static ResourceModuleTable table([] { return res::ModuleDirectory(); });
  return table;
}

const res::PeModule* LoadModule(std::u16string_view name) { return ProcessModuleTable().Load(name); }

std::optional<std::span<const uint8_t>> ModuleHandle::Find(const res::ResName& type, int64_t id) const {
  // Must come before the narrowing cast, which would turn 65537 into 1 and find the wrong
  // resource.
  if (!IsResourceIdInRange(id)) return std::nullopt;
  auto resource_id = static_cast<uint16_t>(id);
  return module_ ? module_->Find(type, resource_id) : res::FindProgramResource(type, resource_id);
}

std::optional<ModuleHandle> ResolveModule(std::u16string_view name) {
  if (name.empty()) return ModuleHandle::Program();
  if (const res::PeModule* module = LoadModule(name)) return ModuleHandle::Module(*module);
  // Kept distinct from the program's handle, so a module that fails to load cannot be mistaken for
  // the program's own resources.
  return std::nullopt;
}
