#include "document/named_blob.h"

#include <cstring>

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
  // Resource modules are not readable yet: nothing is found.
  return false;
}

tpx_string GetFileNamePart(const tpx_string& path) {
  size_t pos = path.find_last_of(u"\\/");
  return pos == tpx_string::npos ? path : path.substr(pos + 1);
}
