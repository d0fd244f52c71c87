/*
 * Keeps a process-wide list of resource tables, which registration objects join when constructed
 * and leave when destroyed. One mutex guards the list for registration, removal and lookup. A
 * lookup returns a view of the table's own data, not a copy.
 */
#include "platform/res/program_resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace res {

namespace {

struct Tables {
  std::mutex mutex;
  std::vector<std::span<const ProgramResourceEntry>> tables;
};

// Built on first use: registrations run as static initialisers.
Tables& Registered() {
  // Complete before the first registration's constructor returns, so it is destroyed after the
  // static registrations that use it.
  static Tables tables;
  return tables;
}

bool TypeMatches(const ProgramResourceEntry& e, const ResName& type) {
  if (e.type_name) return !type.IsId() && EqualsIgnoringCase(e.type_name, type.Name());
  return type.IsId() && e.type_id == type.Id();
}

}  // namespace

ProgramResourceRegistration::ProgramResourceRegistration(std::span<const ProgramResourceEntry> table)
    : table_(table) {
  Tables& t = Registered();
  std::lock_guard lock(t.mutex);
  t.tables.push_back(table_);
}

ProgramResourceRegistration::~ProgramResourceRegistration() {
  Tables& t = Registered();
  std::lock_guard lock(t.mutex);
  // Tables are identified by address; registering one twice adds two entries, and each destructor
  // removes one.
  auto it = std::find_if(t.tables.begin(), t.tables.end(), [&](const auto& s) { return s.data() == table_.data(); });
  if (it != t.tables.end()) t.tables.erase(it);
}

std::optional<std::span<const uint8_t>> FindProgramResource(const ResName& type, uint16_t id, uint16_t language) {
  Tables& t = Registered();
  std::lock_guard lock(t.mutex);
  for (const auto& table : t.tables)
    for (const ProgramResourceEntry& e : table)
      if (e.id == id && e.language == language && TypeMatches(e, type)) return std::span<const uint8_t>(e.data, e.size);
  return std::nullopt;
}

}  // namespace res
