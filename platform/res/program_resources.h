#pragma once
// The program's own resources (its scene, pictures, menus, strings), compiled
// into the binary as tables keyed by (type, id). The tables are generated at
// build time by the embed tool (dp_embed_resources in
// tools/embed/EmbedResources.cmake) and register themselves at start-up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/res/res_name.h"

namespace res {

// One entry of a generated table: type_name, or type_id when it is null.
// The language is 0 (neutral) unless the table gives one.
struct ProgramResourceEntry {
  const char16_t* type_name;
  uint16_t type_id;
  uint16_t id;
  const unsigned char* data;
  size_t size;
  uint16_t language = 0;
};

// A static object of this type adds its table for the life of the process.
class ProgramResourceRegistration {
 public:
  explicit ProgramResourceRegistration(std::span<const ProgramResourceEntry> table);
  ~ProgramResourceRegistration();
  ProgramResourceRegistration(const ProgramResourceRegistration&) = delete;
  ProgramResourceRegistration& operator=(const ProgramResourceRegistration&) = delete;

 private:
  std::span<const ProgramResourceEntry> table_;
};

// The bytes of the program's resource; a named type matches without case and
// the language exactly (a caller that wants a fallback language asks again).
// When two tables hold the same key, the one registered first wins.
std::optional<std::span<const uint8_t>> FindProgramResource(const ResName& type, uint16_t id, uint16_t language = 0);

}  // namespace res
