// dp_embed: compiles files into the program as a resource table.
//
//   dp_embed OUTPUT.cpp [--manifest MANIFEST]... [TYPE ID FILE]...
//
// TYPE is RCDATA, a decimal type id or a type name such as DZQ; ID 1..65535.
// A manifest lists resources one a line as the module manifests do
// (tools/modbuild/manifest.h: TYPE ID FILE [LANGUAGE]); entries given on the
// command line are language-neutral.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/res/pe_module.h"
#include "tools/embed/embed_source.h"
#include "tools/modbuild/manifest.h"

namespace {

bool ReadEntry(const std::filesystem::path& file, embed::EmbedEntry& entry) {
  if (!modbuild::ReadFile(file, entry.data)) {
    std::fprintf(stderr, "dp_embed: cannot read %s\n", file.c_str());
    return false;
  }
  if (entry.data.size() > res::kMaxModuleFileSize) {
    std::fprintf(stderr, "dp_embed: %s is too big\n", file.c_str());
    return false;
  }
  return true;
}

bool ReadManifest(const std::filesystem::path& path, std::vector<embed::EmbedEntry>& entries) {
  std::vector<uint8_t> bytes;
  if (!modbuild::ReadFile(path, bytes)) {
    std::fprintf(stderr, "dp_embed: cannot read %s\n", path.c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  const modbuild::ParsedManifest parsed = modbuild::ParseManifest(text, path.parent_path(), path.string());
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "dp_embed: %s\n", parsed.error.c_str());
    return false;
  }
  for (const modbuild::ManifestLine& line : parsed.lines) {
    embed::EmbedEntry entry{line.type, line.id, {}, line.language};
    if (!ReadEntry(line.file, entry)) return false;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dp_embed OUTPUT.cpp [--manifest MANIFEST]... [TYPE ID FILE]...\n");
    return 2;
  }
  std::vector<embed::EmbedEntry> entries;
  int i = 2;
  for (; i + 1 < argc && std::string_view(argv[i]) == "--manifest"; i += 2) {
    if (!ReadManifest(argv[i + 1], entries)) return 1;
  }
  if ((argc - i) % 3 != 0) {
    std::fprintf(stderr, "usage: dp_embed OUTPUT.cpp [--manifest MANIFEST]... [TYPE ID FILE]...\n");
    return 2;
  }
  for (; i + 2 < argc; i += 3) {
    auto type = res::ResName::Parse(argv[i]);
    auto id = res::ResName::Parse(argv[i + 1]);
    if (!type || !id || !id->IsId()) {
      std::fprintf(stderr, "dp_embed: bad type or id \"%s %s\"\n", argv[i], argv[i + 1]);
      return 1;
    }
    embed::EmbedEntry entry{*type, id->Id(), {}};
    if (!ReadEntry(argv[i + 2], entry)) return 1;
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
