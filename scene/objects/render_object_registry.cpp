#include "scene/objects/render_object_registry.h"

#include <map>

namespace {

// Trivial, so it stays readable after the map is gone.
bool g_alive = false;

struct Registry {
  std::map<plat::Guid, TPX_RenderObj*> entries;
  Registry() { g_alive = true; }
  ~Registry() {
    g_alive = false;
    entries.clear();
  }
};

// Built by a static initialiser; objects destroyed later during exit find
// it gone and leave it alone.
Registry g_registry;

}  // namespace

void RenderObjectRegistry::Register(const plat::Guid& guid, TPX_RenderObj* object) {
  if (!g_alive) return;
  g_registry.entries.insert_or_assign(guid, object);
}

void RenderObjectRegistry::Unregister(const plat::Guid& guid, const TPX_RenderObj* object) {
  if (!g_alive) return;
  auto it = g_registry.entries.find(guid);
  if (it != g_registry.entries.end() && it->second == object) g_registry.entries.erase(it);
}

TPX_RenderObj* RenderObjectRegistry::Find(const plat::Guid& guid) {
  if (!g_alive) return nullptr;
  auto it = g_registry.entries.find(guid);
  return it == g_registry.entries.end() ? nullptr : it->second;
}

size_t RenderObjectRegistry::Size() { return g_alive ? g_registry.entries.size() : 0; }

bool RenderObjectRegistry::Exists() { return g_alive; }

void UnregisterRenderObject(const plat::Guid& guid, const TPX_RenderObj* object) {
  RenderObjectRegistry::Unregister(guid, object);
}
