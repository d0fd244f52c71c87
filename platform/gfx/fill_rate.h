#pragma once
// How fast a device fills: the pixels a second it blends textured,
// half-transparent quads of a particle's size over an offscreen target,
// what a frame's particle and sprite quads cost it most. The player sizes
// the frame's drawn area from it.
#include <chrono>
#include <cstdint>

namespace gfx {

class GlDevice;

struct FillMeasurement {
  double pixelsPerSecond = 0;  // 0: not measured (no target could be made)
  uint32_t passes = 0;         // times the quads covered the whole target in the timed batch
  double seconds = 0;          // what the timed batch took
};

// The quads are drawn in batches, each timed to the end of its drawing
// (Finish), the next batch sized from the last until one takes at least
// `least`; all of it takes at most about `most` (then the longest batch
// timed counts). The first pass, which makes the program, is not timed.
// The states it sets are put back, so it may run on a device a scene is
// about to use.
FillMeasurement MeasureFillRate(GlDevice& device, uint32_t width, uint32_t height,
                                std::chrono::milliseconds least = std::chrono::milliseconds(30),
                                std::chrono::milliseconds most = std::chrono::milliseconds(300));

}  // namespace gfx
