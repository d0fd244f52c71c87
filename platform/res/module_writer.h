#pragma once
// Writes resource-only PE files: one ".rsrc" section, no code, no imports.
// The resource modules we ship are made with it at build time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/res/res_name.h"

namespace res {

struct ModuleResource {
  ResName type;
  ResName name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

enum class PeFormat { kPe32, kPe32Plus };

struct WriteResult {
  std::vector<uint8_t> bytes;  // empty when error is set
  std::string error;
};

// Types and names are grouped without case, keeping the first spelling, and
// stored in the order a reader expects (strings first, then ids ascending;
// languages ascending). The same (type, name, language) twice is an error.
WriteResult WriteResourceModule(const std::vector<ModuleResource>& resources,
                                PeFormat format = PeFormat::kPe32);

}  // namespace res
