#include "tools/gallery/class_setup.h"

namespace gallery {

const SetupTable& ClassSetups() {
  static const SetupTable table = [] {
    SetupTable t;
    AddEffectSetups(t);
    AddParticleSetups(t);
    AddSpriteSetups(t);
    AddGeneratorSetups(t);
    return t;
  }();
  return table;
}

}  // namespace gallery
