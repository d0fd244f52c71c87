#pragma once
// A resource module: a Windows PE file (PE32 or PE32+) read as data, never
// run. Opening validates the whole resource tree; a file with any offset or
// size outside its bounds is refused. The bytes stay with the module, so the
// spans it returns live as long as the module.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/res/res_name.h"

namespace res {

// No resource module of ours comes near this; a bigger file is refused.
inline constexpr uint64_t kMaxModuleFileSize = 256ull << 20;

struct ResourceLanguage {
  uint16_t language = 0;
  uint32_t code_page = 0;
  std::span<const uint8_t> data;
};

struct ResourceItem {
  ResName name;
  std::vector<ResourceLanguage> languages;  // in the file's order
};

struct ResourceType {
  ResName type;
  std::vector<ResourceItem> items;  // in the file's order
};

class PeModule {
 public:
  struct OpenResult {
    std::unique_ptr<PeModule> module;  // null when refused
    std::string error;                 // why it was refused
  };

  // Takes the file's bytes and checks them.
  static OpenResult FromBytes(std::vector<uint8_t> bytes);
  // Regular files only, at most kMaxModuleFileSize bytes.
  static OpenResult OpenFile(const std::filesystem::path& path);

  PeModule(const PeModule&) = delete;
  PeModule& operator=(const PeModule&) = delete;

  bool IsPe32Plus() const { return pe32_plus_; }
  const std::vector<ResourceType>& Types() const { return types_; }

  // The data of the resource's first language, as the file lists them.
  std::optional<std::span<const uint8_t>> Find(const ResName& type, const ResName& name) const;
  std::optional<std::span<const uint8_t>> Find(const ResName& type, const ResName& name,
                                               uint16_t language) const;

 private:
  PeModule() = default;
  const ResourceItem* FindItem(const ResName& type, const ResName& name) const;

  std::vector<uint8_t> bytes_;
  bool pe32_plus_ = false;
  std::vector<ResourceType> types_;
};

}  // namespace res
