// Fuzzes the resource module reader: each input is a module file. A module
// that opens must hand out only data inside its own bytes (every byte of
// every resource is read, so the sanitizer sees a span that reaches out),
// and every resource it lists must be found again by its type and name.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/res/pe_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::PeModule::OpenResult opened = res::PeModule::FromBytes(std::vector<uint8_t>(data, data + size));
  if (!opened.module) {
    if (opened.error.empty()) std::abort();
    return 0;
  }
  volatile uint8_t sum = 0;
  for (const res::ResourceType& type : opened.module->Types())
    for (const res::ResourceItem& item : type.items) {
      for (const res::ResourceLanguage& language : item.languages)
        for (uint8_t b : language.data) sum = uint8_t(sum + b);
      if (!item.languages.empty() && !opened.module->Find(type.type, item.name)) std::abort();
    }
  return 0;
}
