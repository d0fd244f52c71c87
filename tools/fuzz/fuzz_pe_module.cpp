// Fuzzes the resource module reader: each input is a module file. A module
// that opens must hand out only data inside its own bytes (every byte of
// every resource is read, so the sanitizer sees a span that reaches out),
// and a lookup by type and name must give exactly the first language of the
// first entry the file lists under them (later entries of a type or a name
// that repeats are shadowed, as on the system the modules come from).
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
  const std::vector<res::ResourceType>& types = opened.module->Types();
  volatile uint8_t sum = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    bool firstType = true;
    for (size_t u = 0; u < t; ++u) firstType = firstType && !types[u].type.Matches(types[t].type);
    const std::vector<res::ResourceItem>& items = types[t].items;
    for (size_t i = 0; i < items.size(); ++i) {
      for (const res::ResourceLanguage& language : items[i].languages)
        for (uint8_t b : language.data) sum = uint8_t(sum + b);
      bool firstItem = true;
      for (size_t j = 0; j < i; ++j) firstItem = firstItem && !items[j].name.Matches(items[i].name);
      if (!firstType || !firstItem) continue;
      const auto found = opened.module->Find(types[t].type, items[i].name);
      if (items[i].languages.empty() ? found.has_value()
                                     : !found || found->data() != items[i].languages.front().data.data() ||
                                           found->size() != items[i].languages.front().data.size())
        std::abort();
    }
  }
  return 0;
}
