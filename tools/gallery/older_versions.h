#pragma once
// Documents of older record versions that classes still read, where the
// class's accessors make the old layout plain to write: each a class of the
// gallery whose Save writes the old layout instead of its current one.
#include <cstdint>
#include <vector>

#include "tools/scenebuild/default_scene.h"

namespace gallery {

// "CLASS_vN" for each, over `picture` (an encoded picture).
std::vector<scenebuild::ClassDocument> OlderVersionDocuments(const std::vector<uint8_t>& picture);

}  // namespace gallery
