#include "tools/gallery/class_setup.h"

namespace gallery {

void AddGeneratorSetups(SetupTable& /*table*/) {}

}  // namespace gallery
