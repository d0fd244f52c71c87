#include "scene/resman/doc_res_slot.h"

namespace {
thread_local TPX_DocResManager* t_manager = nullptr;
}

TPX_DocResManager* DocResManagerSlot::Get() { return t_manager; }
void DocResManagerSlot::Set(TPX_DocResManager* manager) {
  t_manager = manager;
  // Losable objects reach the manager's registry without knowing the document.
  LosableRegistrySlot::Set(manager ? &manager->Registry() : nullptr);
}
