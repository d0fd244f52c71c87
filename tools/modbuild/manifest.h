#pragma once
// The manifest of a resource module: one resource per line,
//
//   TYPE  ID  FILE  [LANGUAGE]
//
// TYPE   RCDATA (or RT_RCDATA) for raw data such as effects, a decimal type id,
//        or a type name of ASCII letters, digits and underscores, such as DZQ
//        (names are matched without case).
// ID     the resource id, 1..65535.
// FILE   the resource's bytes, relative to the manifest's folder; no spaces.
// LANG   a language id, decimal or 0x hex; 0 (neutral) when left out.
//
// Fields are separated by spaces or tabs; '#' starts a comment; blank lines
// are skipped.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/res/module_writer.h"

namespace modbuild {

struct ManifestLine {
  int line = 0;
  res::ResName type;
  uint16_t id = 0;
  std::filesystem::path file;  // as resolved against the manifest's folder
  uint16_t language = 0;
};

struct ParsedManifest {
  std::vector<ManifestLine> lines;
  std::string error;  // "NAME:LINE: what", empty when it parsed
};

ParsedManifest ParseManifest(std::string_view text, const std::filesystem::path& folder,
                             std::string_view name = "manifest");

struct BuiltModule {
  std::vector<uint8_t> bytes;
  std::vector<std::filesystem::path> inputs;  // the manifest and every file it names
  std::string error;
};

BuiltModule BuildModule(const std::filesystem::path& manifest, res::PeFormat format = res::PeFormat::kPe32);

// A make-style dependency file: OUTPUT: INPUTS...
std::string DependencyFile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);
// Writes to a temporary file beside the target and renames it.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace modbuild
