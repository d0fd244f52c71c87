#include "tools/gallery/class_setup.h"

namespace gallery {

void AddSpriteSetups(SetupTable& /*table*/) {}

}  // namespace gallery
