/*
 * Runs the five subsystem registration lists under one once_flag, so concurrent callers wait for
 * the first run, and a throw lets a later call retry.
 */
#include "classes/all_classes.h"

#include <mutex>

#include "effects/effects_classes.h"
#include "objects/objects_classes.h"
#include "particles/particles_classes.h"
#include "sound/sound_classes.h"
#include "scene/scene_classes.h"

void RegisterAllClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    RegisterParticleClasses();
    RegisterObjectsClasses();
    RegisterSoundClasses();
  });
}
