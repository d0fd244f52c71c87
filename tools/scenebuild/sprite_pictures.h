#pragma once
// The default scene's sprite pictures, drawn by program (RGBA with alpha,
// the same pixels for the same size every time), one function per family:
// fish as frame animations whose tail and fins swing with the frame, the
// bubble as a horizontal strip of atlas frames, and still plants rooted at
// the bottom row.
#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace scenebuild {

// Frames of every animation and of the bubble strip.
inline constexpr uint32_t kFishFrames = 16;
inline constexpr uint32_t kBubbleFrames = 8;

enum class FishSpecies {
  Clown,  // orange with white bands, facing right
  Tang,   // blue with a yellow tail, facing right
  Angel,  // silver with dark bands and tall fins, facing left
};

enum class PlantShape {
  Ribbons,  // tall waving ribbons of eelgrass
  Stems,    // upright stems with pairs of leaves
  Fan,      // a low fan of broad leaves
};

// The frame sizes and how many frames of each fish animation are used; the
// fuzz seeds take few small ones.
struct SpritePictureSizes {
  uint32_t fishWidth = 128;  // the fish pictures are half as high as wide
  uint32_t bubbleSide = 32;  // one square frame of the strip
  uint32_t fishFrames = kFishFrames;
  uint32_t plantWidth = 256;  // the plant pictures are twice as high as wide
};
inline constexpr SpritePictureSizes kSeedSpritePictures{4, 2, 2, 4};

// Frame `frame` of kFishFrames: the tail's swing and the fins' beat follow
// the frame, so the frames loop.
gfx::Pixels DrawFishFrame(FishSpecies species, uint32_t frame, uint32_t width);
// kBubbleFrames frames side by side: a ring that wobbles from frame to frame
// with a highlight that moves around it.
gfx::Pixels DrawBubbleStrip(uint32_t side);
// A cluster of stems and leaves in greens, width x 2 width, its stems
// standing on the bottom row.
gfx::Pixels DrawPlant(PlantShape shape, uint32_t width);

// The same as PNG files: the first `frames` frames of the fish.
std::vector<std::vector<uint8_t>> FishAnimationPng(FishSpecies species, uint32_t width,
                                                   uint32_t frames = kFishFrames);
std::vector<uint8_t> BubbleStripPng(uint32_t side);
std::vector<uint8_t> PlantPng(PlantShape shape, uint32_t width);

}  // namespace scenebuild
