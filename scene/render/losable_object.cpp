/*
 * Tracks device-dependent objects so that loss and reset reach each registered one. An object
 * joins the thread's registry on construction and remembers it, since the slot may have changed by
 * the time it is destroyed. Registry and object clear each other's links, so either may go first.
 */
#include "scene/render/losable_object.h"

#include <vector>

#include "platform/guid.h"

namespace {
thread_local LosableObjectRegistry* t_registry = nullptr;
}

LosableObjectRegistry* LosableRegistrySlot::Get() { return t_registry; }
void LosableRegistrySlot::Set(LosableObjectRegistry* registry) { t_registry = registry; }

TPX_LosableObj::TPX_LosableObj() : id_{plat::Guid::Create().ToString(), 0} { Join(); }

TPX_LosableObj::TPX_LosableObj(const TPX_LosableObj&) : TPX_LosableObj() {}

TPX_LosableObj::~TPX_LosableObj() {
  if (registry_) registry_->Unregister(this);
}

void TPX_LosableObj::Join() {
  registry_ = LosableRegistrySlot::Get();
  if (registry_) registry_->Register(id_, this);
}

LosableObjectRegistry::~LosableObjectRegistry() {
  // Without this, an object outliving the registry would call Unregister on a dead one.
  for (auto& [key, object] : entries_)
    if (object->registry_ == this) object->registry_ = nullptr;
}

void LosableObjectRegistry::Register(const FileLinkKey& id, TPX_LosableObj* object) {
  if (object) {
    entries_.emplace(id, object);
    members_.insert(object);
    return;
  }
  auto [begin, end] = entries_.equal_range(id);
  for (auto it = begin; it != end; ++it) {
    if (it->second->registry_ == this) it->second->registry_ = nullptr;
    // Erasing by iterator removes one instance, keeping members_ in step with entries_ even if an
    // address was registered twice; erasing by value would drop them all.
    members_.erase(members_.find(it->second));
  }
  entries_.erase(begin, end);
}

void LosableObjectRegistry::Unregister(TPX_LosableObj* object) {
  auto [begin, end] = entries_.equal_range(object->LosableId());
  for (auto it = begin; it != end;) {
    if (it->second == object) {
      members_.erase(members_.find(object));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// A lookup in entries_ would need the key stored inside the object, which cannot be read once it
// is destroyed.
bool LosableObjectRegistry::Contains(const TPX_LosableObj* object) const {
  // By address only: the object may be gone already.
  return members_.count(object) != 0;
}

template <class F>
void LosableObjectRegistry::ForEach(F f) {
  // A handler may make or destroy objects: walk a snapshot and call only
  // those still registered.
  std::vector<TPX_LosableObj*> snapshot;
  snapshot.reserve(entries_.size());
  for (auto& [key, object] : entries_) snapshot.push_back(object);
  for (TPX_LosableObj* object : snapshot)
    if (Contains(object)) f(*object);
}

void LosableObjectRegistry::OnLostDevice() {
  ForEach([](TPX_LosableObj& o) { o.OnLostDevice(); });
}

void LosableObjectRegistry::OnResetDevice() {
  ForEach([](TPX_LosableObj& o) { o.OnResetDevice(); });
}
