#pragma once
// The process-wide map from a scene object's GUID to its live render
// object (not owned), through which depended time lines find the object
// they follow. After exit has begun it is gone and every call does nothing.
#include <cstddef>

#include "platform/guid.h"

class TPX_RenderObj;

class RenderObjectRegistry {
 public:
  // A later object with the same GUID replaces the entry.
  static void Register(const plat::Guid& guid, TPX_RenderObj* object);
  // Removes the entry only when it names that object.
  static void Unregister(const plat::Guid& guid, const TPX_RenderObj* object);
  static TPX_RenderObj* Find(const plat::Guid& guid);
  static size_t Size();
  static bool Exists();
};

void UnregisterRenderObject(const plat::Guid& guid, const TPX_RenderObj* object);
