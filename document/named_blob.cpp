#include "document/named_blob.h"

#include <cstring>
#include <optional>

#include "document/resource_modules.h"

void NamedBlob::SetName(const tpx_string& name) {
  if (name == name_) return;
  ClearData();
  name_ = name;
}

void NamedBlob::SetData(const void* bytes, uint32_t count) {
  std::vector<uint8_t> copy(count);
  if (count) std::memcpy(copy.data(), bytes, count);
  data_ = std::move(copy);
}

bool ResourceRecord::LoadFromModule() {
  if (!IsResourceIdInRange(resource_id_)) return false;
  std::optional<std::span<const uint8_t>> bytes;
  if (std::optional<ModuleHandle> module = ResolveModule(module_name_)) {
    bytes = module->Find(kDocResourceType, resource_id_);
    if (!bytes) bytes = module->Find(res::kRtRcData, resource_id_);
  } else if (const res::PeModule* retry = LoadModule(module_name_)) {
    // A module that did not load is tried once more. (Reading a module that
    // did load a second time would find the same resources.)
    bytes = ModuleHandle::Module(*retry).Find(kDocResourceType, resource_id_);
  }
  if (!bytes) return false;
  SetData(bytes->data(), static_cast<uint32_t>(bytes->size()));
  return true;
}

tpx_string GetFileNamePart(const tpx_string& path) {
  size_t pos = path.find_last_of(u"\\/");
  return pos == tpx_string::npos ? path : path.substr(pos + 1);
}
