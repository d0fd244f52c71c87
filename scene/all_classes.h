#pragma once
// The program-wide list of serialisable classes: every subsystem's
// registration list, called once before any document is read. Inline, so
// that it is built into whichever program calls it (which links every
// library it names); safe to call any number of times, from any thread.
#include <mutex>

#include "effects/effects_classes.h"
#include "scene/scene_classes.h"

inline void RegisterAllClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    // The particle and object lists join here as they are built.
  });
}
