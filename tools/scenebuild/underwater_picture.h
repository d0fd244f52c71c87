#pragma once
// The default scene's picture, drawn by program: open water in blue-green,
// light rays from the surface and a sandy bottom with ripples and caustics.
#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace scenebuild {

// RGBA, top row first; the same pixels for the same size every time.
gfx::Pixels MakeUnderwaterPicture(uint32_t width, uint32_t height);

}  // namespace scenebuild
