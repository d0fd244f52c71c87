// dp_embed: compiles files into the program as a resource table.
//
//   dp_embed OUTPUT.cpp TYPE ID FILE [TYPE ID FILE]...
//
// TYPE is RCDATA, a decimal type id or a type name such as DZQ; ID 1..65535.
#include <cstdio>
#include <string>

#include "platform/res/pe_module.h"
#include "tools/embed/embed_source.h"
#include "tools/modbuild/manifest.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: dp_embed OUTPUT.cpp TYPE ID FILE [TYPE ID FILE]...\n");
    return 2;
  }
  std::vector<embed::EmbedEntry> entries;
  for (int i = 2; i + 2 < argc; i += 3) {
    auto type = res::ResName::Parse(argv[i]);
    auto id = res::ResName::Parse(argv[i + 1]);
    if (!type || !id || !id->IsId()) {
      std::fprintf(stderr, "dp_embed: bad type or id \"%s %s\"\n", argv[i], argv[i + 1]);
      return 1;
    }
    embed::EmbedEntry entry{*type, id->Id(), {}};
    if (!modbuild::ReadFile(argv[i + 2], entry.data)) {
      std::fprintf(stderr, "dp_embed: cannot read %s\n", argv[i + 2]);
      return 1;
    }
    if (entry.data.size() > res::kMaxModuleFileSize) {
      std::fprintf(stderr, "dp_embed: %s is too big\n", argv[i + 2]);
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  embed::GeneratedSource source = embed::GenerateSource(entries);
  if (!source.error.empty()) {
    std::fprintf(stderr, "dp_embed: %s\n", source.error.c_str());
    return 1;
  }
  if (!modbuild::WriteFileAtomically(argv[1], source.text)) {
    std::fprintf(stderr, "dp_embed: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
