#include "tools/gallery/class_setup.h"

namespace gallery {

void AddParticleSetups(SetupTable& /*table*/) {}

}  // namespace gallery
