#include "tools/gallery/class_setup.h"

namespace gallery {

void AddEffectSetups(SetupTable& /*table*/) {}

}  // namespace gallery
